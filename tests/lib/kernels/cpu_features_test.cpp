#include <gtest/gtest.h>

#include "lib/kernels/cpu_features.h"

namespace {

bool has(CpuFeatureSet features, CpuFeatureSet feature) { return (features & feature) != 0; }

// The compiler's runtime probes the same bits (and the same OS register
// state) independently; a wrong bit or a missed xgetbv check shows as a mismatch.
TEST(CpuFeatures, AgreesWithCompilerProbe) {
  __builtin_cpu_init();
  const CpuFeatureSet f = cpu_features();
  EXPECT_EQ(has(f, kCpuAes), __builtin_cpu_supports("aes") != 0);
  EXPECT_EQ(has(f, kCpuAvx2), __builtin_cpu_supports("avx2") != 0);
  EXPECT_EQ(has(f, kCpuVaes), __builtin_cpu_supports("vaes") != 0);
  EXPECT_EQ(has(f, kCpuAvx512f), __builtin_cpu_supports("avx512f") != 0);
  EXPECT_EQ(has(f, kCpuAvx512bw), __builtin_cpu_supports("avx512bw") != 0);
  EXPECT_EQ(has(f, kCpuAvx512vl), __builtin_cpu_supports("avx512vl") != 0);
  EXPECT_EQ(has(f, kCpuAvx512dq), __builtin_cpu_supports("avx512dq") != 0);
}

}  // namespace
