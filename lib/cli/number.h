// Whole numbers as the programs print them and read them back: on their
// command lines, in the searchers' logs and in the record files.
#pragma once

#include <cstdint>
#include <string_view>

// Decimal digits only: no sign, no blank, and no leading zero but in "0"
// itself, so that every number has one spelling, the one printf gives it; at
// most 2^64 - 1. False when empty, not decimal, spelled with a leading zero
// or too large; `value` is then left as it was.
bool parse_decimal(std::string_view text, uint64_t& value);

// 1 to 16 hex digits, either case, with no prefix and nothing else. False
// otherwise; `value` is then left as it was.
bool parse_hex(std::string_view text, uint64_t& value);
