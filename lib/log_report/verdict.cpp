#include "lib/log_report/verdict.h"

#include <cmath>

#include "lib/cli/exit_status.h"
#include "lib/report_common/poisson.h"

double expected_collisions(uint64_t keys_hashed) {
  return std::ldexp(static_cast<double>(keys_hashed), -kFingerprintBits);
}

Outcome outcome_of_verdict_text(std::string_view text) {
  if (text.starts_with(kLikeIdealVerdict)) return Outcome::like_ideal;
  if (text.starts_with(kExcessVerdict)) return Outcome::excess;
  return Outcome::no_verdict;
}

uint64_t keys_for_expected(double expected) {
  const double keys = std::ceil(std::ldexp(expected, kFingerprintBits));
  return keys >= 0x1p64 ? ~uint64_t{0} : static_cast<uint64_t>(keys);
}

Outcome outcome_of(const SearchSummary& summary, const Judgement& judgement) {
  if (!summary.failed_logs.empty() || judgement.keys_hashed == 0) return Outcome::no_verdict;
  return judgement.excess ? Outcome::excess : Outcome::like_ideal;
}

Judgement judge_search(const SearchSummary& summary) {
  Judgement j;
  j.keys_hashed = summary.keys_hashed;
  j.proven_hashed = summary.proven_hashed;
  const std::vector<SearchCollision>& collisions = summary.collisions;
  j.collisions = collisions.size();
  j.expected = expected_collisions(j.keys_hashed);
  j.log_chance = log_poisson_upper_tail(j.collisions, j.expected);
  const double log_threshold = std::log(kSignificance);
  j.excess = j.log_chance < log_threshold;
  j.bound = rate_bound(j.collisions, j.expected, kFingerprintBits, kBoundConfidence, j.excess);
  j.too_small = outcome_of(summary, j) == Outcome::like_ideal && j.bound.high_ratio >= kRuledOutFactor;
  j.keys_needed = keys_for_expected(expectation_to_rule_out(kRuledOutFactor, kBoundConfidence));
  if (!j.excess) return j;
  // The verdict rests on the final count alone; scanning every collision for
  // a small chance would raise false alarms. The scan only locates where the
  // excess began: the earliest collision from which the count never again
  // falls back to a chance at or above the threshold. Between the i-th and
  // the next collision the count stays i while the expectation grows, so the
  // least significant moment of that stretch is just before the next one.
  uint64_t onset = j.collisions;
  for (uint64_t i = j.collisions; i >= 1; --i) {
    const uint64_t end = i < j.collisions ? collisions[i].point : j.keys_hashed;
    if (log_poisson_upper_tail(i, expected_collisions(end)) >= log_threshold) break;
    onset = i;
  }
  j.onset_collision = onset;
  j.onset_point = collisions[onset - 1].point;
  return j;
}

int verdict_exit_status(Outcome outcome) {
  switch (outcome) {
    case Outcome::like_ideal: return kExitSuccess;
    case Outcome::excess: return kExitFarFromIdeal;
    case Outcome::no_verdict: break;
  }
  return kExitFailure;
}

const char* outcome_name(Outcome outcome) {
  switch (outcome) {
    case Outcome::like_ideal: return "like-ideal";
    case Outcome::excess: return "excess";
    case Outcome::no_verdict: break;
  }
  return "no-verdict";
}
