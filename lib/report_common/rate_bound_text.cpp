/*
 * Words a RateBound for the reports: ratios to three significant digits, bits to two decimals,
 * with its interval flag choosing between a one-sided and a two-sided sentence.
 */
#include "lib/report_common/rate_bound_text.h"

#include <cmath>
#include <cstdio>

#include "lib/report_common/format.h"

std::string confidence_text(double confidence) { return format_number(100.0 * confidence, 6) + " %"; }

std::string ratio_text(double ratio) { return format_number(ratio, 3); }

std::string bits_text(double bits) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", bits);
  return buffer;
}

std::string rate_bound_text(const RateBound& bound, const std::string& bits_name, int bits) {
  const std::string of = " ideal bits (of " + std::to_string(bits) + ")";
  if (!bound.interval)
    return "at most " + ratio_text(bound.high_ratio) + " times the ideal rate: " + bits_name +
           " behave like at least " + bits_text(bound.fewest_bits) + of;
  // The ends cross over: the low ratio belongs to most_bits and the high one to fewest_bits.
  // Ratios 2 and 4 of 48 bits read as 46.00 to 47.00 bits.
  return ratio_text(bound.low_ratio) + " to " + ratio_text(bound.high_ratio) + " times the ideal rate: " + bits_name +
         " behave like " + bits_text(bound.fewest_bits) + " to " + bits_text(bound.most_bits) + of;
}

std::string too_small_text(const RateBound& bound) {
  return "this run is too small to rule out rates below " + ratio_text(bound.high_ratio) + " times ideal";
}
