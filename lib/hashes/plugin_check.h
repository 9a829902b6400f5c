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

// The batch form's hashes `batch` of `count` children of `parent` against
// the library's single-key form (batch_agrees_with_single_key_form,
// lib/hashes/forms_check.h).
bool batch_agrees_with_single_keys(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                                   const Hash128* batch, std::string* error);

// The check at load, on keys of `key_bits` bits (the plan's): the library's
// two forms through check_hash_forms (lib/hashes/forms_check.h), its batch
// form where it has one. False, with the reason in one line in *error, at
// the first fault.
bool check_plugin_forms(int key_bits, bool has_batch_form, std::string* error);

// The batch form as a search calls it: plugin_hash_key_batch, and on one
// batch in 2^kSampledBatchShift of each thread batch_agrees_with_single_keys. A
// difference stops the process at once, under the output lock so that no
// line of the log is cut or follows, with the library named on standard
// error and status kExitPluginMismatch. The output lock must be initialised.
void sampled_plugin_hash_key_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                                   Hash128* out);
