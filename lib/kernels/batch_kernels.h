// The batch kernels behind lib/kernels/batch.h. Only the selector chooses
// among them (lib/kernels/kernels.txt lists each one with the features it
// needs); a wide kernel may only be called where the selector allows it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/kernels/batch.h"
#include "lib/search/search.h"

// Any processor. The reference every other kernel must match bit for bit.
void spooky_batch_portable(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                           const Hash128* seeds, Hash128* out);
void aes_batch_portable(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                        Hash128* out);

// Four keys in the four 64-bit lanes of 256-bit registers.
void spooky_batch_avx2(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                       const Hash128* seeds, Hash128* out);
// Eight keys in the eight 64-bit lanes of 512-bit registers.
void spooky_batch_avx512(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                         const Hash128* seeds, Hash128* out);

// AES-NI: several keys' rounds in flight, one key per 128-bit register.
void aes_batch_aesni(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                     Hash128* out);
// VAES: two keys per 256-bit register.
void aes_batch_vaes(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                    Hash128* out);
// VAES on AVX-512: four keys per 512-bit register.
void aes_batch_vaes512(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                       Hash128* out);

// XXH3 from the parent: eight children at once, one per 64-bit lane of
// 512-bit registers. (The scalar form, xxh3_children, runs anywhere.)
void xxh3_children_avx512(const Xxh3Parent& parent, const uint32_t* flip_bits, size_t count, Hash128* out);
