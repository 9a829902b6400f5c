// collide_report's command line: its table of options, read by the rules of
// lib/cli/command_line.h.
#pragma once

#include <string>
#include <vector>

struct ReportOptions {
  std::vector<std::string> logs;  // "-" is standard input; none: standard input
  std::string log_list;  // a file naming more logs, one path a line (lib/log_report/path_list.h)
  std::string svg_path;
  std::string html_path;  // the status page (lib/log_report/status_page.h)
  std::string pairs_report;  // collide_pairs' report of the same search, for the page
  std::string json_path;  // the report as JSON (lib/log_report/log_report_json.h); "-" standard output
  std::string title;
  bool force = false;  // outputs may go over files collide_report did not write
  bool skip_unknown = false;
  bool keys = false;
  bool help = false;
  bool version = false;
};

// `args` are the arguments after the program's name; every operand is a log.
// Returns false, with the reason in `error`, on a command line that is not
// one.
bool parse_report_options(const std::vector<std::string>& args, ReportOptions& options, std::string& error);
