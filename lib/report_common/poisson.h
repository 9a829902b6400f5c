// Poisson tail probabilities and quantiles, computed in log space so that
// counts in the millions and chances far below the smallest double work.
#pragma once

#include <cstdint>

// Natural log of P(X >= k) for X ~ Poisson(lambda). Returns 0 for k = 0 and
// -infinity for k > 0 when lambda is 0.
double log_poisson_upper_tail(uint64_t k, double lambda);

// Natural log of P(X <= k) for X ~ Poisson(lambda), as precise far below
// the mean as the upper tail is far above it.
double log_poisson_lower_tail(uint64_t k, double lambda);

// The smallest q with P(X <= q) >= p, for p in (0, 1).
uint64_t poisson_quantile(double p, double lambda);
