/* The mix of the tests' C hashes: a key's first `read` bytes, 8 at a time
 * (the last word padded with zeros), into two lanes that start from its
 * length, each word mixed with splitmix64's finaliser. */
#ifndef COLLIDE128_TESTKIT_WORD_MIX_H
#define COLLIDE128_TESTKIT_WORD_MIX_H

#include <stdint.h>
#include <string.h>

static uint64_t mix64(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 31;
  return x;
}

static void mix_words(const uint8_t* bytes, uint64_t read, uint64_t length, uint64_t* a, uint64_t* b) {
  *a = mix64(length);
  *b = mix64(~length);
  for (uint64_t start = 0; start < read; start += 8) {
    uint64_t w = 0;
    memcpy(&w, bytes + start, (size_t)(read - start < 8 ? read - start : 8));
    *a = mix64(*a ^ w);
    *b = mix64(*b + w + 0x9e3779b97f4a7c15ull);
  }
}

#endif
