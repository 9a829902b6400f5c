// The tail and quantile functions against sums done here in long double,
// term by term, with factorials built from their factors.
#include "lib/report_common/poisson.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

#include "lib/report_common/format.h"
#include "tests/lib/report_common/poisson_reference.h"

namespace {

TEST(PoissonTail, ClosedForms) {
  struct Case {
    uint64_t k;
    double lambda;
    double tail;
  } cases[] = {
      {0, 2.5, 1.0},
      {0, 0.0, 1.0},
      {1, 0.5, -std::expm1(-0.5)},
      {3, 1.0, 1 - std::exp(-1.0) * (1 + 1 + 0.5)},
      {2, 10.0, 1 - std::exp(-10.0) * 11},
      {1, 1e-12, -std::expm1(-1e-12)},  // a tiny chance that 1 - e^-x would lose
  };
  for (const Case& c : cases)
    EXPECT_NEAR(std::exp(log_poisson_upper_tail(c.k, c.lambda)) / c.tail, 1.0, 1e-12) << c.k << " " << c.lambda;
}

TEST(PoissonTail, AgreesWithTermByTermSums) {
  struct Case {
    uint64_t k;
    double lambda;
  } cases[] = {{5, std::ldexp(1.0, -20)}, {20, 7.0},   {12, 11.5},  {10, 9.0},  {11, 10.0},
               {1000, 1000.0},            {900, 1000}, {1100, 1000}, {200, 1e-3}, {40, 60.0}};
  for (const Case& c : cases) {
    const double want = static_cast<double>(static_cast<double>(c.k) < c.lambda
                                                ? std::log1p(-cdf_by_sum(c.k - 1, c.lambda))
                                                : log_tail_by_sum(c.k, c.lambda));
    EXPECT_NEAR(log_poisson_upper_tail(c.k, c.lambda), want, 1e-9 * std::fabs(want) + 1e-11)
        << c.k << " " << c.lambda;
  }
}

TEST(PoissonTail, MillionsOfCollisionsStayFinite) {
  // Far below the smallest double: a hash that collides a million times
  // where an ideal one expects one.
  const uint64_t k = 1000000;
  const double got = log_poisson_upper_tail(k, 1.0);
  const long double want = log_tail_by_sum(k, 1.0L);
  ASSERT_TRUE(std::isfinite(got));
  EXPECT_NEAR(got / static_cast<double>(want), 1.0, 1e-12);
  // Printed from its log: mantissa and the exponent of ten.
  const long double log10_p = want / std::log(10.0L);
  const std::string text = format_probability(got);
  std::string exponent = "e";
  exponent += std::to_string(static_cast<long long>(std::floor(log10_p)));
  EXPECT_EQ(text.substr(text.find('e')), exponent);
}

TEST(PoissonTail, NoChanceWithoutKeys) {
  EXPECT_EQ(log_poisson_upper_tail(1, 0.0), -INFINITY);
  EXPECT_EQ(format_probability(log_poisson_upper_tail(1, 0.0)), "0");
}

TEST(PoissonQuantile, AgreesWithCumulativeSums) {
  for (double lambda : {1e-4, 0.5, 1.0, 10.0, 300.0}) {
    for (double p : {0.0005, 0.9995}) {
      uint64_t want = 0;
      while (cdf_by_sum(want, lambda) < p) ++want;
      EXPECT_EQ(poisson_quantile(p, lambda), want) << p << " " << lambda;
    }
  }
  // By hand for lambda = 1: P(X <= 5) = 0.99941, P(X <= 6) = 0.99992.
  EXPECT_EQ(poisson_quantile(0.9995, 1.0), 6u);
  EXPECT_EQ(poisson_quantile(0.0005, 1.0), 0u);
}

TEST(Format, ProbabilitiesAndCounts) {
  struct Case {
    double log_p;
    const char* text;
  } cases[] = {{0.0, "1"},          {std::log(0.0803013970713942), "0.0803"}, {std::log(2.43e-12), "2.43e-12"},
               {std::log(9.996e-8), "1.00e-7"}, {-3000.0 * std::log(10.0) + std::log(4.5), "4.50e-3000"}};
  for (const Case& c : cases) EXPECT_EQ(format_probability(c.log_p), c.text) << c.log_p;
  EXPECT_EQ(group_digits(0), "0");
  EXPECT_EQ(group_digits(999), "999");
  EXPECT_EQ(group_digits(1000), "1,000");
  EXPECT_EQ(group_digits(2791840427095840ull), "2,791,840,427,095,840");
}

}  // namespace
