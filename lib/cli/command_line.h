// The command line of every program but timer (whose command line is its
// child's), read by one set of rules from each program's table of options:
//
// - `-h` and `--help` ask for the usage (on standard output, status 0),
//   `--version` for the program's name and version; every program has them.
// - An option with a value takes it as `--opt VALUE` or `--opt=VALUE`; the
//   value may not be empty. An option is given at most once.
// - `--` ends the options: every argument after it is an operand. So is `-`
//   alone (standard input, where a program reads it) and every argument that
//   does not start with `-`.
// - Anything else that starts with `-` is an unknown option.
//
// A bad command line gets its reason and a one-line hint on standard error
// (refuse_command_line) and status kExitUsage, before anything is done.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// One option of a program's table.
struct OptionSpec {
  const char* name;        // with its dashes: "--slice"
  const char* value_name;  // its value as the usage names it ("K/N"); null for an option without a value
};

struct GivenOption {
  const char* name;  // the table's
  std::string value;
};

struct CommandLine {
  std::vector<GivenOption> options;   // in the order given
  std::vector<std::string> operands;  // in the order given
  bool help = false;
  bool version = false;
};

// Reads `args` (the arguments after the program's name) by the rules above.
// False, with the reason in one line in `reason`, for a command line that
// breaks them.
bool parse_command_line(const std::vector<std::string>& args, std::span<const OptionSpec> table, CommandLine& line,
                        std::string& reason);

bool option_given(const CommandLine& line, std::string_view name);
// The value of the option `name`, or null when it was not given.
const std::string* option_value(const CommandLine& line, std::string_view name);

// Writes `usage` to standard output. Returns kExitSuccess, or
// kExitOutputFailure (with a line on standard error) when it could not be
// written.
int print_usage(const char* program, std::string_view usage);
// Writes "PROGRAM VERSION" to standard output; returns as print_usage.
int print_version(const char* program);
// Writes "PROGRAM: REASON" and the hint "Try 'PROGRAM --help'." to standard
// error. Returns kExitUsage.
int refuse_command_line(const char* program, const std::string& reason);
