// What a merge of sampled records says about the hash, against an ideal
// 128-bit function: the records sampled (a key is kept with chance 2^-D),
// the pairs of M records that agree in b bits of a curve (M (M - 1) / 2 of
// them, each agreeing with chance 2^-b; pairs_curves.h), and the pairs equal
// in all 128 bits (of which D are zero in every record).
//
// Every point of every curve and the full equality is a test, and so is the
// records' count: the verdict takes all of them, each at collide_report's
// threshold shared among them (Bonferroni), so that an ideal hash fails with
// a chance below kSignificance however many there are. Each point's bound on
// its rate is at kBoundConfidence shared among the points, so that every
// bound holds at once, and the headline, chosen among them, holds with it.
#pragma once

#include <cstdint>

#include "lib/log_report/run_speed.h"
#include "lib/log_report/verdict.h"
#include "lib/pairs_merge/pairs_set.h"
#include "lib/report_common/rate_bound.h"

// One count against its ideal expectation.
struct PairsPoint {
  uint64_t observed = 0;
  double expected = 0.0;
  double log_chance = 0.0;  // ln P(X >= observed)
  bool excess = false;      // below the threshold of each test
  RateBound bound;          // an interval for an excess
};

// A point by its curve and b, or the full equality.
struct PointRef {
  bool full = false;
  Curve curve = Curve::h2_top;
  int bits = kCurveFirstBits;
};

struct PairsJudgement {
  uint64_t keys_covered = 0;
  uint64_t covered_records = 0;
  double expected_records = 0.0;  // keys_covered / 2^D
  double log_count_chance = 0.0;  // two-sided: ln of twice the smaller tail, at most 0
  bool count_off = false;
  uint64_t merged = 0;  // M
  // By curve_index and b - kCurveFirstBits, up to each curve's last b.
  PairsPoint curve[kCurveCount][kCurvePoints];
  PairsPoint full;  // M (M - 1) / 2^(129 - D): the sampled bits are all zero
  // The correction for choosing: the points (every curve's and the full
  // equality), the tests (they and the records' count), and what each gets.
  int points = 0;
  int tests = 0;
  double threshold_each = 0.0;   // kSignificance / tests
  double confidence_each = 0.0;  // 1 - (1 - kBoundConfidence) / points
  PointRef worst;                // the least likely point
  bool curve_excess = false;
  // The headline: the point whose bound shows the most ideal bits, and the
  // one whose bound is the tightest multiple of the ideal rate.
  PointRef deepest, tightest;
  // Like an ideal hash, but no point rules out kRuledOutFactor times the
  // ideal rate: too small to tell.
  bool too_small = false;
  // The keys whose sample rules out kRuledOutFactor times the ideal rate at
  // the first b (where the most pairs are), each point at confidence_each:
  // the records M that make M (M - 1) / 2^(b + 1) that expectation, 2^D keys each.
  uint64_t keys_needed = 0;
  RunSpeed speed;  // the caller's, from the record files' times; none unless given
};

// collide_report's outcomes, with their names and exit statuses (verdict.h).
using PairsOutcome = Outcome;

// M (M - 1) / 2^(b + 1).
double expected_agreements(uint64_t merged, int bits);

PairsJudgement judge_pairs(const PairsResult& result);
// Far from an ideal hash on any test, even by records beyond the marks (the
// pairs among them are there); else no verdict while the marks prove no
// key hashed: the records' count, and so the sample, would rest on nothing.
PairsOutcome pairs_outcome(const PairsJudgement& judgement);

const PairsPoint& point_of(const PairsJudgement& judgement, const PointRef& ref);
// The ideal bits a point compares: b, or 128 - D for the full equality.
int point_bits(const PointRef& ref, int sample_bits);
