// Poisson tails and confidence limits computed the slow way, in long double,
// term by term with factorials built from their factors, and limits by
// bisection on those sums: the reference the reports' own functions are
// checked against.
#pragma once

#include <cmath>
#include <cstdint>

// ln(k!) as a plain sum of logs.
inline long double log_factorial(uint64_t k) {
  long double sum = 0;
  for (uint64_t i = 2; i <= k; ++i) sum += std::log(static_cast<long double>(i));
  return sum;
}

// ln P(X >= k) by summing the probabilities of k, k + 1, ... relative to
// the first term, until they no longer matter.
inline long double log_tail_by_sum(uint64_t k, long double lambda) {
  const long double log_first = -lambda + k * std::log(lambda) - log_factorial(k);
  long double term = 1, sum = 1;
  for (uint64_t j = k + 1; term > 1e-22L * sum; ++j) {
    term *= lambda / j;
    sum += term;
  }
  return log_first + std::log(sum);
}

// P(X <= q) by summing from zero.
inline long double cdf_by_sum(uint64_t q, long double lambda) {
  long double term = std::exp(-lambda), sum = term;
  for (uint64_t j = 1; j <= q; ++j) {
    term *= lambda / j;
    sum += term;
  }
  return sum;
}

// ln P(X <= q), summed down from the term of q relative to it, so that no
// term underflows however large q and lambda are.
inline long double log_cdf_by_sum(uint64_t q, long double lambda) {
  const long double log_last = -lambda + q * std::log(lambda) - log_factorial(q);
  long double term = 1, sum = 1;
  for (uint64_t j = q; j >= 1 && term > 1e-22L * sum; --j) {
    term *= j / lambda;
    sum += term;
  }
  return log_last + std::log(sum);
}

// The mean at which `above` turns true, by halving [low, high] a fixed
// number of times.
template <typename Above>
long double reference_bisect(long double low, long double high, Above above) {
  for (int i = 0; i < 120; ++i) {
    const long double mid = (low + high) / 2;
    if (above(mid)) high = mid;
    else low = mid;
  }
  return high;
}

// U with P(X <= n | U) = 1 - confidence.
inline long double reference_upper_limit(uint64_t n, long double confidence) {
  const long double log_tail = std::log(1 - confidence);
  long double high = n + 10;
  while (log_cdf_by_sum(n, high) > log_tail) high *= 2;
  return reference_bisect(0, high, [&](long double mu) { return log_cdf_by_sum(n, mu) <= log_tail; });
}

// L with P(X >= n | L) = 1 - confidence, n >= 1.
inline long double reference_lower_limit(uint64_t n, long double confidence) {
  const long double tail = 1 - confidence;
  return reference_bisect(0, n, [&](long double mu) { return -std::expm1(log_cdf_by_sum(n - 1, mu)) >= tail; });
}
