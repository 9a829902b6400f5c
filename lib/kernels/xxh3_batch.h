// XXH3_128bits (default secret, seed 0) of a batch of one-bit children, as
// {low64, high64}: the digests of collide_xxh3, and the seeds of
// collide_spooky_xxh3. Derived from the parent's accumulators
// (lib/kernels/xxh3_from_parent.h) by the fastest of its kernels that has given
// the library's own results here; should every kernel differ, every digest
// comes from the library's code instead (slower, the same results).
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/search/search.h"

// Checks the derived form's kernels against the library's XXH3_128bits,
// fastest first, and chooses the code of the single-key fallback; each
// mismatch is said on standard error in the name of `program`. Call once
// before xxh3_batch.
void prepare_xxh3_batch(const char* program);

// out[i] = XXH3_128bits of `parent` with bit flip_bits[i] toggled.
void xxh3_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count, Hash128* out);

// What xxh3_batch runs since prepare_xxh3_batch: "from parent avx512" or
// "from parent" (scalar), or the fallback "avx2" or "library".
const char* xxh3_batch_kernel();
