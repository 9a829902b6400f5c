// The numbers of the command lines, the logs and the record files: one
// spelling each, and nothing that does not fit.
#include "lib/cli/number.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct NumberCase {
  const char* text;
  std::optional<uint64_t> value;  // none: refused
};

TEST(Number, Decimal) {
  const NumberCase cases[] = {
      {"0", 0},
      {"7", 7},
      {"1048576", 1048576},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},  // 2^64
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"00", std::nullopt},
      {"08", std::nullopt},
      {"+8", std::nullopt},
      {"-8", std::nullopt},
      {" 8", std::nullopt},
      {"8 ", std::nullopt},
      {"5x", std::nullopt},  // not 5
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const NumberCase& c : cases) {
    // No row expects 12345, so the two checks together tell a refusal from a parse: for "5x" the
    // call must return false and value must still be 12345, while for "7" it must return true and
    // value must become 7.
    uint64_t value = 12345;
    EXPECT_EQ(parse_decimal(c.text, value), c.value.has_value()) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value.value_or(12345)) << '"' << c.text << "\": a refused number leaves the value alone";
  }
}

// Digits are taken in either case and without a prefix. Sixteen of them fill 64 bits, so
// "ffffffffffffffff" is UINT64_MAX and a seventeenth digit is refused. A leading zero, which
// decimal refuses before another digit, is accepted here, as in "0123456789abcdef".
TEST(Number, Hex) {
  const NumberCase cases[] = {
      {"0", 0},
      {"fF", 0xff},
      {"DeadBeef", 0xdeadbeef},
      {"0123456789abcdef", 0x0123456789abcdefull},
      {"ffffffffffffffff", UINT64_MAX},
      {"10000000000000000", std::nullopt},  // 17 digits
      {"", std::nullopt},
      {"0x1", std::nullopt},
      {"g", std::nullopt},
      {"-1", std::nullopt},
      {"1 ", std::nullopt},
  };
  for (const NumberCase& c : cases) {
    uint64_t value = 12345;
    EXPECT_EQ(parse_hex(c.text, value), c.value.has_value()) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value.value_or(12345)) << '"' << c.text << '"';
  }
}

}  // namespace
