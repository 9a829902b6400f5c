// The key enumerator and worker loop. Every worker walks all keys with 1 to
// kMaxSetBits bits set, in the same order, by flipping single bits; worker t
// hashes the keys at which its visit counter (started at t) is a multiple of
// kThreadCount, so each key is hashed by exactly one worker with no talk
// between them.
//
// The walk is a template over a search plan, a type with
//   static constexpr int kKeyBits;                       // 8 * key bytes
//   static Hash128 hash(const uint8_t* key, uint64_t length);
// The programs use kKeyBits = 3200 and their hash_key; tests use small keys.
#pragma once

#include <cstring>

#include "core/search.h"
#include "core/table.h"
#include "platform/platform.h"

struct ProgressExponents {
  int f;  // c == 2^f
  int g;  // the "key pairs" exponent: f + 28 above f = 28, else 2f - 1
};

// For a counter c that is a power of two.
inline ProgressExponents progress_exponents(uint64_t c) {
  int f = 0;
  while ((uint64_t{1} << f) < c) ++f;
  return {f, f > 28 ? f + 28 : 2 * f - 1};
}

inline void flip_key_bit(uint8_t* key, uint32_t position) {
  key[position / 8] ^= static_cast<uint8_t>(1u << (position % 8));
}

template <class Plan>
void visit_key(WorkerState& state) {
  uint64_t previous = state.visit_counter++;
  uint64_t c = state.visit_counter;
  if (c % kThreadCount != 0) return;  // another worker's key: one add, one test
  if ((previous & c) == 0) {
    ProgressExponents e = progress_exponents(c);
    print_locked("count 2^^%d, covered 2^^%d key pairs (thread %d)\n", e.f, e.g, state.thread_index);
  }
  Hash128 hash = Plan::hash(state.key, Plan::kKeyBits / 8);
  probe_and_store(state.table, hash, c, state.fingerprint);
}

template <class Plan>
void enumerate_level(int level, WorkerState& state) {
  uint32_t p = state.positions[level];
  flip_key_bit(state.key, p);
  visit_key<Plan>(state);
  if (level < kMaxSetBits - 1) {
    for (uint32_t c = p; c-- > 0;) {
      state.positions[level + 1] = c;
      enumerate_level<Plan>(level + 1, state);
    }
  }
  flip_key_bit(state.key, p);
}

// Walks level 0 itself and returns when every key has been visited; the key
// buffer is all zero again by then.
template <class Plan>
void run_enumeration(WorkerState& state) {
  for (uint32_t b = Plan::kKeyBits; b-- > 0;) {
    state.positions[0] = b;
    flip_key_bit(state.key, b);
    visit_key<Plan>(state);
    for (uint32_t c = b; c-- > 0;) {
      state.positions[1] = c;
      enumerate_level<Plan>(1, state);
    }
    flip_key_bit(state.key, b);
  }
}

// Thread start routine; its parameter is the worker's WorkerArgs.
template <class Plan>
ThreadExitCode THREAD_ROUTINE_CALL search_worker(void* parameter) {
  const WorkerArgs* args = static_cast<const WorkerArgs*>(parameter);
  uint8_t key[Plan::kKeyBits / 8];
  std::memset(key, 0, sizeof key);
  WorkerState state{};
  state.visit_counter = static_cast<uint64_t>(args->thread_index);
  state.table = args->table;
  state.key = key;
  state.thread_index = args->thread_index;
  run_enumeration<Plan>(state);
  return 0;
}
