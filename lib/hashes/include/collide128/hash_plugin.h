/* collide128/hash_plugin.h: the C interface of a hash under test brought as
 * a shared library (a .so on Linux, a .dll on Windows), for collide_plugin
 * --hash LIBRARY, hash128 --hash-library LIBRARY and collide_keys
 * --hash-library LIBRARY.
 *
 * A plug-in is your own code running inside our process: it is loaded from
 * the path you give and nowhere else, and trusted with everything the
 * process may do. Build it from code you know.
 *
 * Define the three required functions, and the optional batch form if you
 * have a faster way to hash many keys that differ from one parent key by one
 * bit each. Every function may be called by eight threads at once, so keep
 * no state that one call writes and another reads; none may fail, block or
 * print (standard output is the search's log: a line of yours there makes
 * collide_report refuse the log).
 *
 * What is checked, and when. At load, before anything is allocated, by
 * collide_plugin, hash128 --hash-library and collide_keys --hash-library,
 * on keys of the search's length (B bytes, 8B bits: 400 and 3200):
 *   - the three required functions are exported, collide128_plugin_version
 *     gives COLLIDE128_PLUGIN_INTERFACE_VERSION, and the name is well formed;
 *   - the same key twice gives the same hash, for 8B keys of 1 to 4 bits
 *     set, each bit position the lowest set bit of one of them;
 *   - where there is a batch form, it writes nothing past the keys it is
 *     given, leaves none of them unwritten, and gives key for key what
 *     collide128_hash gives, on: up to eight children of each of those 8B
 *     keys (every eighth bit below its lowest set bit, as a search flips
 *     them); a batch of every length from 1 to B, the most a search makes
 *     (children of the key of the top 4 bits, every eighth bit from the
 *     bottom up); and the eight whole batches of a key with about half its
 *     bits set, where every bit is flipped once and half the flips clear a
 *     bit.
 * For 400-byte keys that is about 110,000 keys through each form: a
 * fraction of a second unless a key takes microseconds. A library that
 * fails any of these is refused with a message on standard error and exit
 * status 64.
 *
 * During a search (collide_plugin, and collide_keys' walk), where there is a
 * batch form: each worker thread hashes its first batch, then one in every
 * 1024, a second time key by key with collide128_hash and compares. At the
 * first difference the search stops at once, with a message on standard
 * error that names the library and the key, and exit status 5; its log and
 * record file then end without "all done".
 *
 * Not checked: that the functions are safe on eight threads at once, that
 * they print nothing, and anything about the quality of the hash (that is
 * what the search is for). A crash of the process once the library is
 * loaded (a fatal signal on Linux, an unhandled exception on Windows) prints
 * a line on standard error that names the library and says whether the
 * fault lay in its code; the exit status stays the crash's own.
 *
 * The table of the search takes bits 0..27 of h1 (its slot) and bits
 * 16..63 of h2 (its fingerprint); make every bit of both words count. */
#ifndef COLLIDE128_HASH_PLUGIN_H
#define COLLIDE128_HASH_PLUGIN_H

#include <stdint.h>

/* What collide128_plugin_version must return. */
#define COLLIDE128_PLUGIN_INTERFACE_VERSION 1u

/* The most keys one call of collide128_hash_children is given, and the
 * longest key of a search (400 bytes, 3200 bits). */
#define COLLIDE128_MAX_CHILDREN 400u
#define COLLIDE128_KEY_BYTES 400u

#if defined(_WIN32)
#define COLLIDE128_PLUGIN_EXPORT __declspec(dllexport)
#else
#define COLLIDE128_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Required. COLLIDE128_PLUGIN_INTERFACE_VERSION (1 for this header). */
COLLIDE128_PLUGIN_EXPORT uint32_t collide128_plugin_version(void);

/* Required. A short name of the hash that the logs carry: 1 to 64 of the
 * characters A-Z a-z 0-9 _ . + -, in a string that lives as long as the
 * library is loaded. */
COLLIDE128_PLUGIN_EXPORT const char* collide128_hash_name(void);

/* Required. The 128-bit hash of the `length` bytes at `key` (any length,
 * 0 included; the key is only read), as two 64-bit words. */
COLLIDE128_PLUGIN_EXPORT void collide128_hash(const void* key, uint64_t length, uint64_t* h1, uint64_t* h2);

/* Optional: the batch form. Hashes `count` keys (1 to
 * COLLIDE128_MAX_CHILDREN) of `length` bytes (1 to COLLIDE128_KEY_BYTES),
 * key i being `parent` with bit flip_bits[i] toggled, where bit b is the bit
 * with mask 1 << (b % 8) of byte b / 8 and b < 8 * length. The parent is
 * only read. Writes key i's hash to out[2 * i] (h1) and out[2 * i + 1] (h2),
 * exactly what collide128_hash gives for that key. A search calls it for the
 * keys of its last level, nearly all of them: one call for every key's
 * children that fall to one worker. Where it is absent, every key goes
 * through collide128_hash. */
COLLIDE128_PLUGIN_EXPORT void collide128_hash_children(const void* parent, uint64_t length,
                                                       const uint32_t* flip_bits, uint64_t count, uint64_t* out);

#ifdef __cplusplus
}
#endif

#endif
