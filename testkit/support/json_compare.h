// Whether two JSON texts of one report agree, for the tests that compare the
// Windows build's report with the Linux build's: strings and everything
// outside numbers must be equal byte for byte, and numbers equal within a
// tolerance. Each build writes a double with the fewest digits that read back
// as the same value, and the two C libraries' exp, log and lgamma differ in
// their last places, which shows in those digits and grows in a sum of many
// terms.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

// Relative to the larger number, or to 1 below 1: far above the libraries'
// rounding, far below the three significant digits a report prints.
inline constexpr double kRoundingTolerance = 1e-9;

namespace json_compare_detail {

inline bool starts_number(char c) { return c == '-' || (c >= '0' && c <= '9'); }

inline bool in_number(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

inline size_t number_end(std::string_view text, size_t at) {
  while (at < text.size() && in_number(text[at])) ++at;
  return at;
}

inline std::string context(std::string_view text, size_t at) {
  const size_t from = at < 40 ? 0 : at - 40;
  return std::string(text.substr(from, 80));
}

}  // namespace json_compare_detail

// "" when `a` and `b` agree so, else where they first differ.
inline std::string json_difference(std::string_view a, std::string_view b, double tolerance) {
  using namespace json_compare_detail;
  size_t i = 0, j = 0;
  bool in_string = false;
  while (i < a.size() && j < b.size()) {
    if (!in_string && starts_number(a[i]) && starts_number(b[j])) {
      const size_t i_end = number_end(a, i), j_end = number_end(b, j);
      const std::string x(a.substr(i, i_end - i)), y(b.substr(j, j_end - j));
      const double u = std::strtod(x.c_str(), nullptr), v = std::strtod(y.c_str(), nullptr);
      if (x != y && !(std::fabs(u - v) <= tolerance * std::max({1.0, std::fabs(u), std::fabs(v)})))
        return "the numbers " + x + " and " + y + " differ: ..." + context(a, i) + "...";
      i = i_end;
      j = j_end;
      continue;
    }
    if (a[i] != b[j]) return "they differ at byte " + std::to_string(i) + ": ..." + context(a, i) + "... against ..." + context(b, j) + "...";
    if (in_string && a[i] == '\\' && i + 1 < a.size() && j + 1 < b.size()) {
      if (a[i + 1] != b[j + 1]) return "they differ at byte " + std::to_string(i + 1) + ": ..." + context(a, i) + "...";
      i += 2;
      j += 2;
      continue;
    }
    if (a[i] == '"') in_string = !in_string;
    ++i;
    ++j;
  }
  if (i != a.size() || j != b.size()) return "one ends before the other: ..." + context(a, i) + "...";
  return "";
}
