#include "lib/report_common/rate_bound.h"

#include <algorithm>
#include <cmath>

#include "lib/report_common/poisson.h"

namespace {

// Bisection to the last bits of a double: the tails are smooth and
// monotone in the mean, so this cannot miss.
constexpr int kBisectionSteps = 200;

// The mean in [low, high] at which `above(mean)` turns true, `above`
// false at low and true at high.
template <typename Above>
double bisect(double low, double high, Above above) {
  for (int i = 0; i < kBisectionSteps; ++i) {
    const double mid = low + (high - low) / 2;
    if (mid <= low || mid >= high) break;
    if (above(mid)) high = mid;
    else low = mid;
  }
  return high;
}

// No fewer than none: a limit on the mean above the comparisons made.
double bits_of(int bits, double ratio) {
  return std::clamp(static_cast<double>(bits) - std::log2(ratio), 0.0, static_cast<double>(bits));
}

}  // namespace

double poisson_upper_limit(uint64_t observed, double confidence) {
  const double log_tail = std::log1p(-confidence);
  if (observed == 0) return -log_tail;
  // P(X <= n | mu) falls as mu grows: from about one half at mu = n.
  const double n = static_cast<double>(observed);
  auto below = [&](double mu) { return log_poisson_lower_tail(observed, mu) <= log_tail; };
  double high = n + 1.0;
  for (double step = std::sqrt(n) + 1.0; !below(high); step *= 2) high = n + step;
  return bisect(n, high, below);
}

double poisson_lower_limit(uint64_t observed, double confidence) {
  if (observed == 0) return 0.0;
  const double log_tail = std::log1p(-confidence);
  // P(X >= n | mu) grows with mu: above one half at mu = n.
  const double n = static_cast<double>(observed);
  auto reaches = [&](double mu) { return log_poisson_upper_tail(observed, mu) > log_tail; };
  double low = n / 2;
  while (reaches(low)) low /= 2;
  return bisect(low, n, reaches);
}

RateBound rate_bound(uint64_t observed, double expected, int bits, double confidence, bool interval) {
  RateBound r;
  r.confidence = confidence;
  r.interval = interval;
  if (!(expected > 0.0)) return r;
  r.known = true;
  const double each = interval ? 1.0 - (1.0 - confidence) / 2 : confidence;
  r.high_mean = poisson_upper_limit(observed, each);
  r.low_mean = interval ? poisson_lower_limit(observed, each) : 0.0;
  r.high_ratio = r.high_mean / expected;
  r.low_ratio = r.low_mean / expected;
  r.fewest_bits = bits_of(bits, r.high_ratio);
  r.most_bits = interval && r.low_mean > 0 ? bits_of(bits, r.low_ratio) : static_cast<double>(bits);
  return r;
}

double confidence_each(double confidence, uint64_t points) {
  return 1.0 - (1.0 - confidence) / static_cast<double>(std::max<uint64_t>(points, 1));
}

double expectation_to_rule_out(double factor, double confidence) {
  // Within [c, c + 1) the count shown is c and the limit U(c) fixed, while
  // factor * lambda grows: the first c whose U(c) / factor falls short of
  // c + 1 gives the answer. U(c) / c tends to 1, so one comes for factor > 1.
  for (uint64_t c = 0;; ++c) {
    const double needed = poisson_upper_limit(c, confidence) / factor;
    if (needed < static_cast<double>(c + 1)) return std::max(static_cast<double>(c), needed);
  }
}
