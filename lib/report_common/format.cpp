/*
 * Turns counts, probabilities and durations into short text for people to read. Each function
 * stands alone or builds on another here: count_of uses group_digits, and format_probability uses
 * format_number for values that need no exponent.
 */
#include "lib/report_common/format.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

std::string group_digits(uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: in 1234567, before the 2 (six
    // left) and the 5 (three left).
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string count_of(uint64_t count, std::string_view singular, std::string_view plural) {
  return group_digits(count) + " " + std::string(count == 1 ? singular : plural);
}

std::string format_number(double value, int digits) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
  return buffer;
}

std::string format_probability(double log_p) {
  if (log_p >= 0.0) return "1";
  if (std::isinf(log_p)) return "0";
  const double log10_p = log_p / std::log(10.0);
  if (log10_p >= -3.0) return format_number(std::exp(log_p), 3);
  // Mantissa and exponent from the log, so that no value underflows.
  double exponent = std::floor(log10_p);
  // For log_p = -30, log10_p is about -13.03, so the exponent is -14 and the mantissa 10^0.97,
  // giving "9.36e-14".
  double mantissa = std::pow(10.0, log10_p - exponent);
  if (mantissa >= 9.995) {  // would print as "10.00"
    mantissa /= 10.0;
    exponent += 1.0;
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2fe%.0f", mantissa, exponent);
  return buffer;
}

std::string format_power_of_two(uint64_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "2^%.2f", std::log2(static_cast<double>(value)));
  return buffer;
}

namespace {

constexpr long long kSecondsPerDay = 86400;
// Far beyond any run, and within what llround can give.
constexpr double kLongestDuration = 1e15;

}  // namespace

std::string format_duration(double seconds) {
  const long long s = std::llround(std::clamp(seconds, 0.0, kLongestDuration));
  char buffer[64];
  // The unit is chosen after rounding, so 59.6 becomes 60 and prints "1 min". Minutes alone round
  // to the nearest, 90 s giving "2 min"; longer forms cut the rest off, 7199 s giving "1 h 59
  // min".
  if (s < 60) std::snprintf(buffer, sizeof buffer, "%lld s", s);
  else if (s < 3600) std::snprintf(buffer, sizeof buffer, "%lld min", (s + 30) / 60);
  else if (s < 2 * kSecondsPerDay) std::snprintf(buffer, sizeof buffer, "%lld h %02lld min", s / 3600, s % 3600 / 60);
  else std::snprintf(buffer, sizeof buffer, "%lld d %lld h", s / kSecondsPerDay, s % kSecondsPerDay / 3600);
  return buffer;
}

