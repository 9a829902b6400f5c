/*
 * Formats a key's set bits and a hash's two words as text.
 */
#include "lib/keys/key_text.h"

#include <cinttypes>
#include <cstdio>

std::string key_bits_text(const KeyBits& key) {
  std::string text;
  for (int i = 0; i < key.count; ++i) {
    if (i != 0) text += ',';
    text += std::to_string(key.bits[i]);
  }
  return text;
}

std::string hash_line(uint64_t first, uint64_t second, const std::string& name) {
  // Holds 16 + 1 + 16 + 2 characters and the final zero; the name is joined outside it.
  char words[40];
  std::snprintf(words, sizeof words, "%016" PRIx64 " %016" PRIx64 "  ", first, second);
  return words + name;
}

