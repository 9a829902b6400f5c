/*
 * Turns collide_report's arguments into a ReportOptions by way of one table that ties each option
 * to the member it fills. parse_command_line gets the option names from that table, and what it
 * finds is then stored through the member pointers. Operands become logs, and the one rule that
 * spans two options is checked last.
 */
#include "apps/collide_report/report_options.h"

#include "lib/cli/command_line.h"

namespace {

// Each option sets a flag, or takes a value into its field.
struct ReportOption {
  OptionSpec option;
  // Each row has one null pointer: options with a placeholder such as FILE fill a string, the
  // others set a flag.
  bool ReportOptions::*flag;
  std::string ReportOptions::*value;
};

constexpr ReportOption kOptions[] = {
    {{"--svg", "FILE"}, nullptr, &ReportOptions::svg_path},
    {{"--html", "FILE"}, nullptr, &ReportOptions::html_path},
    {{"--json", "FILE"}, nullptr, &ReportOptions::json_path},
    {{"--force", nullptr}, &ReportOptions::force, nullptr},
    {{"--title", "TEXT"}, nullptr, &ReportOptions::title},
    {{"--skip-unknown", nullptr}, &ReportOptions::skip_unknown, nullptr},
    {{"--keys", nullptr}, &ReportOptions::keys, nullptr},
    {{"--log-list", "FILE"}, nullptr, &ReportOptions::log_list},
    {{"--pairs-report", "FILE"}, nullptr, &ReportOptions::pairs_report},
};

bool add_log(ReportOptions& options, const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "an empty log name";
    return false;
  }
  // Standard input can be read through just once, so a second "-" is refused here; repeated file
  // names are not.
  if (path == "-")
    for (const std::string& log : options.logs)
      if (log == "-") {
        error = "standard input (-) is given twice";
        return false;
      }
  options.logs.push_back(path);
  return true;
}

}  // namespace

bool parse_report_options(const std::vector<std::string>& args, ReportOptions& options, std::string& error) {
  std::vector<OptionSpec> table;
  for (const ReportOption& entry : kOptions) table.push_back(entry.option);
  CommandLine line;
  if (!parse_command_line(args, table, line, error)) return false;
  options.help = line.help;
  options.version = line.version;
  for (const ReportOption& entry : kOptions) {
    const std::string* value = option_value(line, entry.option.name);
    // An option that was not given leaves the default of its member.
    if (value == nullptr) continue;
    if (entry.flag != nullptr) options.*entry.flag = true;
    else options.*entry.value = *value;
  }
  for (const std::string& log : line.operands)
    if (!add_log(options, log, error)) return false;
  // --help and --version are let through, so that they still print their text.
  if (!options.pairs_report.empty() && options.html_path.empty() && !options.help && !options.version) {
    error = "--pairs-report goes with --html: it is shown on the status page";
    return false;
  }
  return true;
}
