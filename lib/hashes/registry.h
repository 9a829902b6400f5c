// The hashes under test, one table for every program: each hash's
// hash_key, its batch form and their set-up (the three functions of
// lib/search/search.h), the searcher it makes, and known answers that it must give.
//
// A hash is one source file, hashes/hash_key_NAME.cpp, defining
// collide_NAME::hash_key, ::hash_key_batch, ::prepare_hash_key and
// ::registered, and one line NAME in lib/hashes/hashes.txt. From that list the
// build makes the searcher collide_NAME, and hash128, collide_keys,
// collide_report, the benchmarks, the install rules and the package checks
// take their lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/hashes/hash_list.h"
#include "lib/hashes/searcher_names.h"
#include "lib/search/builtin_plan.h"
#include "lib/search/search.h"

// The hash of a key of kKeyBytes bytes with these bits set (bit b is mask
// 1 << (b % 8) of byte b / 8).
struct KnownAnswer {
  uint32_t bits[kMaxSetBits];
  int bit_count;
  Hash128 hash;
};

inline constexpr size_t kMaxKnownAnswers = 4;

// Seeds in, as SpookyHash takes them (hash128 --seed1, --seed2); null for a
// hash that takes none.
using SeededHashFn = Hash128 (*)(const uint8_t* data, uint64_t length, uint64_t seed1, uint64_t seed2);

struct RegisteredHash {
  const char* name;      // hash128's --hash NAME
  const char* searcher;  // collide_NAME
  // hash128's --help, a line or a few of up to 48 characters separated by '\n'.
  const char* summary;
  HashKeyFn hash_key;
  HashKeyBatchFn hash_key_batch;
  PrepareHashKeyFn prepare_hash_key;
  // The batch kernel prepare_hash_key chooses on this processor, within
  // COLLIDE128_CPU_CAP ("avx512", "from parent", ...), for the benchmarks and
  // the tests.
  const char* (*batch_kernel)();
  SeededHashFn seeded;
  KnownAnswer known_answers[kMaxKnownAnswers];
  size_t known_answer_count;
};

#define COLLIDE128_DECLARE_HASH(name)                                                                         \
  namespace collide_##name {                                                                                 \
  Hash128 hash_key(const uint8_t* key, uint64_t length);                                                     \
  void hash_key_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,        \
                      Hash128* out);                                                                         \
  void prepare_hash_key();                                                                                   \
  extern const RegisteredHash registered;                                                                    \
  template <KeyFamily kFamily>                                                                              \
  using Plan = BuiltinPlan<kFamily, hash_key, hash_key_batch, prepare_hash_key>;                             \
  using FamilyPlan = RunTimeFamilyPlan<hash_key, hash_key_batch, prepare_hash_key>;                          \
  }
COLLIDE128_FOR_EACH_HASH(COLLIDE128_DECLARE_HASH)
#undef COLLIDE128_DECLARE_HASH

// The whole table, in the order of the list (lib/hashes/registry.cpp, library
// hash_registry: it links every hash).
extern const RegisteredHash* const kRegisteredHashes[kRegisteredHashCount];

// The entry of hash128's NAME, or of the searcher collide_NAME; null if none.
const RegisteredHash* find_registered_hash(std::string_view name);
const RegisteredHash* find_registered_searcher(std::string_view searcher);
// "spooky, spooky_xxh3, ...": the names for a message.
std::string registered_hash_names();

// Checks every known answer of `hash` with its hash_key (and its seeded form
// with seeds 0, where it has one). On a mismatch returns false with the key
// and both results in *failure. Links with the hash alone (known_answers.cpp).
bool known_answers_hold(const RegisteredHash& hash, std::string* failure);

// Sets up `hash`'s kernels for this processor and checks its batch form
// against hash_key on batches of keys of `key_bytes` bytes shaped as the
// walk's (check_hash_forms, lib/hashes/forms_check.h): a searcher of another family than its own
// does before it starts, as its known answers are of 400-byte keys. On a
// fault returns false with the key and both results in *failure.
bool batch_form_holds(const RegisteredHash& hash, size_t key_bytes, std::string* failure);
