#include <gtest/gtest.h>

#include "lib/kernels/cpu_features.h"

namespace {

// The compiler's runtime probes the same bits (and the same OS register
// state) independently; a wrong bit or a missed xgetbv check shows as a mismatch.
TEST(CpuFeatures, AgreesWithCompilerProbe) {
  __builtin_cpu_init();
  const CpuFeatures f = cpu_features();
  EXPECT_EQ(f.aes, __builtin_cpu_supports("aes") != 0);
  EXPECT_EQ(f.avx2, __builtin_cpu_supports("avx2") != 0);
  EXPECT_EQ(f.vaes, __builtin_cpu_supports("vaes") != 0);
  EXPECT_EQ(f.avx512f, __builtin_cpu_supports("avx512f") != 0);
  EXPECT_EQ(f.avx512bw, __builtin_cpu_supports("avx512bw") != 0);
  EXPECT_EQ(f.avx512vl, __builtin_cpu_supports("avx512vl") != 0);
  EXPECT_EQ(f.avx512dq, __builtin_cpu_supports("avx512dq") != 0);
}

}  // namespace
