// What a merge of sampled records says about the hash, against an ideal
// 128-bit function: the records sampled (a key is kept with chance 2^-D),
// the pairs of M records whose h2 agrees in its top b bits (M (M - 1) / 2 of
// them, each agreeing with chance 2^-b), and the pairs equal in all 128 bits
// (of which D are zero in every record).
// Thresholds as collide_report's (lib/log_report/verdict.h).
#pragma once

#include <cstdint>

#include "lib/log_report/verdict.h"
#include "lib/pairs_merge/pairs_set.h"

struct PairsJudgement {
  uint64_t keys_covered = 0;
  uint64_t covered_records = 0;
  double expected_records = 0.0;  // keys_covered / 2^D
  double log_count_chance = 0.0;  // two-sided: ln of twice the smaller tail, at most 0
  bool count_off = false;
  uint64_t merged = 0;  // M
  double curve_expected[kCurvePoints] = {};
  double log_curve_chance[kCurvePoints] = {};  // ln P(X >= observed)
  int worst_bits = 0;                          // the b of the smallest curve chance
  bool curve_excess = false;
  double full_expected = 0.0;  // M (M - 1) / 2^(129 - D): the sampled bits are all zero
  double log_full_chance = 0.0;
  bool full_excess = false;
};

enum class PairsOutcome { like_ideal, excess, no_verdict };

// M (M - 1) / 2^(b + 1).
double expected_agreements(uint64_t merged, int bits);

PairsJudgement judge_pairs(const PairsResult& result);
// Far from an ideal hash on any test, even by records beyond the marks (the
// pairs among them are there); else no verdict while the marks prove no
// key hashed: the records' count, and so the sample, would rest on nothing.
PairsOutcome pairs_outcome(const PairsJudgement& judgement);
