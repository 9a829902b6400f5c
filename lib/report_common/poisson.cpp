#include "lib/report_common/poisson.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kRelativeEpsilon = 1e-17;
constexpr double kTiny = 1e-300;

// P(X >= k) = P(k, lambda), the regularised lower incomplete gamma function.
// Below k + 1 its series converges (each term is lambda / (k + n) times the
// last) and keeps full relative precision however small the result; above it
// the continued fraction for the complement converges fast and the result is
// not small, so 1 - Q loses nothing that matters.
double log_series_lower(double a, double x) {
  double term = 1.0;
  double sum = 1.0;
  for (double n = 1.0;; n += 1.0) {
    term *= x / (a + n);
    sum += term;
    if (term < sum * kRelativeEpsilon) break;
  }
  return -x + a * std::log(x) - std::lgamma(a + 1.0) + std::log(sum);
}

// log Q(a, x) by the modified Lentz evaluation of the continued fraction.
double log_continued_fraction_upper(double a, double x) {
  double b = x + 1.0 - a;
  double c = 1.0 / kTiny;
  double d = 1.0 / b;
  double h = d;
  for (double i = 1.0; i < 1e7; i += 1.0) {
    const double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = b + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1.0 / d;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1.0) < kRelativeEpsilon * 10) break;
  }
  return -x + a * std::log(x) - std::lgamma(a) + std::log(h);
}

}  // namespace

double log_poisson_upper_tail(uint64_t k, double lambda) {
  if (k == 0) return 0.0;
  if (!(lambda > 0.0)) return -std::numeric_limits<double>::infinity();
  const double a = static_cast<double>(k);
  if (lambda < a + 1.0) return log_series_lower(a, lambda);
  const double log_q = log_continued_fraction_upper(a, lambda);
  return std::log(-std::expm1(log_q));
}

// P(X <= k) = Q(k + 1, lambda): small only above k + 2, where the continued
// fraction gives it directly; below, it is 1 - P(X >= k + 1) with nothing lost.
double log_poisson_lower_tail(uint64_t k, double lambda) {
  if (!(lambda > 0.0)) return 0.0;
  const double a = static_cast<double>(k) + 1.0;
  if (lambda > a + 1.0) return log_continued_fraction_upper(a, lambda);
  return std::log(-std::expm1(log_poisson_upper_tail(k + 1, lambda)));
}

uint64_t poisson_quantile(double p, double lambda) {
  // P(X <= q) >= p  <=>  P(X >= q + 1) <= 1 - p; the tail falls as q grows,
  // so a binary search over q finds the smallest such q.
  const double log_limit = std::log1p(-p);
  auto enough = [&](uint64_t q) { return log_poisson_upper_tail(q + 1, lambda) <= log_limit; };
  uint64_t high = static_cast<uint64_t>(lambda + 20.0 * std::sqrt(lambda) + 20.0);
  while (!enough(high)) high *= 2;
  uint64_t low = 0;
  if (enough(low)) return 0;
  while (high - low > 1) {
    const uint64_t mid = low + (high - low) / 2;
    if (enough(mid)) high = mid;
    else low = mid;
  }
  return high;
}
