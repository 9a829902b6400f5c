// collide_report's command line.
#pragma once

#include <string>
#include <vector>

struct Options {
  std::vector<std::string> logs;  // "-" is standard input; none: standard input
  std::string svg_path;
  std::string title;
  bool skip_unknown = false;
  bool keys = false;
  bool help = false;
  bool version = false;
};

// args[0] is the program name. Each option with a value takes it as
// "--opt VALUE" or "--opt=VALUE"; "--" ends the options. Returns false,
// with the reason in `error`, on a command line that is not one.
bool parse_options(const std::vector<std::string>& args, Options& options, std::string& error);
