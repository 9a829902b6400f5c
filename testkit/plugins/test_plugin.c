/* The tests' faulty plug-ins, one file built several ways: each way a fault
 * that collide_plugin, hash128 and collide_keys must refuse at load,
 *   (none)           a sound hash with no batch form
 *   WRONG_VERSION    interface version 2
 *   NO_HASH          no collide128_hash
 *   BAD_NAME         a name with a blank in it
 *   BAD_CHILDREN     a batch form that differs from the single-key form on
 *                    one child in every 64
 *   SHORT_TAIL       a batch form that leaves out the keys after its last
 *                    full group of eight
 *   PARENT_BIT       a batch form that is wrong for the children whose
 *                    parent has bit 1000 set
 * and faults that only a search's worker threads meet (the checks at load
 * run on the thread that loads the library; a worker is any other):
 *   WORKER_THREADS   a batch form that is wrong on every key
 *   CHATTY           a line on standard output, once
 *   CRASH            a write to an address of the first page, never mapped
 *   BAD_POINTER      a null pointer passed to the C library's strlen */
#include <stdio.h>
#include <string.h>

#if defined(BAD_CHILDREN) || defined(SHORT_TAIL) || defined(PARENT_BIT) || defined(WORKER_THREADS)
#define HAS_CHILDREN
#endif

#include "collide128/hash_plugin.h"

static uint64_t mix64(uint64_t x) {
  x ^= x >> 31;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 29;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 32;
  return x;
}

#ifdef NO_HASH
__attribute__((unused))
#endif
static void hash_bytes(const uint8_t* key, uint64_t length, uint64_t* h1, uint64_t* h2) {
  uint64_t a = 0x243f6a8885a308d3ull ^ length, b = 0x13198a2e03707344ull;
  for (uint64_t i = 0; i < length; ++i) {
    a = mix64(a ^ key[i]) + i;
    b = mix64(b + key[i] + a);
  }
  *h1 = a;
  *h2 = b;
}

/* Set on the thread that loads the library: it asks for the name first. */
static _Thread_local int t_loading_thread = 0;

#if defined(CHATTY) || defined(CRASH) || defined(BAD_POINTER)
#define ON_WORKER_THREAD
static void on_worker_thread(void) {
#if defined(CHATTY)
  static _Atomic int printed = 0;
  if (!printed++) {
    printf("hello from the plug-in\n");
    fflush(stdout);
  }
#elif defined(CRASH)
  /* Not null, which the sanitizer builds would catch before the fault. */
  volatile uintptr_t nowhere = 16;
  *(volatile int*)nowhere = 1;
#else
  /* Through a pointer: no compiler or sanitizer check of the argument first. */
  size_t (*volatile length_of)(const char*) = strlen;
  if (length_of(NULL) == 0) return;
#endif
}
#endif

COLLIDE128_PLUGIN_EXPORT uint32_t collide128_plugin_version(void) {
#ifdef WRONG_VERSION
  return 2;
#else
  return COLLIDE128_PLUGIN_INTERFACE_VERSION;
#endif
}

COLLIDE128_PLUGIN_EXPORT const char* collide128_hash_name(void) {
  t_loading_thread = 1;
#ifdef BAD_NAME
  return "test hash";
#else
  return "test_hash";
#endif
}

#ifndef NO_HASH
COLLIDE128_PLUGIN_EXPORT void collide128_hash(const void* key, uint64_t length, uint64_t* h1, uint64_t* h2) {
#ifdef ON_WORKER_THREAD
  if (!t_loading_thread) on_worker_thread();
#endif
  hash_bytes((const uint8_t*)key, length, h1, h2);
}
#endif

#ifdef HAS_CHILDREN
COLLIDE128_PLUGIN_EXPORT void collide128_hash_children(const void* parent, uint64_t length,
                                                       const uint32_t* flip_bits, uint64_t count, uint64_t* out) {
  uint8_t key[COLLIDE128_KEY_BYTES];
  memcpy(key, parent, (size_t)length);
  uint64_t hashed = count;
#ifdef SHORT_TAIL
  hashed = count / 8 * 8;
#endif
  for (uint64_t i = 0; i < hashed; ++i) {
    key[flip_bits[i] / 8] ^= (uint8_t)(1u << (flip_bits[i] % 8));
    hash_bytes(key, length, &out[2 * i], &out[2 * i + 1]);
#ifdef BAD_CHILDREN
    if (i % 64 == 63) out[2 * i + 1] ^= 1;
#endif
#ifdef PARENT_BIT
    if (length > 1000 / 8 && (((const uint8_t*)parent)[1000 / 8] >> (1000 % 8)) & 1) out[2 * i + 1] ^= 1;
#endif
#ifdef WORKER_THREADS
    if (!t_loading_thread) out[2 * i] ^= 1;
#endif
    key[flip_bits[i] / 8] ^= (uint8_t)(1u << (flip_bits[i] % 8));
  }
}
#endif
