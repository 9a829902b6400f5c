#include <cinttypes>
#include <cstdio>
#include <string>

#include "lib/hashes/forms_check.h"
#include "lib/hashes/registry.h"

namespace {

std::string hex64(uint64_t value) {
  char text[19];
  std::snprintf(text, sizeof text, "0x%016" PRIx64, value);
  return text;
}

std::string key_text(const KnownAnswer& answer) {
  std::string text = "{";
  for (int i = 0; i < answer.bit_count; ++i) text += (i ? "," : "") + std::to_string(answer.bits[i]);
  return text + "}";
}

bool same(const Hash128& a, const Hash128& b) { return a.h1 == b.h1 && a.h2 == b.h2; }

}  // namespace

bool known_answers_hold(const RegisteredHash& hash, std::string* failure) {
  for (size_t i = 0; i < hash.known_answer_count; ++i) {
    const KnownAnswer& answer = hash.known_answers[i];
    uint8_t key[kKeyBytes] = {};
    for (int b = 0; b < answer.bit_count; ++b)
      key[answer.bits[b] / 8] = static_cast<uint8_t>(key[answer.bits[b] / 8] | (1u << (answer.bits[b] % 8)));
    const Hash128 got = hash.hash_key(key, kKeyBytes);
    const char* form = "hash_key";
    bool held = same(got, answer.hash);
    Hash128 seeded = got;
    if (held && hash.seeded != nullptr) {
      seeded = hash.seeded(key, kKeyBytes, 0, 0);
      form = "its seeded form with seeds 0";
      held = same(seeded, answer.hash);
    }
    if (!held) {
      const Hash128& wrong = same(got, answer.hash) ? seeded : got;
      if (failure != nullptr)
        *failure = std::string(hash.name) + ": " + form + " of the key " + key_text(answer) + " gives " +
                   hex64(wrong.h1) + " " + hex64(wrong.h2) + ", not the known " + hex64(answer.hash.h1) + " " +
                   hex64(answer.hash.h2);
      return false;
    }
  }
  return true;
}

bool batch_form_holds(const RegisteredHash& hash, size_t key_bytes, std::string* failure) {
  hash.prepare_hash_key();
  const HashForms forms = {hash.hash_key, hash.hash_key_batch, "hash_key", "hash_key_batch"};
  std::string why;
  if (check_hash_forms(forms, static_cast<int>(8 * key_bytes), &why)) return true;
  *failure = std::string(hash.name) + ": " + why + " (keys of " + std::to_string(key_bytes) + " bytes)";
  return false;
}
