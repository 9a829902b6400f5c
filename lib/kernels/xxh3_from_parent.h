// XXH3_128bits (default secret, seed 0) of keys that differ from one parent
// key by a single bit, computed from the parent's accumulators.
//
// For inputs of 241 to 1024 bytes XXH3 sums per-lane terms of each 64-byte
// stripe into eight accumulators and then merges them; a key one bit away
// from its parent changes the terms of one lane in one or two stripes, so it
// has the parent's accumulators except for one or two lane pairs, and only
// those pairs' merge terms are computed again. The results are meant to be
// XXH3_128bits' own; the caller checks them against the library once
// (xxh3_from_parent_matches) before it trusts them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/kernels/batch.h"
#include "lib/search/search.h"

inline constexpr size_t kXxh3Lanes = 8;
inline constexpr size_t kXxh3LanePairs = kXxh3Lanes / 2;

// The lengths this form covers: the long path without a scramble, up to
// kMaxXxh3Length bytes (one block of stripes).
inline constexpr uint64_t kMaxXxh3Length = 1024;
bool xxh3_from_parent_supports(uint64_t length);

// What every child needs of its parent, computed once per batch.
struct Xxh3Parent {
  const uint8_t* bytes;  // the parent key itself (only read)
  uint64_t length;
  uint64_t full_stripes;  // stripes at 64 * s; the last one starts at length - 64
  uint64_t acc[kXxh3Lanes];
  uint64_t low_terms[kXxh3LanePairs], high_terms[kXxh3LanePairs];  // each pair's merge term
  uint64_t low_sum, high_sum;  // start value plus every term: the merges before their avalanche
};

// `length` must be one xxh3_from_parent_supports accepts. Keeps a pointer to
// `parent`, which must stay unchanged while the record is used.
void xxh3_parent_prepare(const uint8_t* parent, uint64_t length, Xxh3Parent* out);

// out[i] = XXH3_128bits of the parent with bit flip_bits[i] toggled, as
// {low64, high64}; flip_bits[i] < 8 * length. Scalar, any processor; the
// wider kernels of this form (lib/kernels/batch_kernels.h) give the same.
void xxh3_children(const Xxh3Parent& parent, const uint32_t* flip_bits, size_t count, Hash128* out);

// Compares `children` (xxh3_children or a wider kernel) with `reference`
// (XXH3_128bits' result as {low64, high64}) on a few parents and children:
// one in the first stripe, one in the overlap of the last two stripes, one
// in the last stripe alone, the last bit, for the searchers' key length and
// for uneven ones; in one call of more than eight children and a short last
// group, so that an eight-lane kernel's full and padded steps are both seen.
bool xxh3_from_parent_matches(Xxh3ChildrenFn children, Hash128 (*reference)(const uint8_t* key, uint64_t length));
