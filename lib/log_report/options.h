// collide_report's command line.
#pragma once

#include <string>
#include <vector>

struct Options {
  std::vector<std::string> logs;  // "-" is standard input; none: standard input
  std::string log_list;  // a file naming more logs, one path a line (see read_log_list)
  std::string svg_path;
  std::string html_path;  // the status page (lib/log_report/status_page.h)
  std::string title;
  bool force = false;  // outputs may go over files collide_report did not write
  bool skip_unknown = false;
  bool keys = false;
  bool help = false;
  bool version = false;
};

// args[0] is the program name. Each option with a value takes it as
// "--opt VALUE" or "--opt=VALUE"; "--" ends the options. Returns false,
// with the reason in `error`, on a command line that is not one.
bool parse_options(const std::vector<std::string>& args, Options& options, std::string& error);

// Appends the logs that the file `path` names, one path a line: a million
// slice logs do not fit on one command line. The list is decoded as a log is
// (a byte-order mark, UTF-16 as PowerShell writes it) and a "\r" before the
// line end is dropped, so a list written on Windows reads too. Returns false with the reason
// in `error` when the file cannot be read, names no log, or has an empty line
// or "-" in it (standard input is given on the command line only).
bool read_log_list(const std::string& path, Options& options, std::string& error);

// The same reading for any list of paths; `words` name the list and what
// it lists in messages ("log list", "log").
struct PathListWords {
  const char* list;
  const char* item;
};
bool read_path_list(const std::string& path, const PathListWords& words, std::vector<std::string>& paths,
                    std::string& error);
