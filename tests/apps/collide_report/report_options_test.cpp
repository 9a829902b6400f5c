// collide_report's table of options: every option in both forms, and the
// checks of its own on the logs named.
#include "apps/collide_report/report_options.h"

#include <gtest/gtest.h>

namespace {

// Both lists must leave the same state behind: one passes each value as its own argument, the
// other joins it with '='. The logs are scattered between the options, so the last check also
// proves that their order is kept, that a lone "-" counts as a log, and that "--" itself does not.
TEST(ReportOptions, BothFormsOfEveryOption) {
  const std::vector<std::string> spaced = {"--svg", "p.svg", "--html", "s.html", "--title", "my hash", "--keys",
                                           "--skip-unknown", "--force", "--log-list", "l.txt", "a.log", "-", "b.log"};
  const std::vector<std::string> joined = {"--svg=p.svg", "a.log", "--html=s.html", "--title=my hash", "--keys", "-",
                                           "--log-list=l.txt", "--skip-unknown", "--force", "--", "b.log"};
  for (const auto& args : {spaced, joined}) {
    ReportOptions o;
    std::string error;
    ASSERT_TRUE(parse_report_options(args, o, error)) << error;
    EXPECT_EQ(o.svg_path, "p.svg");
    EXPECT_EQ(o.html_path, "s.html");
    EXPECT_EQ(o.title, "my hash");
    EXPECT_EQ(o.log_list, "l.txt");
    EXPECT_TRUE(o.keys);
    EXPECT_TRUE(o.skip_unknown);
    EXPECT_TRUE(o.force);
    EXPECT_FALSE(o.help || o.version);
    EXPECT_EQ(o.logs, (std::vector<std::string>{"a.log", "-", "b.log"}));
  }
  // After "--" everything is a log, even text shaped like an option, so the flags and the title
  // keep their defaults.
  ReportOptions none;
  std::string error;
  ASSERT_TRUE(parse_report_options({"--", "--keys", "--title=x"}, none, error)) << error;
  EXPECT_EQ(none.logs, (std::vector<std::string>{"--keys", "--title=x"}));
  EXPECT_FALSE(none.keys || none.skip_unknown || none.force);
  EXPECT_EQ(none.title, "");
}

// A second "-" is refused because standard input can be read only once, and a leading "--" does
// not turn "-" into an ordinary file name. The message is compared whole, so a change of wording
// must be made here too.
TEST(ReportOptions, LogsThatCannotBeRead) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"-", "a.log", "-"}, "standard input (-) is given twice"},
      {{"--", "a.log", "-", "-"}, "standard input (-) is given twice"},
      {{""}, "an empty log name"},
  };
  for (const auto& c : cases) {
    ReportOptions o;
    std::string error;
    EXPECT_FALSE(parse_report_options(c.args, o, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
