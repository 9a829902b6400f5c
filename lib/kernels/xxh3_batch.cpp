#include "lib/kernels/xxh3_batch.h"

#include <cstdio>
#include <vector>

#include "lib/kernels/batch.h"
#include "lib/kernels/children_key_by_key.h"
#include "lib/kernels/kernel_table.h"
#include "lib/kernels/xxh3_from_parent.h"
#include "lib/kernels/xxh3_single.h"

namespace {
Xxh3SingleKernel g_single = {nullptr, nullptr, 0};
Xxh3ChildrenKernel g_children = {nullptr, nullptr, 0};
// Written in place, so that a name handed out before a later prepare stays
// valid (the benchmarks keep one while every hash prepares in turn).
char g_kernel_name[64] = "";
}  // namespace

void prepare_xxh3_batch(const char* program) {
  g_single = select_kernel(kXxh3SingleKernels);
  // The fastest kernel of the derived form that gives the library's results.
  const std::vector<Xxh3ChildrenKernel> kernels = allowed_kernels(kXxh3ChildrenKernels);
  g_children = {nullptr, nullptr, 0};
  for (size_t i = kernels.size(); i-- > 0 && g_children.fn == nullptr;) {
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
    std::snprintf(g_kernel_name, sizeof g_kernel_name, "%s", g_single.name);
  } else {
    // The scalar kernel is the derived form itself; a wider one adds its name.
    const bool scalar = g_children.fn == kXxh3ChildrenKernels[0].fn;
    std::snprintf(g_kernel_name, sizeof g_kernel_name, "from parent%s%s", scalar ? "" : " ",
                  scalar ? "" : g_children.name);
  }
}

const char* xxh3_batch_kernel() { return g_kernel_name; }

void xxh3_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count, Hash128* out) {
  if (g_children.fn != nullptr && xxh3_from_parent_supports(length)) {
    Xxh3Parent prepared;
    xxh3_parent_prepare(parent, length, &prepared);
    g_children.fn(prepared, flip_bits, count, out);
    return;
  }
  hash_children_key_by_key(g_single.fn, parent, length, flip_bits, count, out);
}
