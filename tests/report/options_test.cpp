// collide_report's command line: every option in both forms, and a reason
// for each command line that is not one.
#include "report/options.h"

#include <gtest/gtest.h>

namespace {

// The two command lines differ in form and order but must parse alike: a value may follow its
// option or be joined by "=", options may stand between logs, "-" counts as a log, and "--" is not
// itself listed as one.
TEST(Options, BothFormsOfEveryOption) {
  const std::vector<std::string> spaced = {"collide_report", "--svg", "p.svg", "--title", "my hash", "--keys",
                                           "--skip-unknown", "a.log", "-", "b.log"};
  const std::vector<std::string> joined = {"collide_report", "--svg=p.svg", "a.log", "--title=my hash", "--keys",
                                           "-", "--skip-unknown", "--", "b.log"};
  for (const auto& args : {spaced, joined}) {
    Options o;
    std::string error;
    ASSERT_TRUE(parse_options(args, o, error)) << error;
    EXPECT_EQ(o.svg_path, "p.svg");
    EXPECT_EQ(o.title, "my hash");
    EXPECT_TRUE(o.keys);
    EXPECT_TRUE(o.skip_unknown);
    EXPECT_EQ(o.logs, (std::vector<std::string>{"a.log", "-", "b.log"}));
  }
  // After "--", words that look like options are log names, so keys stays false.
  Options dashes;
  std::string error;
  ASSERT_TRUE(parse_options({"collide_report", "--", "--keys", "--title=x"}, dashes, error)) << error;
  EXPECT_EQ(dashes.logs, (std::vector<std::string>{"--keys", "--title=x"}));
  EXPECT_FALSE(dashes.keys);
}

// A repeat is caught even across the two forms, as with "--title a --title=b". "--svg" at the end
// and "--svg=" both lack a value but get different messages.
TEST(Options, ReasonsForBadCommandLines) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--title"}, "--title needs a value"},
      {{"a.log", "--svg"}, "--svg needs a value"},
      {{"--svg="}, "--svg needs a value, not an empty one"},
      {{"--title", "a", "--title=b"}, "--title is given twice"},
      {{"--keys", "--keys"}, "--keys is given twice"},
      {{"--keys=yes"}, "--keys takes no value"},
      {{"--frobnicate"}, "unknown option '--frobnicate' (see --help)"},
      {{"-x"}, "unknown option '-x' (see --help)"},
      {{"-", "a.log", "-"}, "standard input (-) is given twice"},
      {{""}, "an empty log name"},
  };
  for (const Case& c : cases) {
    // The parser skips the first element as the program's name, so it must be there before the
    // case's own words.
    std::vector<std::string> args = {"collide_report"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Options o;
    std::string error;
    EXPECT_FALSE(parse_options(args, o, error)) << c.error;
    // The whole message is compared, so a change of wording in the parser has to be made here too.
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
