// Batch forms of the hashes under test: many keys of one length at once.
//
// Every key of a batch differs from one shared parent key by a single bit:
// key i is `parent` with bit flip_bits[i] toggled (bit b is mask 1 << (b % 8)
// of byte b / 8, b < 8 * length). The parent is only read. A kernel may keep
// the parent in registers and apply each lane's one-bit delta there, instead
// of copying whole keys. Results come out in order: out[i] is the hash of key i.
//
// Each hash has several kernels (SpookyHash: portable, AVX2, AVX-512; the
// AES-round hash: portable, AES-NI, VAES on AVX2 and on AVX-512 registers;
// XXH3 from the parent: scalar, AVX-512), listed in lib/kernels/kernels.txt;
// the fastest that the processor may run is chosen once, at start, by the
// selector (lib/kernels/kernel_select.h), and the hot loop calls it through
// the returned pointer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/kernels/kernel_select.h"
#include "lib/search/search.h"

// SpookyHash V1 of each key with per-key seeds: seeds[i].h1 / seeds[i].h2 are
// seed 1 and seed 2 of key i (all zero for collide_spooky). Gives, lane for
// lane, exactly what spooky_hash128 gives. `seeds` and `out` may be the same array.
using SpookyBatchFn = void (*)(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                               const Hash128* seeds, Hash128* out);

// aes_hash128 of each key.
using AesBatchFn = void (*)(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                            Hash128* out);

// XXH3_128bits of each child from its parent's accumulators
// (lib/kernels/xxh3_from_parent.h): out[i] for the parent with bit flip_bits[i]
// toggled, as {low64, high64}.
struct Xxh3Parent;
using Xxh3ChildrenFn = void (*)(const Xxh3Parent& parent, const uint32_t* flip_bits, size_t count, Hash128* out);

using SpookyBatchKernel = Kernel<SpookyBatchFn>;
using AesBatchKernel = Kernel<AesBatchFn>;
using Xxh3ChildrenKernel = Kernel<Xxh3ChildrenFn>;

// The fastest kernel this processor may run (lib/kernels/kernel_select.h).
SpookyBatchKernel select_spooky_batch();
AesBatchKernel select_aes_batch();
