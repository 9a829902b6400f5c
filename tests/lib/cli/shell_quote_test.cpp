// The arguments of the commands the programs print, quoted so that a shell
// reads each back whole, and runs none of it.
#include "lib/cli/shell_quote.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/support/subprocess.h"

namespace {

TEST(ShellQuoted, QuotesWhatAShellWouldReadOtherwise) {
  const struct {
    std::string argument, quoted;
  } cases[] = {
      {"collide_spooky", "collide_spooky"},
      {"/usr/lib/x86_64-linux-gnu/my_hash-1.2+3.so", "/usr/lib/x86_64-linux-gnu/my_hash-1.2+3.so"},
      {"", "''"},
      {"/tmp/my lib.so", "'/tmp/my lib.so'"},
      {"$(touch x)y.so", "'$(touch x)y.so'"},
      {"`id`;rm -rf ~ & *", "'`id`;rm -rf ~ & *'"},
      {"it's.so", "'it'\\''s.so'"},
      {"C:\\hashes\\my hash.dll", "'C:\\hashes\\my hash.dll'"},
      {"\xc3\xa9t\xc3\xa9.so", "'\xc3\xa9t\xc3\xa9.so'"},
      {"/tmp/\x1b[31mred\x07.so", "$'/tmp/\\x1b[31mred\\x07.so'"},
      {"new\nline's \\ \xff", "$'new\\x0aline\\'s \\\\ \\xff'"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell_quoted(c.argument), c.quoted) << c.quoted;
#ifdef __linux__
  // Each reaches a program as the one argument it is, and nothing runs.
  const std::string dir = testing::TempDir() + "shell_quoted";
  for (const auto& c : cases) {
    const ProcessResult r = run_program(
        {"/bin/bash", "-c", "mkdir -p \"$0\" && cd \"$0\" && printf '[%s]' " + c.quoted + " && ls -A", dir});
    EXPECT_EQ(r.exit_status, 0u) << c.quoted << ": " << r.err;
    EXPECT_EQ(r.out, "[" + c.argument + "]") << c.quoted;
  }
#endif
}

}  // namespace
