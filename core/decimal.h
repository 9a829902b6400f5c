// Whole decimal numbers as the programs' command lines take them.
#pragma once

#include <cstdint>
#include <string_view>

// Digits only (no sign, no blank), at most 2^64 - 1; leading zeros are read
// ("007" is 7). False when empty, not decimal or too large.
inline bool parse_decimal_digits(std::string_view text, uint64_t& value) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(ch - '0');
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  value = v;
  return true;
}

// Strictly decimal: as parse_decimal_digits, and no leading zero but in "0"
// itself, so that every number has one spelling.
inline bool parse_decimal(std::string_view text, uint64_t& value) {
  if (text.size() > 1 && text[0] == '0') return false;
  return parse_decimal_digits(text, value);
}
