#include "lib/kernels/xxh3_batch.h"

#include <xxhash.h>

#include <cstdio>

#include "lib/kernels/batch.h"
#include "lib/kernels/children_key_by_key.h"
#include "lib/kernels/cpu_features.h"
#include "lib/kernels/xxh3_avx2.h"
#include "lib/kernels/xxh3_from_parent.h"

namespace {
constexpr size_t kMaxKernels = 4;

Hash128 (*g_xxh3)(const uint8_t*, uint64_t) = nullptr;
Xxh3ChildrenKernel g_children = {nullptr, nullptr};

Hash128 xxh3_128bits_library(const uint8_t* data, uint64_t length) {
  const XXH128_hash_t digest = XXH3_128bits(data, length);
  return {digest.low64, digest.high64};
}
}  // namespace

void prepare_xxh3_batch(const char* program) {
  g_xxh3 = cpu_features().avx2 ? xxh3_128bits_avx2 : xxh3_128bits_library;
  // The fastest kernel of the derived form that gives the library's results.
  Xxh3ChildrenKernel kernels[kMaxKernels];
  const size_t n = available_xxh3_children_kernels(kernels, kMaxKernels);
  g_children = {nullptr, nullptr};
  for (size_t i = n; i-- > 0 && g_children.fn == nullptr;) {
    if (xxh3_from_parent_matches(kernels[i].fn, xxh3_128bits_library)) {
      g_children = kernels[i];
    } else {
      std::fprintf(stderr, "%s: XXH3 derived from the parent key by the %s kernel differs from the library's XXH3_128bits\n",
                   program, kernels[i].name);
    }
  }
  if (g_children.fn == nullptr) {
    std::fprintf(stderr,
                 "%s: XXH3 derived from the parent key differs from the library's "
                 "XXH3_128bits; every key is hashed by the library's call instead (slower, same results)\n",
                 program);
  }
}

const char* xxh3_batch_kernel() {
  if (g_children.fn != nullptr) return g_children.fn == xxh3_children ? "from parent" : "from parent avx512";
  return g_xxh3 == xxh3_128bits_library ? "library" : "avx2";
}

void xxh3_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count, Hash128* out) {
  if (g_children.fn != nullptr && xxh3_from_parent_supports(length)) {
    Xxh3Parent prepared;
    xxh3_parent_prepare(parent, length, &prepared);
    g_children.fn(prepared, flip_bits, count, out);
    return;
  }
  hash_children_key_by_key(g_xxh3, parent, length, flip_bits, count, out);
}
