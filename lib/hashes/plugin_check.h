// The checks of a plug-in's two forms of its hash against each other
// (collide128/hash_plugin.h): once at load, on keys shaped as a search's, and
// during a search, on a sample of the batches it hashes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/search/search.h"

// One batch of each worker thread in 2^kSampledBatchShift (its first, then
// every 1024th) is hashed again key by key with the single-key form during
// a search: a few keys in a thousand cost their hash twice.
inline constexpr int kSampledBatchShift = 10;

// The batch form's hashes `batch` of `count` children of `parent` (child i
// the parent with bit flip_bits[i] toggled) against the single-key form, key
// for key. False, with the first child that differs and both hashes in one
// line in *error, when any does.
bool batch_agrees_with_single_keys(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                                   const Hash128* batch, std::string* error);

// The check at load, on keys of `key_bits` bits (the plan's; a multiple of
// 8, at most kKeyBits). The same key twice must give the same hash, for a
// parent with each bit position as its lowest set bit and 1 to
// kMaxSetBits - 1 bits set. Where the library has a batch form, it must
// write every key's hash and nothing past them, and give key for key what
// the single-key form gives, on
//   - up to eight children of each of those parents, every eighth bit below
//     its lowest (so that each bit position is set in some parent),
//   - a batch of every length from 1 to the most a search makes, the lowest
//     children of the walk's first parent every eighth bit (so that a form
//     that mishandles the keys after its last full group of any size is met),
//   - the eight workers' whole batches of a dense parent (every bit position
//     flipped, about half of the flips clearing a bit).
// About 110,000 keys through each form for 3200-bit keys. False, with the
// reason in one line in *error, at the first fault.
bool check_plugin_forms(int key_bits, bool has_batch_form, std::string* error);

// The batch form as a search calls it: plugin_hash_key_batch, and on one
// batch in 2^kSampledBatchShift of each thread batch_agrees_with_single_keys. A
// difference stops the process at once, under the output lock so that no
// line of the log is cut or follows, with the library named on standard
// error and status kExitPluginMismatch. The output lock must be initialised.
void sampled_plugin_hash_key_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                                   Hash128* out);
