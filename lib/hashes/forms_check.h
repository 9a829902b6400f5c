// The check of a hash's two forms against each other, its single-key form
// and its batch form (lib/search/search.h), on keys shaped as a search's:
// the plug-in loader runs it on a library's hash (lib/hashes/plugin_check.h),
// and a searcher of another family than its own on its kernels at that
// family's length, since its known answers are of 400-byte keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/search/search.h"

// The two forms of a hash, with the names a message gives them. `batch` is
// null for a hash with no batch form: only the single-key form is checked.
struct HashForms {
  HashKeyFn single;
  HashKeyBatchFn batch;
  const char* single_name;
  const char* batch_name;
};

// The batch form's hashes `batch` of `count` children of `parent` (child i
// the parent with bit flip_bits[i] toggled) against the single-key form, key
// for key. False, with the first child that differs and both hashes in one
// line in *error, when any does.
bool batch_agrees_with_single_key_form(const HashForms& forms, const uint8_t* parent, uint64_t length,
                                       const uint32_t* flip_bits, size_t count, const Hash128* batch,
                                       std::string* error);

// The check on keys of `key_bits` bits (a multiple of 8, at most kKeyBits).
// The same key twice must give the same hash, for a parent with each bit
// position as its lowest set bit and 1 to kMaxSetBits - 1 bits set. Where
// there is a batch form, it must write every key's hash and nothing past
// them, and give key for key what the single-key form gives, on
//   - up to eight children of each of those parents, every eighth bit below
//     its lowest (so that each bit position is set in some parent),
//   - a batch of every length from 1 to the most a search makes, the lowest
//     children of the walk's first parent every eighth bit (so that a form
//     that mishandles the keys after its last full group of any size is met),
//   - the eight workers' whole batches of a dense parent (every bit position
//     flipped, about half of the flips clearing a bit).
// About 110,000 keys through each form for 3200-bit keys. False, with the
// reason in one line in *error, at the first fault.
bool check_hash_forms(const HashForms& forms, int key_bits, std::string* error);
