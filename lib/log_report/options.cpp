/*
 * Turns the command line into Options and reads lists of paths from files. parse_options walks the
 * arguments once, matches options against two tables of member pointers and hands everything else
 * to add_log. It only records the name given with --log-list; read_log_list, a separate call,
 * appends that file's paths to the same Options::logs. On failure the functions return false with
 * the reason in `error`, and what was stored before it stays.
 */
#include "lib/log_report/options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "lib/log_report/log_decoding.h"
#include "lib/report_common/input_file.h"

namespace {

struct Flag {
  const char* name;
  bool Options::*field;
};
struct Valued {
  const char* name;
  std::string Options::*field;
};

// A row here is enough for parse_options to accept a new flag: it sizes its `seen` array from both
// tables.
constexpr Flag kFlags[] = {{"--skip-unknown", &Options::skip_unknown}, {"--keys", &Options::keys}, {"--force", &Options::force},
                           {"--help", &Options::help}, {"--version", &Options::version}};
constexpr Valued kValued[] = {
    {"--svg", &Options::svg_path}, {"--html", &Options::html_path}, {"--title", &Options::title}, {"--log-list", &Options::log_list}};

// Standard input can be read only once, so a second "-" is refused; a file name given twice passes
// here.
bool add_log(Options& options, const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "an empty log name";
    return false;
  }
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

bool parse_options(const std::vector<std::string>& args, Options& options, std::string& error) {
  // One slot of `seen` for each table row, the flags first: with five flags, --svg has slot 5.
  bool options_done = false, seen[std::size(kFlags) + std::size(kValued)] = {};
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After "--" even "--keys" is a log name. An empty argument goes to add_log too, which refuses
    // it.
    if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
      if (!add_log(options, arg, error)) return false;
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    // Handled outside the tables, so -h may be repeated or stand beside --help.
    if (arg == "-h") {
      options.help = true;
      continue;
    }
    const size_t eq = arg.find('=');
    // The first '=' splits, so "--title=a=b" gives the value "a=b".
    const bool has_inline = arg.starts_with("--") && eq != std::string::npos;
    const std::string name = has_inline ? arg.substr(0, eq) : arg;
    bool known = false;
    for (size_t f = 0; f < std::size(kFlags); ++f) {
      if (name != kFlags[f].name) continue;
      known = true;
      if (has_inline) {
        error = name + " takes no value";
        return false;
      }
      if (seen[f]) {
        error = name + " is given twice";
        return false;
      }
      seen[f] = true;
      options.*kFlags[f].field = true;
    }
    for (size_t v = 0; v < std::size(kValued); ++v) {
      if (name != kValued[v].name) continue;
      known = true;
      if (seen[std::size(kFlags) + v]) {
        error = name + " is given twice";
        return false;
      }
      seen[std::size(kFlags) + v] = true;
      if (!has_inline && i + 1 >= args.size()) {
        error = name + " needs a value";
        return false;
      }
      // A separate value is taken whatever it looks like: "--title --keys" sets the title to
      // "--keys", and ++i keeps the loop from reading it again as a flag.
      const std::string value = has_inline ? arg.substr(eq + 1) : args[++i];
      if (value.empty()) {
        error = name + " needs a value, not an empty one";
        return false;
      }
      options.*kValued[v].field = value;
    }
    if (!known) {
      error = "unknown option '" + arg + "' (see --help)";
      return false;
    }
  }
  return true;
}

bool read_path_list(const std::string& path, const PathListWords& words, std::vector<std::string>& paths,
                    std::string& error) {
  const std::string list = std::string(words.list) + " ";
  FileIdentity identity;
  std::string reason;
  FILE* in = open_input(path, identity, reason);
  if (in == nullptr) {
    error = "cannot open the " + list + path + ": " + reason;
    return false;
  }
  std::string text;
  LogDecoder decoder;
  char chunk[1 << 16];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
    decode_log_bytes(decoder, std::string_view(chunk, got), text);
  const bool failed = std::ferror(in) != 0;
  // Saved before fclose, which may change errno.
  const int read_errno = errno;
  std::fclose(in);
  if (failed) {
    error = "could not read the " + list + path + ": " + std::strerror(read_errno);
    return false;
  }
  finish_log_decoding(decoder, text);
  size_t line_number = 0, listed = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line == "-") {
      error = "the " + list + path + ", line " + std::to_string(line_number) +
              (line.empty() ? ": an empty line" : ": standard input (-) cannot be listed");
      return false;
    }
    paths.push_back(line);
    ++listed;
  }
  if (listed == 0) {
    error = "the " + list + path + " names no " + words.item;
    return false;
  }
  return true;
}

bool read_log_list(const std::string& path, Options& options, std::string& error) {
  return read_path_list(path, {"log list", "log"}, options.logs, error);
}
