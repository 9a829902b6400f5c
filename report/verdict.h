// What a log says about the hash, against an ideal 128-bit function.
//
// Model: every hashed key is compared with one stored 48-bit fingerprint (an
// empty slot holds zeros and matches with the same chance), so for an ideal
// hash the collisions form a Poisson process of rate 2^-48 per hashed key.
#pragma once

#include <cstdint>

#include "report/searcher_log.h"

inline constexpr int kFingerprintBits = 48;
// The verdict's threshold on the chance of the final count.
inline constexpr double kSignificance = 1e-6;

struct Judgement {
  uint64_t furthest_point = 0;  // counted as the keys hashed (each key up to it, once)
  uint64_t proven_hashed = 0;   // keys that the workers' own progress lines prove hashed
  uint64_t collisions = 0;
  double expected = 0.0;        // lambda = furthest_point / 2^48
  double log_chance = 0.0;      // ln P(X >= collisions)
  bool excess = false;          // log_chance below ln(kSignificance)
  // With an excess: the collision from which the count stays significant.
  uint64_t onset_collision = 0;  // 1-based, in order of enumeration point
  uint64_t onset_point = 0;
  bool numbering_broken = false;  // the collision numbers are not 1..collisions
};

enum class Outcome { like_ideal, excess, no_verdict };

double expected_collisions(uint64_t keys_hashed);

// No verdict when the searcher could not allocate its table (the counts then
// say nothing about the hash) or the log shows no key hashed.
Outcome outcome_of(const LogState& state, const Judgement& judgement);

// Sorts state.collision_points and collision_numbers in place.
Judgement judge_log(LogState& state);
