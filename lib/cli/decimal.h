// Whole decimal numbers as every program's command line takes them.
#pragma once

#include <cstdint>
#include <string_view>

// Digits only: no sign, no blank, and no leading zero but in "0" itself, so
// that every number has one spelling, the one printf gives it (the searchers
// print their numbers so, and collide_report reads them so); at most
// 2^64 - 1. False when empty, not decimal, spelled with a leading zero or
// too large.
inline bool parse_decimal(std::string_view text, uint64_t& value) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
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
