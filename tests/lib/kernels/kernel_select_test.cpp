// The cap on the kernels (COLLIDE128_CPU_CAP) and the kernel each program
// takes. Run as the environment gives it and once more under each cap below
// the highest (tests/lib/kernels/CMakeLists.txt).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "lib/hashes/aes_hash.h"
#include "lib/hashes/registry.h"
#include "lib/kernels/batch.h"
#include "lib/kernels/cpu_cap_levels.h"
#include "lib/kernels/kernel_select.h"
#include "lib/kernels/xxh3_batch.h"

namespace {

constexpr CpuFeatureSet kEveryFeature =
    kCpuAes | kCpuAvx2 | kCpuVaes | kCpuAvx512f | kCpuAvx512bw | kCpuAvx512vl | kCpuAvx512dq;

TEST(CpuCap, EachLevelIsTakenByItsExactNameAndNothingElseIs) {
  for (const CpuCapLevel& level : kCpuCapLevels) {
    CpuFeatureSet allows = 0;
    EXPECT_TRUE(cpu_cap_allows(level.name, &allows)) << level.name;
    EXPECT_EQ(allows, level.allows) << level.name;
  }
  for (const char* wrong : {"AVX2", "avx2 ", " avx2", "avx", "sse2", "native", "avx2,avx512", "0"}) {
    CpuFeatureSet allows = 0;
    EXPECT_FALSE(cpu_cap_allows(wrong, &allows)) << wrong;
  }
  // The names as the refusal lists them, and as the README does.
  EXPECT_STREQ(cpu_cap_level_names(), "portable, avx2, vaes, avx512");
}

// No value, an empty one and the highest level cap nothing, so that a cap
// above the processor's features changes nothing; the lowest allows none.
TEST(CpuCap, UnsetOrTheHighestLevelAllowsEveryFeatureAndPortableNone) {
  for (const char* value : {static_cast<const char*>(nullptr), "", "avx512"}) {
    CpuFeatureSet allows = 0;
    ASSERT_TRUE(cpu_cap_allows(value, &allows));
    EXPECT_EQ(allows & kEveryFeature, kEveryFeature) << (value != nullptr ? value : "(unset)");
  }
  CpuFeatureSet allows = kEveryFeature;
  ASSERT_TRUE(cpu_cap_allows("portable", &allows));
  EXPECT_EQ(allows, 0u);
}

// What each program takes is written out here as the README gives it, apart
// from the table the selector reads: by the processor's features (the
// compiler's own probe) and the cap of this run.
bool processor_has(std::string_view feature) {
  __builtin_cpu_init();
  if (feature == "aes") return __builtin_cpu_supports("aes");
  if (feature == "avx2") return __builtin_cpu_supports("avx2");
  if (feature == "vaes") return __builtin_cpu_supports("vaes");
  if (feature == "avx512f") return __builtin_cpu_supports("avx512f");
  if (feature == "avx512bw") return __builtin_cpu_supports("avx512bw");
  if (feature == "avx512vl") return __builtin_cpu_supports("avx512vl");
  if (feature == "avx512dq") return __builtin_cpu_supports("avx512dq");
  ADD_FAILURE() << "no probe for " << feature;
  return false;
}

constexpr const char* kLevelsLowestFirst[] = {"portable", "avx2", "vaes", "avx512"};

int level_index(const char* name) {
  for (int i = 0; i < 4; ++i) {
    if (std::strcmp(name, kLevelsLowestFirst[i]) == 0) return i;
  }
  ADD_FAILURE() << "no level " << name;
  return 0;
}

int cap_of_this_run() {
  const char* cap = std::getenv("COLLIDE128_CPU_CAP");
  return cap == nullptr || *cap == '\0' ? 3 : level_index(cap);
}

struct Candidate {
  const char* kernel;
  const char* lowest_level;  // the lowest cap that allows it
  std::vector<std::string_view> needs;
};

// The first candidate, fastest first, that the processor has and the cap allows.
std::string expected(const std::vector<Candidate>& fastest_first) {
  for (const Candidate& c : fastest_first) {
    bool runs = level_index(c.lowest_level) <= cap_of_this_run();
    for (std::string_view feature : c.needs) runs = runs && processor_has(feature);
    if (runs) return c.kernel;
  }
  return "(none)";
}

const std::vector<Candidate> kSpookyBatch = {
    {"avx512", "avx512", {"avx2", "avx512f", "avx512vl"}},
    {"avx2", "avx2", {"avx2"}},
    {"portable", "portable", {}},
};
const std::vector<Candidate> kAesBatch = {
    {"vaes512", "avx512", {"aes", "avx2", "vaes", "avx512f", "avx512bw"}},
    {"vaes", "vaes", {"aes", "avx2", "vaes"}},
    {"aesni", "avx2", {"aes", "avx2"}},
    {"portable", "portable", {}},
};
const std::vector<Candidate> kAesSingleKey = {
    {"vector", "avx2", {"aes", "avx2"}},
    {"portable", "portable", {}},
};
const std::vector<Candidate> kXxh3Batch = {
    {"from parent avx512", "avx512", {"avx2", "avx512f", "avx512dq"}},
    {"from parent", "portable", {}},
};

TEST(KernelChoice, EachProgramTakesTheFastestKernelItsProcessorAndCapAllow) {
  EXPECT_EQ(select_spooky_batch().name, expected(kSpookyBatch));
  EXPECT_EQ(select_aes_batch().name, expected(kAesBatch));
  EXPECT_EQ(aes_hash128_form(), expected(kAesSingleKey));
  for (const RegisteredHash* hash : kRegisteredHashes) {
    const std::string name = hash->name;
    const std::vector<Candidate>* batch = name == "spooky" || name == "spooky_xxh3" ? &kSpookyBatch
                                          : name == "aes"                          ? &kAesBatch
                                          : name == "xxh3"                         ? &kXxh3Batch
                                                                                   : nullptr;
    ASSERT_NE(batch, nullptr) << "no expectation for " << hash->searcher;
    hash->prepare_hash_key();
    EXPECT_EQ(hash->batch_kernel(), expected(*batch)) << hash->searcher;
    // collide_spooky_xxh3's seeds come from the XXH3 batch.
    if (name == "spooky_xxh3") {
      EXPECT_EQ(xxh3_batch_kernel(), expected(kXxh3Batch)) << hash->searcher;
    }
  }
}

}  // namespace
