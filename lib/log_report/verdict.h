// What a search says about the hash, against an ideal 128-bit function.
//
// Model: every hashed key is compared with one stored 48-bit fingerprint (an
// empty slot holds zeros and matches with the same chance), so for an ideal
// hash the collisions form a Poisson process of rate 2^-48 per hashed key.
#pragma once

#include <cstdint>
#include <string_view>

#include "lib/log_report/merged_search.h"
#include "lib/log_report/run_speed.h"
#include "lib/report_common/rate_bound.h"
#include "lib/search/search.h"

inline constexpr int kFingerprintBits = kFingerprintBytes * 8;
// The verdict's threshold on the chance of the final count.
inline constexpr double kSignificance = 1e-6;

struct Judgement {
  uint64_t keys_hashed = 0;    // each key up to each log's furthest point, once
  uint64_t proven_hashed = 0;  // keys that the workers' own progress lines prove hashed
  uint64_t collisions = 0;
  double expected = 0.0;    // lambda = keys_hashed / 2^48
  double log_chance = 0.0;  // ln P(X >= collisions)
  bool excess = false;      // log_chance below ln(kSignificance)
  // With an excess: the collision from which the count stays significant,
  // 1-based in the order of the summary's collisions (key order), and its
  // point among the keys hashed.
  uint64_t onset_collision = 0;
  uint64_t onset_point = 0;
  // What the run rules out: the upper bound on the rate at kBoundConfidence,
  // or, with an excess, the interval at kBoundConfidence.
  RateBound bound;
  // Like an ideal hash, but the bound does not rule out kRuledOutFactor
  // times the ideal rate: the run is too small to tell.
  bool too_small = false;
  // The keys at which an ideal hash's run rules out kRuledOutFactor times the
  // ideal rate at kBoundConfidence (expectation_to_rule_out * 2^48).
  uint64_t keys_needed = 0;
  // How fast the run went, for the time to keys_needed: the caller's, from
  // the times (log_run_speed); none unless given.
  RunSpeed speed;
};

enum class Outcome { like_ideal, excess, no_verdict };

// What a verdict's text begins with, in collide_report's report and in
// collide_pairs' alike, so that the outcome can be read back from the text.
inline constexpr std::string_view kLikeIdealVerdict = "like an ideal hash";
inline constexpr std::string_view kExcessVerdict = "FAIL";
Outcome outcome_of_verdict_text(std::string_view text);

double expected_collisions(uint64_t keys_hashed);
// expected_collisions' inverse, rounded up, at most 2^64 - 1.
uint64_t keys_for_expected(double expected);

// No verdict when a searcher could not allocate its table or start its
// workers (the counts then say nothing about the hash) or no key is hashed.
Outcome outcome_of(const SearchSummary& summary, const Judgement& judgement);

Judgement judge_search(const SearchSummary& summary);

// The exit status of the verdict (lib/cli/exit_status.h).
int verdict_exit_status(Outcome outcome);
// Its name for other programs: "like-ideal", "excess", "no-verdict" (the
// status page's data-outcome, the JSON's outcome).
const char* outcome_name(Outcome outcome);
