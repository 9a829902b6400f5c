// Shared types and constants of the collision search core, and the form of
// the functions by which the searchers differ.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/cli/exit_status.h"

inline constexpr int kKeyBytes = 400;
inline constexpr int kKeyBits = kKeyBytes * 8;  // 3200
inline constexpr int kMaxSetBits = 5;  // the searchers' own keys have 1 to 5 bits set
// The most bits set in a key of any family a search can walk
// (lib/keys/key_family.h): the depth of a worker's stack of positions.
inline constexpr int kMaxFamilySetBits = 64;
inline constexpr int kThreadCount = 8;
inline constexpr int kBlockCount = 1024;
inline constexpr int kSlotsPerBlock = 262144;
inline constexpr int kFingerprintBytes = 6;
inline constexpr size_t kBlockBytes = size_t{kSlotsPerBlock} * kFingerprintBytes;  // 1,572,864
inline constexpr size_t kTableBytes = kBlockBytes * kBlockCount;                    // 1.5 GiB

// The result of hash_key. Only bits 0..27 of h1 (block and slot) and bits
// 16..63 of h2 (fingerprint) reach the table.
struct Hash128 {
  uint64_t h1;
  uint64_t h2;
};

// The three functions by which the searchers differ, one set for each hash
// under test (lib/hashes/registry.h declares them, each hash in a namespace of
// its own):
//
// hash_key: key address and length in, Hash128 out; no state, no lock, no
// failure. The key is only read.
using HashKeyFn = Hash128 (*)(const uint8_t* key, uint64_t length);

// The most keys one batch of the last level can hold: the children of one
// key that fall to one worker.
inline constexpr size_t kMaxBatchKeys = (kKeyBits + kThreadCount - 1) / kThreadCount;

// hash_key_batch: hash_key of `count` (at most kMaxBatchKeys) keys of
// `length` (at most kKeyBytes) bytes at once: key i is `parent` with bit
// flip_bits[i] toggled; out[i] is its hash_key. The parent is only read.
using HashKeyBatchFn = void (*)(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                                Hash128* out);

// prepare_hash_key: chooses the fastest kernels for this processor. Called
// once by the driver before any worker starts; hash_key_batch may be called
// only after it.
using PrepareHashKeyFn = void (*)();

// The table: kBlockCount pointers to blocks of kBlockBytes bytes, each block
// kSlotsPerBlock slots of kFingerprintBytes bytes back to back.
using TableBlock = uint8_t;
using SearchTable = TableBlock* const*;

// The start record of one worker, filled by the driver just before the worker
// starts and only read by it.
struct WorkerArgs {
  SearchTable table;
  int32_t thread_index;
  const struct SliceRange* slice = nullptr;  // a slice's keys (lib/search/slice_walk.h); the whole search has none
};

// One worker's enumeration state, shared by all levels of its walk.
struct WorkerState {
  uint64_t visit_counter;       // starts at the thread index, +1 per key visited
  uint32_t positions[kMaxFamilySetBits];  // positions[d]: the bit set at level d; strictly decreasing
  SearchTable table;
  uint8_t* key;                 // the worker's own key buffer
  int32_t thread_index;
  struct LastLevelBatch* batch;  // the fast walk's scratch (see lib/search/worker.h)
};

// printf-style output to standard output under the output lock; the text is
// flushed before the lock is left, so a searcher stopped from outside loses
// no line it has printed. A line that cannot be written ends the process at
// once: a message on standard error, status kExitOutputFailure.
void print_locked(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints `line` like print_locked and ends the process with `status` while
// still holding the output lock, so no worker's line can follow it. For
// failures after the workers have started, when the table must not be freed.
[[noreturn]] void print_locked_and_exit(int status, const char* line);
