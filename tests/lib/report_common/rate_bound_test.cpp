// The confidence limits and the bound on the rate, against limits found here
// by bisection on long double sums of the Poisson terms, closed forms where
// there are some, and a scan for the expectation that rules out twice the
// ideal rate.
#include "lib/report_common/rate_bound.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

#include "tests/lib/report_common/poisson_reference.h"

namespace {

TEST(ConfidenceLimits, ClosedForms) {
  // P(X <= 0 | U) = e^-U and P(X >= 1 | L) = 1 - e^-L.
  for (double c : {0.9, 0.99, 0.995, 1 - 1e-4}) {
    EXPECT_NEAR(poisson_upper_limit(0, c), -std::log(1 - c), 1e-12) << c;
    EXPECT_NEAR(poisson_lower_limit(1, c), -std::log(c), 1e-12 * -std::log(c)) << c;
    EXPECT_EQ(poisson_lower_limit(0, c), 0.0);
  }
  // P(X <= 1 | U) = e^-U (1 + U): the limit found makes it 1 - c.
  const double u = poisson_upper_limit(1, 0.99);
  EXPECT_NEAR(std::exp(-u) * (1 + u), 0.01, 1e-13);
  // The textbook 99 % upper limit for 10 events, chi^2(0.99, 22) / 2.
  EXPECT_NEAR(poisson_upper_limit(10, 0.99), 20.1447, 5e-4);
}

TEST(ConfidenceLimits, AgreeWithBisectionOnSums) {
  struct Case {
    uint64_t n;
    double confidence;
  } cases[] = {{1, 0.99},  {2, 0.995},  {3, 0.99},     {7, 0.99},   {8, 0.99},     {17, 1 - 1e-4},
               {60, 0.99}, {400, 0.995}, {5000, 0.99}, {40000, 1 - 1e-5}, {30000, 0.995}};
  for (const Case& c : cases) {
    const long double up = reference_upper_limit(c.n, c.confidence);
    const long double down = reference_lower_limit(c.n, c.confidence);
    EXPECT_NEAR(poisson_upper_limit(c.n, c.confidence) / static_cast<double>(up), 1.0, 1e-10) << c.n;
    EXPECT_NEAR(poisson_lower_limit(c.n, c.confidence) / static_cast<double>(down), 1.0, 1e-10) << c.n;
  }
}

TEST(RateBound, OfTheTableCount) {
  // No collision where K / 2^48 = 1/256 were expected: U = ln 100, and the 48
  // fingerprint bits behave like at least log2(K / U) ideal bits.
  const double expected = 1.0 / 256, keys = std::ldexp(1.0, 40);
  const RateBound none = rate_bound(0, expected, 48, 0.99, false);
  ASSERT_TRUE(none.known);
  EXPECT_FALSE(none.interval);
  EXPECT_NEAR(none.high_mean, std::log(100.0), 1e-12);
  EXPECT_NEAR(none.high_ratio, std::log(100.0) * 256, 1e-9);
  EXPECT_NEAR(none.fewest_bits, std::log2(keys / std::log(100.0)), 1e-12);
  EXPECT_EQ(none.most_bits, 48.0);
  // Far fewer than expected: the bound lies below the ideal rate, the bits stop at 48.
  const RateBound few = rate_bound(0, 100.0, 48, 0.99, false);
  EXPECT_LT(few.high_ratio, 1.0);
  EXPECT_EQ(few.fewest_bits, 48.0);
  // Nothing to compare with: no keys.
  EXPECT_FALSE(rate_bound(0, 0.0, 48, 0.99, false).known);
}

TEST(RateBound, IntervalOfAnExcess) {
  // 6,025 collisions where 1.58e-6 were expected: the central 99 % interval,
  // 0.5 % in each tail, and the bits it spans.
  const double expected = 1.58e-6;
  const RateBound r = rate_bound(6025, expected, 48, 0.99, true);
  ASSERT_TRUE(r.interval);
  const double low = static_cast<double>(reference_lower_limit(6025, 0.995));
  const double high = static_cast<double>(reference_upper_limit(6025, 0.995));
  EXPECT_NEAR(r.low_mean / low, 1.0, 1e-10);
  EXPECT_NEAR(r.high_mean / high, 1.0, 1e-10);
  EXPECT_NEAR(r.fewest_bits, 48 - std::log2(high / expected), 1e-9);
  EXPECT_NEAR(r.most_bits, 48 - std::log2(low / expected), 1e-9);
  EXPECT_LT(r.fewest_bits, r.most_bits);
}

TEST(RateBound, BonferroniShares) {
  EXPECT_DOUBLE_EQ(confidence_each(0.99, 1), 0.99);
  EXPECT_NEAR(confidence_each(0.99, 104), 1 - 0.01 / 104, 1e-15);
}

TEST(RateBound, ExpectationThatRulesOutTwiceIdeal) {
  // The count shown is lambda rounded down, so on [c, c + 1) the limit is
  // U(c) while twice lambda grows: no lambda of [c, c + 1) rules twice ideal
  // out when U(c) > 2 (c + 1); the first c where one does gives
  // max(c, U(c) / 2). Checked with the reference limits.
  for (double confidence : {0.99, 0.995, confidence_each(0.99, 104)}) {
    const double got = expectation_to_rule_out(kRuledOutFactor, confidence);
    const auto shown = static_cast<uint64_t>(got);
    for (uint64_t c = 0; c < shown; ++c)
      EXPECT_GT(reference_upper_limit(c, confidence), kRuledOutFactor * static_cast<long double>(c + 1)) << c;
    const double limit = static_cast<double>(reference_upper_limit(shown, confidence));
    EXPECT_NEAR(got, std::max(static_cast<double>(shown), limit / kRuledOutFactor), 1e-9 * got) << confidence;
  }
  // One count more than an ideal run's, and the same expectation would not do.
  const double at99 = expectation_to_rule_out(kRuledOutFactor, 0.99);
  EXPECT_GT(poisson_upper_limit(static_cast<uint64_t>(at99) + 1, 0.99), kRuledOutFactor * at99);
}

}  // namespace
