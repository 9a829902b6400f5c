// The only file built with -mavx2 for xxHash: its inline functions are
// static here, so none of their AVX2 code can reach another caller.
#ifndef XXH_INLINE_ALL
#define XXH_INLINE_ALL
#endif
#include "hashes/xxh3_avx2.h"

XXH128_hash_t xxh3_128bits_avx2(const void* data, size_t length) { return XXH3_128bits(data, length); }
