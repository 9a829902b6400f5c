// Text from files as the programs show it: every control and every byte
// that is not UTF-8 escaped, everything else as it is.
#include "lib/cli/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(PrintableText, EscapesControlsAndWhatIsNotUtf8) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"/home/u/my hash.so", "/home/u/my hash.so"},
      {"C:\\hashes\\mine.dll", "C:\\hashes\\mine.dll"},  // a backslash is no escape of ours
      {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"a\tb\nc\rd", "a\\x09b\\x0ac\\x0dd"},
      {"nul\0end"s, "nul\\x00end"},
      {"\x1b[2J\x07", "\\x1b[2J\\x07"},  // clear the screen, ring
      {"del\x7f", "del\\x7f"},
      {"c1 \xc2\x9b" "31m \xc2\x85", "c1 \\xc2\\x9b31m \\xc2\\x85"},  // CSI and NEL as UTF-8
      {"\xc2\xa0", "\xc2\xa0"},                                      // U+00A0, the first after the C1 controls
      {"latin-1 \xe9t\xe9", "latin-1 \\xe9t\\xe9"},
      {"\xff\xfe", "\\xff\\xfe"},
      {"cut \xe2\x82", "cut \\xe2\\x82"},
      {"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\xc0\\xaf \\xe0\\x80\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"beyond \xf4\x90\x80\x80", "beyond \\xf4\\x90\\x80\\x80"},
      {"\xf4\x8f\xbf\xbd", "\xf4\x8f\xbf\xbd"},                                   // U+10FFFD
      {"nonchar \xef\xbf\xbe \xef\xb7\x90 \xf0\x9f\xbf\xbf", "nonchar \\xef\\xbf\\xbe \\xef\\xb7\\x90 \\xf0\\x9f\\xbf\\xbf"},
      {"\xef\xbf\xbd", "\xef\xbf\xbd"},  // U+FFFD itself
      {"stray \x80 continuation", "stray \\x80 continuation"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable_text(c.text), c.shown) << c.shown;
  // Only line ends and tabs differ when they are kept.
  EXPECT_EQ(printable_length("\n", 0, LineEnds::kept), 1u);
  EXPECT_EQ(printable_length("\t", 0, LineEnds::kept), 1u);
  EXPECT_EQ(printable_length("\x0b", 0, LineEnds::kept), 0u);
  EXPECT_EQ(printable_length("\xe2\x82\xac", 0, LineEnds::kept), 3u);
}

}  // namespace
