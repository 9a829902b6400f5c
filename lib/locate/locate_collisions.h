// The work of collide_keys for one searcher's plan (see lib/search/worker.h):
// hash the eight candidate keys of a counter, walk a window around them on
// every core, and print every key whose table bits equal a candidate's.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "lib/keys/key_position.h"
#include "lib/keys/key_text.h"
#include "lib/locate/locate_program.h"
#include "lib/search/search.h"
#include "lib/search/window_walk.h"

// The 76 bits the table compares (lib/search/table.h): slot and block from h1
// bits 0..27, the fingerprint from h2 bits 16..63.
inline constexpr uint64_t kTableBitsOfH1 = (uint64_t{1} << 28) - 1;
inline constexpr int kFingerprintShift = 16;

struct LocateCandidate {
  uint64_t position;
  KeyBits key;
  Hash128 hash;
};

struct LocateMatch {
  int candidate;  // index into the candidates
  uint64_t position;
  Hash128 hash;
};

// Keys walked by all threads, and the next time (milliseconds from the
// start) at which one of them prints the progress line.
struct LocateProgress {
  std::atomic<uint64_t> walked{0};
  std::atomic<int64_t> next_report_ms{1000};
  std::chrono::steady_clock::time_point start;
  uint64_t window_keys = 0;
};

inline int64_t milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Adds a thread's keys to the shared count; about once a second, the thread
// that finds the time has come prints the progress line (one thread wins
// the exchange, so lines do not mix).
inline void publish_progress(LocateProgress& p, uint64_t keys) {
  const uint64_t walked = p.walked.fetch_add(keys, std::memory_order_relaxed) + keys;
  const int64_t now = milliseconds_since(p.start);
  int64_t due = p.next_report_ms.load(std::memory_order_relaxed);
  if (now < due || !p.next_report_ms.compare_exchange_strong(due, now + 1000, std::memory_order_relaxed)) return;
  const double seconds = static_cast<double>(now) / 1000.0;
  const double rate = static_cast<double>(walked) / seconds;
  const double left = static_cast<double>(p.window_keys - walked) / rate;
  std::fprintf(stderr, "collide_keys: %llu of %llu keys walked (%.1f%%), %.0f keys/s, about %.0f s left\n",
               static_cast<unsigned long long>(walked), static_cast<unsigned long long>(p.window_keys),
               100.0 * static_cast<double>(walked) / static_cast<double>(p.window_keys), rate, left);
}

inline constexpr int kNoFlip = -1;

// The set bits of `key` with bit `flip` toggled (none for kNoFlip), highest
// first; at most kMaxFamilySetBits, more than any key of a walk has.
inline KeyBits key_bits_of(const uint8_t* key, int key_bytes, int flip) {
  KeyBits bits{};
  for (int b = 8 * key_bytes; b-- > 0;) {
    const bool set = ((key[b / 8] >> (b % 8)) & 1) != (b == flip);
    if (set && bits.count < kMaxFamilySetBits) bits.bits[bits.count++] = static_cast<uint32_t>(b);
  }
  return bits;
}

// A thread's visitor: compares every hash of its part with the candidates.
// Publishing the count per kProgressKeys keys keeps the shared counter's
// cache line out of the hot loop.
inline constexpr uint64_t kProgressKeys = uint64_t{1} << 20;

struct CandidateMatcher {
  const LocateCandidate* candidates;
  int candidate_count;
  KeyFamily family;
  uint32_t slots[kThreadCount];         // h1 bits 0..27 of each candidate
  uint64_t fingerprints[kThreadCount];  // h2 >> 16 of each candidate
  std::vector<LocateMatch> matches;
  uint64_t unpublished;
  LocateProgress* progress;

  // A few compares per key beside a hash of 400 bytes: the slot test fails
  // for all but one key in 2^28, so the loop is the slot compares. Only a
  // match costs more: its key's position, found from its bits.
  int matching_candidate(const Hash128& hash, int from) const {
    const uint32_t slot = static_cast<uint32_t>(hash.h1 & kTableBitsOfH1);
    for (int c = from; c < candidate_count; ++c)
      if (slot == slots[c] && (hash.h2 >> kFingerprintShift) == fingerprints[c]) return c;
    return -1;
  }

  void record(const KeyBits& bits, const Hash128& hash, int first_match) {
    const uint64_t position = position_of_key(bits, family);
    for (int c = first_match; c >= 0; c = matching_candidate(hash, c + 1))
      if (position != candidates[c].position) matches.push_back({c, position, hash});  // not the candidate itself
  }

  void count_keys(size_t count) {
    unpublished += count;
    if (unpublished >= kProgressKeys) {
      publish_progress(*progress, unpublished);
      unpublished = 0;
    }
  }

  void key(const uint8_t* key, const Hash128& hash) {
    const int c = matching_candidate(hash, 0);
    if (c >= 0) record(key_bits_of(key, family.key_bytes, kNoFlip), hash, c);
    count_keys(1);
  }

  void children(const uint8_t* parent, const uint32_t* flip_bits, size_t count, const Hash128* hashes) {
    for (size_t i = 0; i < count; ++i) {
      const int c = matching_candidate(hashes[i], 0);
      if (c >= 0) record(key_bits_of(parent, family.key_bytes, static_cast<int>(flip_bits[i])), hashes[i], c);
    }
    count_keys(count);
  }
};

// Two candidates whose table bits agree find each other: the pair comes as
// a match of each. Keeps the match of the earlier candidate; `matches` are
// sorted by candidate.
inline void drop_mirrored_matches(std::vector<LocateMatch>& matches, const LocateCandidate* candidates) {
  const auto found = [&](int candidate, uint64_t position) {
    return std::any_of(matches.begin(), matches.end(),
                       [&](const LocateMatch& m) { return m.candidate == candidate && m.position == position; });
  };
  std::vector<LocateMatch> kept;
  for (const LocateMatch& m : matches) {
    bool mirrored = false;
    for (int c = 0; c < m.candidate && !mirrored; ++c)
      mirrored = candidates[c].position == m.position && found(c, candidates[m.candidate].position);
    if (!mirrored) kept.push_back(m);
  }
  matches = std::move(kept);
}

// "a 128-bit collision" or which of the bits the table does not compare differ.
inline std::string locate_verdict(const Hash128& a, const Hash128& b) {
  const int h1 = __builtin_popcountll(a.h1 ^ b.h1);
  const int h2 = __builtin_popcountll(a.h2 ^ b.h2);
  if (h1 == 0 && h2 == 0) return "a 128-bit collision";
  return "table bits only (h1 and h2 differ in " + std::to_string(h1) + " of h1's 36 other bits (28..63) and " +
         std::to_string(h2) + " of h2's 16 other bits (0..15))";
}

template <class Plan>
Hash128 hash_of_key(const KeyBits& bits) {
  uint8_t key[plan_key_buffer_bytes<Plan>()] = {};
  for (int i = 0; i < bits.count; ++i) flip_key_bit(key, bits.bits[i]);
  return Plan::hash(key, static_cast<uint64_t>(plan_family<Plan>().key_bytes));
}

inline std::string locate_key_line(uint64_t position, const KeyBits& key, const Hash128& hash) {
  return "  key " + std::to_string(position) + ": " + hash_line(hash.h1, hash.h2, "key-bits=" + key_bits_text(key));
}

template <class Plan>
int locate_collisions(const LocateRequest& r) {
  using ull = unsigned long long;
  if constexpr (requires { Plan::prepare(); }) Plan::prepare();
  output_lock_init();  // the searchers' walk prints through it (the window walk's counters never make it)
  const KeyFamily family = plan_family<Plan>();
  const uint64_t total = family_key_count(family);

  // Worker t's counter at position p is p + t.
  LocateCandidate candidates[kThreadCount];
  int count = 0;
  for (int t = kThreadCount - 1; t >= 0; --t) {
    const uint64_t position = r.counter - static_cast<uint64_t>(t);
    if (position < 1 || position > total) continue;
    candidates[count].position = position;
    candidates[count].key = key_at_position(position, family);
    candidates[count].hash = hash_of_key<Plan>(candidates[count].key);
    ++count;
  }
  const uint64_t first_candidate = candidates[0].position;
  const uint64_t last_candidate = candidates[count - 1].position;
  const bool clipped_first = first_candidate - 1 < r.keys_before;
  const bool clipped_last = total - last_candidate < r.keys_after;
  const uint64_t first = clipped_first ? 1 : first_candidate - r.keys_before;
  const uint64_t last = clipped_last ? total : last_candidate + r.keys_after;

  std::printf("%s, counter %llu: the finding worker t (0..7) hashed key %llu - t, one of keys %llu to %llu\n",
              r.searcher, static_cast<ull>(r.counter), static_cast<ull>(r.counter), static_cast<ull>(first_candidate),
              static_cast<ull>(last_candidate));
  for (int c = 0; c < count; ++c)
    std::printf("%s\n", locate_key_line(candidates[c].position, candidates[c].key, candidates[c].hash).c_str());
  std::string clipped;
  if (clipped_first && clipped_last) clipped = ", clipped at both ends of the enumeration";
  else if (clipped_first) clipped = ", clipped at the first key of the enumeration";
  else if (clipped_last) clipped = ", clipped at the last key of the enumeration";
  std::printf("window: keys %llu to %llu of %llu (%llu keys%s)\n", static_cast<ull>(first), static_cast<ull>(last),
              static_cast<ull>(total), static_cast<ull>(last - first + 1), clipped.c_str());
  std::fflush(stdout);

  LocateProgress progress;
  progress.start = std::chrono::steady_clock::now();
  progress.window_keys = last - first + 1;
  std::vector<CandidateMatcher> matchers(static_cast<size_t>(r.thread_count));
  for (CandidateMatcher& m : matchers) {
    m.candidates = candidates;
    m.candidate_count = count;
    m.family = family;
    for (int c = 0; c < count; ++c) {
      m.slots[c] = static_cast<uint32_t>(candidates[c].hash.h1 & kTableBitsOfH1);
      m.fingerprints[c] = candidates[c].hash.h2 >> kFingerprintShift;
    }
    m.unpublished = 0;
    m.progress = &progress;
  }
  if (!walk_window<Plan>(first, last, r.thread_count, matchers.data())) {
    std::fprintf(stderr, "collide_keys: could not start thread\n");
    return kExitFailure;
  }
  const double seconds = static_cast<double>(milliseconds_since(progress.start)) / 1000.0;
  std::fprintf(stderr, "collide_keys: walked %llu keys in %.1f s (%.0f keys/s) on %d threads\n",
               static_cast<ull>(last - first + 1), seconds,
               seconds > 0 ? static_cast<double>(last - first + 1) / seconds : 0.0, r.thread_count);

  std::vector<LocateMatch> matches;
  for (const CandidateMatcher& m : matchers) matches.insert(matches.end(), m.matches.begin(), m.matches.end());
  std::sort(matches.begin(), matches.end(), [](const LocateMatch& a, const LocateMatch& b) {
    return a.candidate != b.candidate ? a.candidate < b.candidate : a.position < b.position;
  });
  drop_mirrored_matches(matches, candidates);
  for (const LocateMatch& m : matches) {
    const LocateCandidate& c = candidates[m.candidate];
    std::printf("match: key %llu (worker %llu) and key %llu, %s\n", static_cast<ull>(c.position),
                static_cast<ull>(r.counter - c.position), static_cast<ull>(m.position),
                locate_verdict(c.hash, m.hash).c_str());
    std::printf("%s\n", locate_key_line(c.position, c.key, c.hash).c_str());
    std::printf("%s\n", locate_key_line(m.position, key_at_position(m.position, family), m.hash).c_str());
  }
  // An empty slot holds six zero bytes: a key with a zero fingerprint
  // collides with it, and no other key need be behind such a line.
  bool zero_fingerprint = false;
  for (int c = 0; c < count; ++c) {
    if ((candidates[c].hash.h2 >> kFingerprintShift) != 0) continue;
    zero_fingerprint = true;
    std::printf("zero fingerprint: key %llu (worker %llu) collides with any slot no key had reached yet\n",
                static_cast<ull>(candidates[c].position), static_cast<ull>(r.counter - candidates[c].position));
  }
  if (matches.empty()) {
    std::printf("nothing found: no key of keys %llu to %llu agrees with a candidate in the 76 table bits\n",
                static_cast<ull>(first), static_cast<ull>(last));
    if (!zero_fingerprint)
      std::printf("not found within the window: the worker that stored the earlier key may have drifted further "
                  "from the finder; collide_report --keys on the run's logs gives a window that covers it\n");
  } else {
    std::printf("found %llu key%s agreeing with a candidate in the 76 table bits\n",
                static_cast<ull>(matches.size()), matches.size() == 1 ? "" : "s");
    if (!r.hash128_hash.empty())
      std::printf("check a key with: hash128 %s --key-bits LIST\n", r.hash128_hash.c_str());
  }
  return output_status(matches.empty() && !zero_fingerprint ? kExitNotFound : kExitSuccess);
}
