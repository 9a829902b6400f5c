// A walk over any window of the enumeration (positions first..last, as
// core/key_position.h counts them), hashing every key of it: no table, no
// partition between workers. Each of several threads takes one contiguous
// part of the window, starts from the key at its first position and moves
// on in the searchers' order by flipping bits.
//
// The plan is that of core/worker.h (kKeyBits, hash, optionally
// hash_batch and prepare). The visitor of a thread is called as
//   visitor(uint64_t position, const Hash128* hashes, size_t count)
// for `count` consecutive keys from `position` on, in order.
#pragma once

#include <algorithm>
#include <cstring>

#include "core/key_position.h"
#include "core/search.h"
#include "core/worker.h"
#include "platform/platform.h"

// The keys of one walk, with the key buffer kept in step with the bits:
// every bit of `bits` is set in `key`, except the fifth of a key with
// kMaxSetBits bits, which the last level flips per child instead.
template <class Plan>
struct WindowKey {
  uint32_t bits[kMaxSetBits];
  int count;
  uint8_t key[Plan::kKeyBits / 8];
};

// From a key whose lowest bit cannot step down into a child: to the next
// key that is no descendant of it (its next sibling, or an ancestor's).
// Returns false past the last key, {0}.
template <class Plan>
bool step_past_descendants(WindowKey<Plan>& w) {
  while (w.count > 0 && w.bits[w.count - 1] == 0) {
    if (w.count < kMaxSetBits) flip_key_bit(w.key, w.bits[w.count - 1]);
    --w.count;
  }
  if (w.count == 0) return false;
  uint32_t& low = w.bits[w.count - 1];
  if (w.count < kMaxSetBits) flip_key_bit(w.key, low);
  --low;
  if (w.count < kMaxSetBits) flip_key_bit(w.key, low);
  return true;
}

template <class Plan>
void hash_children(const uint8_t* parent, const uint32_t* flip_bits, size_t count, Hash128* out) {
  constexpr uint64_t kBytes = Plan::kKeyBits / 8;
  if constexpr (PlanHashesBatches<Plan>) {
    Plan::hash_batch(parent, kBytes, flip_bits, count, out);
  } else {
    uint8_t key[kBytes];
    std::memcpy(key, parent, kBytes);
    for (size_t i = 0; i < count; ++i) {
      flip_key_bit(key, flip_bits[i]);
      out[i] = Plan::hash(key, kBytes);
      flip_key_bit(key, flip_bits[i]);
    }
  }
}

// Walks positions first..last (1 <= first <= last <= the enumeration's key
// count) on the calling thread. Nearly every key has kMaxSetBits bits, and
// those come in runs of siblings (one parent, lowest bit p-1 down to 0):
// each run is hashed in batches of up to kMaxBatchKeys children, as the
// searchers' fast walk does, so the window costs what the searchers'
// hashing costs, without their table.
template <class Plan, class Visitor>
void walk_window_part(uint64_t first, uint64_t last, Visitor& visitor) {
  const KeyBits start = key_at_position(first, Plan::kKeyBits);
  WindowKey<Plan> w{};
  w.count = start.count;
  for (int i = 0; i < start.count; ++i) {
    w.bits[i] = start.bits[i];
    if (i < kMaxSetBits - 1) flip_key_bit(w.key, w.bits[i]);
  }
  uint32_t flip_bits[kMaxBatchKeys];
  Hash128 hashes[kMaxBatchKeys];
  uint64_t position = first;
  for (;;) {
    if (w.count == kMaxSetBits) {
      // The rest of a run: lowest bit w.bits[4] down to 0.
      uint32_t low = w.bits[kMaxSetBits - 1];
      const uint64_t take = std::min<uint64_t>(uint64_t{low} + 1, last - position + 1);
      for (uint64_t done = 0; done < take;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(take - done, kMaxBatchKeys));
        for (size_t i = 0; i < n; ++i) flip_bits[i] = low - static_cast<uint32_t>(i);
        hash_children<Plan>(w.key, flip_bits, n, hashes);
        visitor(position, static_cast<const Hash128*>(hashes), n);
        position += n;
        done += n;
        low -= static_cast<uint32_t>(n);  // wraps below 0 only when the run is done
      }
      if (position > last) return;
      w.count = kMaxSetBits - 1;  // the run's parent, whose children are all walked
      if (!step_past_descendants(w)) return;
      continue;
    }
    const Hash128 hash = Plan::hash(w.key, Plan::kKeyBits / 8);
    visitor(position, &hash, size_t{1});
    if (position++ == last) return;
    if (w.bits[w.count - 1] > 0) {
      w.bits[w.count] = w.bits[w.count - 1] - 1;  // the first child
      if (++w.count < kMaxSetBits) flip_key_bit(w.key, w.bits[w.count - 1]);
    } else if (!step_past_descendants(w)) {
      return;
    }
  }
}

template <class Plan, class Visitor>
struct WindowPart {
  uint64_t first;
  uint64_t last;
  Visitor* visitor;
};

template <class Plan, class Visitor>
ThreadExitCode THREAD_ROUTINE_CALL window_part_thread(void* parameter) {
  const auto* part = static_cast<const WindowPart<Plan, Visitor>*>(parameter);
  walk_window_part<Plan>(part->first, part->last, *part->visitor);
  return 0;
}

// The most threads one window walk uses: as many as one wait of the
// platform layer takes (64 handles on Windows, and 64 thread slots per
// process on Linux).
inline constexpr int kMaxWindowThreads = 64;

// Walks positions first..last on `thread_count` threads (1..kMaxWindowThreads;
// fewer when the window has fewer keys), thread i with visitors[i], over
// the i-th of as many equal contiguous parts. Plan::prepare, if the plan
// has one, must have run. Returns false, with no thread left running, when
// a thread could not be started; visitors of parts that ran may then hold
// partial results.
template <class Plan, class Visitor>
bool walk_window(uint64_t first, uint64_t last, int thread_count, Visitor* visitors) {
  const uint64_t keys = last - first + 1;
  const int threads = static_cast<int>(std::min<uint64_t>(keys, static_cast<uint64_t>(thread_count)));
  WindowPart<Plan, Visitor> parts[kMaxWindowThreads];
  ThreadHandle handles[kMaxWindowThreads];
  int started = 0;
  for (int i = 0; i < threads; ++i) {
    const SliceRange r = slice_range(static_cast<uint64_t>(i), static_cast<uint64_t>(threads), keys);
    parts[i] = {first - 1 + r.first, first - 1 + r.last, &visitors[i]};
    if (!start_thread(window_part_thread<Plan, Visitor>, &parts[i], &handles[i])) break;
    ++started;
  }
  // The parts live on this stack: every started thread is waited for.
  if (started > 0 && !wait_for_all_threads(handles, started)) exit_process_now(kSetupFailureStatus);
  return started == threads;
}
