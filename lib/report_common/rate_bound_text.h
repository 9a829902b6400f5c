// The bound on a hash's rate as the reports word it.
#pragma once

#include <string>

#include "lib/report_common/rate_bound.h"

// "99 %".
std::string confidence_text(double confidence);
// A multiple of the ideal rate, three significant digits: "1.04", "4.6e+04".
std::string ratio_text(double ratio);
// Ideal bits, two decimals: "27.83".
std::string bits_text(double bits);

// "at most 1.18e+06 times the ideal rate: BITS behave like at least 27.83
// ideal bits (of 48)"; for an interval "1.2e+09 to 1.4e+09 times the ideal
// rate: BITS behave like 16.95 to 17.10 ideal bits (of 48)". `bits_name` is
// the bits compared ("the fingerprint bits"), `bits` how many they are.
std::string rate_bound_text(const RateBound& bound, const std::string& bits_name, int bits);

// "this run is too small to rule out rates below 12.3 times ideal".
std::string too_small_text(const RateBound& bound);
