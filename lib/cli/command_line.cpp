/*
 * Sorts a program's arguments into options, operands and the help and version flags, and writes
 * the usage, version and refusal messages. parse_command_line makes one pass, looks options up in
 * the caller's table and stops at the first bad argument with a reason that refuse_command_line
 * can print. The printing functions return an exit status and leave ending the program to the
 * caller.
 */
#include "lib/cli/command_line.h"

#include <cstdio>

#include "lib/cli/exit_status.h"
#include "lib/platform/file_io.h"
#include "project_version.h"

namespace {

const OptionSpec* find_option(std::span<const OptionSpec> table, std::string_view name) {
  for (const OptionSpec& option : table)
    if (name == option.name) return &option;
  return nullptr;
}

// Flushes standard output; says so on standard error when it fails.
int flushed_status(const char* program, bool written) {
  // Output is buffered, so a full disk may show only at the flush; `written` and ferror catch what
  // failed before it.
  if (std::fflush(stdout) == 0 && written && !std::ferror(stdout)) return kExitSuccess;
  std::fprintf(stderr, "%s: cannot write standard output\n", program);
  return kExitOutputFailure;
}

}  // namespace

bool parse_command_line(const std::vector<std::string>& args, std::span<const OptionSpec> table, CommandLine& line,
                        std::string& reason) {
  line = CommandLine{};
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The size test makes a lone "-" and an empty argument operands.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      line.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      line.help = true;
      continue;
    }
    if (arg == "--version") {
      line.version = true;
      continue;
    }
    // "--slice=1/4" splits into "--slice" and "1/4". Only the first "=" counts, so a value may
    // hold more of them; an argument with a single dash is not split.
    const size_t equals = arg.find('=');
    const bool inline_value = arg.starts_with("--") && equals != std::string::npos;
    const std::string name = inline_value ? arg.substr(0, equals) : arg;
    if (name == "--help" || name == "--version") {
      reason = name + " takes no value";
      return false;
    }
    const OptionSpec* option = find_option(table, name);
    if (option == nullptr) {
      reason = "unknown option '" + arg + "'";
      return false;
    }
    if (option_given(line, option->name)) {
      reason = name + " is given twice";
      return false;
    }
    std::string value;
    if (option->value_name == nullptr) {
      if (inline_value) {
        reason = name + " takes no value";
        return false;
      }
    } else {
      const bool missing = !inline_value && i + 1 >= args.size();
      // ++i takes the next argument whatever it looks like: "--slice --help" gives --slice the
      // value "--help".
      if (!missing) value = inline_value ? arg.substr(equals + 1) : args[++i];
      if (value.empty()) {
        reason = name + " needs a value (" + option->value_name + ")";
        return false;
      }
    }
    // The name is the table's own pointer, so the table's strings must outlive `line`.
    line.options.push_back({option->name, std::move(value)});
  }
  return true;
}

// An option without a value is stored with an empty string, so its pointer is still not null.
bool option_given(const CommandLine& line, std::string_view name) { return option_value(line, name) != nullptr; }

const std::string* option_value(const CommandLine& line, std::string_view name) {
  for (const GivenOption& option : line.options)
    if (name == option.name) return &option.value;
  return nullptr;
}

int print_usage(const char* program, std::string_view usage) {
  use_binary_stdout();  // the same bytes on both builds
  return flushed_status(program, std::fwrite(usage.data(), 1, usage.size(), stdout) == usage.size());
}

int print_version(const char* program) {
  use_binary_stdout();
  return flushed_status(program, std::printf("%s %s\n", program, kProjectVersion) >= 0);
}

int refuse_command_line(const char* program, const std::string& reason) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, reason.c_str(), program);
  return kExitUsage;
}
