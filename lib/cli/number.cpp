/*
 * Reads whole decimal and hex numbers strictly, building each in a local so that `value` changes
 * only on success.
 */
#include "lib/cli/number.h"

namespace {

constexpr size_t kMaxHexDigits = 16;

int hex_digit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

bool parse_decimal(std::string_view text, uint64_t& value) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  uint64_t v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(ch - '0');
    // Tests for overflow before multiplying: at v = 1844674407370955161 the digit 5 still fits and
    // gives 2^64 - 1, while 6 is refused.
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  value = v;
  return true;
}

bool parse_hex(std::string_view text, uint64_t& value) {
  if (text.empty() || text.size() > kMaxHexDigits) return false;
  uint64_t v = 0;
  for (char ch : text) {
    const int digit = hex_digit(ch);
    if (digit < 0) return false;
    v = (v << 4) | static_cast<uint64_t>(digit);
  }
  value = v;
  return true;
}
