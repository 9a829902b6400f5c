// The one place that decides which batch kernels this processor may run.
// Built without any -m flag: it runs before any feature is known.
#include <algorithm>

#include "lib/kernels/batch.h"
#include "lib/kernels/batch_kernels.h"
#include "lib/kernels/cpu_features.h"
#include "lib/kernels/xxh3_from_parent.h"

namespace {

constexpr size_t kMaxKernels = 4;

// Ordered slowest to fastest, as measured by bench/bench_kernels.
size_t list_spooky(SpookyBatchKernel* list) {
  const CpuFeatures f = cpu_features();
  size_t n = 0;
  list[n++] = {"portable", spooky_batch_portable};
  if (f.avx2) list[n++] = {"avx2", spooky_batch_avx2};
  if (f.avx2 && f.avx512f && f.avx512vl) list[n++] = {"avx512", spooky_batch_avx512};
  return n;
}

size_t list_aes(AesBatchKernel* list) {
  const CpuFeatures f = cpu_features();
  size_t n = 0;
  list[n++] = {"portable", aes_batch_portable};
  if (f.aes && f.avx2) list[n++] = {"aesni", aes_batch_aesni};
  if (f.aes && f.avx2 && f.vaes) list[n++] = {"vaes", aes_batch_vaes};
  if (f.aes && f.avx2 && f.vaes && f.avx512f && f.avx512bw) list[n++] = {"vaes512", aes_batch_vaes512};
  return n;
}

size_t list_xxh3(Xxh3ChildrenKernel* list) {
  const CpuFeatures f = cpu_features();
  size_t n = 0;
  list[n++] = {"scalar", xxh3_children};
  if (f.avx512f && f.avx512dq) list[n++] = {"avx512", xxh3_children_avx512};
  return n;
}

}  // namespace

SpookyBatchKernel select_spooky_batch() {
  SpookyBatchKernel list[kMaxKernels];
  return list[list_spooky(list) - 1];
}

AesBatchKernel select_aes_batch() {
  AesBatchKernel list[kMaxKernels];
  return list[list_aes(list) - 1];
}

Xxh3ChildrenKernel select_xxh3_children() {
  Xxh3ChildrenKernel list[kMaxKernels];
  return list[list_xxh3(list) - 1];
}

size_t available_spooky_batch_kernels(SpookyBatchKernel* out, size_t capacity) {
  SpookyBatchKernel list[kMaxKernels];
  const size_t n = std::min(list_spooky(list), capacity);
  std::copy(list, list + n, out);
  return n;
}

size_t available_aes_batch_kernels(AesBatchKernel* out, size_t capacity) {
  AesBatchKernel list[kMaxKernels];
  const size_t n = std::min(list_aes(list), capacity);
  std::copy(list, list + n, out);
  return n;
}

size_t available_xxh3_children_kernels(Xxh3ChildrenKernel* out, size_t capacity) {
  Xxh3ChildrenKernel list[kMaxKernels];
  const size_t n = std::min(list_xxh3(list), capacity);
  std::copy(list, list + n, out);
  return n;
}
