// The rules every program's command line is read by, on a table of options
// of the test's own: what a command line gives, and the reason for each one
// that breaks them.
#include "lib/cli/command_line.h"

#include <gtest/gtest.h>

namespace {

constexpr OptionSpec kTable[] = {{"--title", "TEXT"}, {"--slice", "K/N"}, {"--keys", nullptr}};

// What a command line gave, written out: "--name=value" for each option in
// order, then "[operand]" for each operand, then "help" and "version".
std::string given(const CommandLine& line) {
  std::string text;
  for (const GivenOption& option : line.options) text += std::string(option.name) + "=" + option.value + " ";
  for (const std::string& operand : line.operands) text += "[" + operand + "] ";
  if (line.help) text += "help ";
  if (line.version) text += "version ";
  return text;
}

TEST(CommandLine, WhatACommandLineGives) {
  const struct {
    std::vector<std::string> args;
    const char* gives;
  } cases[] = {
      {{}, ""},
      {{"--title", "my hash", "--keys", "a.log"}, "--title=my hash --keys= [a.log] "},
      {{"--title=my hash", "a.log", "--keys"}, "--title=my hash --keys= [a.log] "},
      {{"--slice=1/4=x"}, "--slice=1/4=x "},  // the first "=" ends the name
      // A value is the next argument, whatever it looks like.
      {{"--title", "-h"}, "--title=-h "},
      {{"--title", "--"}, "--title=-- "},
      {{"--title", "--keys"}, "--title=--keys "},
      {{"-", "", "x"}, "[-] [] [x] "},
      {{"--", "--keys", "-h", "--", "--version"}, "[--keys] [-h] [--] [--version] "},
      {{"a.log", "--", "--title=x"}, "[a.log] [--title=x] "},
      {{"-h"}, "help "},
      {{"--help", "--keys"}, "--keys= help "},
      {{"--version", "-h"}, "help version "},
  };
  for (const auto& c : cases) {
    CommandLine line;
    std::string reason;
    ASSERT_TRUE(parse_command_line(c.args, kTable, line, reason)) << testing::PrintToString(c.args) << ": " << reason;
    EXPECT_EQ(given(line), c.gives) << testing::PrintToString(c.args);
  }
  CommandLine line;
  std::string reason;
  ASSERT_TRUE(parse_command_line({"--keys", "--title", "t"}, kTable, line, reason));
  EXPECT_TRUE(option_given(line, "--keys"));
  EXPECT_FALSE(option_given(line, "--slice"));
  ASSERT_NE(option_value(line, "--title"), nullptr);
  EXPECT_EQ(*option_value(line, "--title"), "t");
  EXPECT_EQ(option_value(line, "--slice"), nullptr);
}

TEST(CommandLine, ReasonsForBadCommandLines) {
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"--frobnicate=1"}, "unknown option '--frobnicate=1'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-keys"}, "unknown option '-keys'"},
      {{"--title"}, "--title needs a value (TEXT)"},
      {{"a.log", "--slice"}, "--slice needs a value (K/N)"},
      {{"--title="}, "--title needs a value (TEXT)"},
      {{"--title", ""}, "--title needs a value (TEXT)"},
      {{"--keys=yes"}, "--keys takes no value"},
      {{"--help=1"}, "--help takes no value"},
      {{"--version=2"}, "--version takes no value"},
      {{"--title", "a", "--title=b"}, "--title is given twice"},
      {{"--keys", "--keys"}, "--keys is given twice"},
  };
  for (const auto& c : cases) {
    CommandLine line;
    std::string reason;
    EXPECT_FALSE(parse_command_line(c.args, kTable, line, reason)) << c.reason;
    EXPECT_EQ(reason, c.reason);
  }
}

}  // namespace
