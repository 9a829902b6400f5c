// collide_report: judges a collision searcher's log against an ideal hash.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "report/report_text.h"
#include "report/searcher_log.h"
#include "report/svg_plot.h"
#include "report/verdict.h"

namespace {

constexpr int kExitLikeIdeal = 0;
constexpr int kExitFault = 1;  // bad usage or input, or no verdict possible
constexpr int kExitExcess = 2;
// One read takes up to 65536 bytes. A line can straddle two reads, so read_log keeps a single
// splitter for the whole stream.
constexpr size_t kReadChunk = 1 << 16;

constexpr const char* kUsage =
    "Usage: collide_report [--svg FILE] [--title TEXT] [--skip-unknown] [LOG]\n"
    "Reads a collision searcher's output from LOG (or standard input when LOG is\n"
    "missing or -), prints how it compares with an ideal 128-bit hash, and with\n"
    "--svg also writes a plot. Exit status: 0 like an ideal hash, 2 far more\n"
    "collisions than an ideal hash, 1 bad input or no verdict.\n";

// Searcher names in the order to try them: a longer name before its prefix.
constexpr const char* kSearcherNames[] = {"collide_spooky_xxh3", "collide_spooky", "collide_aes"};
constexpr const char* kGenericTitle = "128-bit hash collision search";

struct Options {
  std::string log_path;  // empty: standard input
  std::string svg_path;
  std::string title;
  bool skip_unknown = false;
};

// Accepts at most one log argument. "-" and an empty argument both leave log_path empty, which
// means standard input, but they still set have_log, so a second log after them is refused. When
// an option is repeated, the last value wins.
bool parse_options(const std::vector<std::string>& args, Options& options) {
  bool have_log = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The next argument is taken as the value even if it starts with a dash. As the last argument,
    // "--svg" has no value, fails the tests below because of its dash, and ends in the refusal.
    if ((arg == "--svg" || arg == "--title") && i + 1 < args.size()) {
      (arg == "--svg" ? options.svg_path : options.title) = args[++i];
    } else if (arg == "--skip-unknown") {
      options.skip_unknown = true;
    } else if ((arg == "-" || arg.empty() || arg[0] != '-') && !have_log) {
      have_log = true;
      if (arg != "-") options.log_path = arg;
    } else {
      return false;
    }
  }
  return true;
}

std::string title_for(const Options& options) {
  if (!options.title.empty()) return options.title;
  // Only the file name is searched, so a directory named after a searcher cannot decide the title:
  // "collide_aes/run.txt" gets the generic one, "runs/collide_aes.txt" gets "collide_aes". Both
  // kinds of slash count as separators.
  const size_t slash = options.log_path.find_last_of("/\\");
  const std::string file_name = slash == std::string::npos ? options.log_path : options.log_path.substr(slash + 1);
  for (const char* name : kSearcherNames)
    if (file_name.find(name) != std::string::npos) return name;
  return kGenericTitle;
}

bool read_log(FILE* in, LogState& state, bool skip_unknown) {
  std::vector<char> chunk(kReadChunk);
  LineSplitter splitter;
  size_t got;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0)
    if (!feed_log_bytes(state, splitter, std::string_view(chunk.data(), got), skip_unknown)) return false;
  // fread returns 0 at the end of the input and on an error alike; ferror tells them apart, so a
  // partly read log is not judged as a full one.
  if (std::ferror(in)) {
    state.error = "could not read the log";
    return false;
  }
  return end_log_bytes(state, splitter, skip_unknown);
}

bool write_file(const std::string& path, const std::string& text) {
  FILE* out = open_file(path, "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // fclose stands first so that the file is closed even after a short write. Its result matters
  // too, since buffered bytes may reach the disk only then.
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  use_binary_stdout();  // the same bytes as the Linux build: "\n", not "\r\n"
  const std::vector<std::string> args = program_arguments(argc, argv);
  // Help is looked for before the options are parsed, so it wins even beside an invalid argument.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::fputs(kUsage, stdout);
      return kExitLikeIdeal;
    }
  }
  Options options;
  if (!parse_options(args, options)) {
    std::fputs(kUsage, stderr);
    return kExitFault;
  }
  FILE* in = stdin;
  if (options.log_path.empty()) {
    use_binary_stdin();
  } else if ((in = open_file(options.log_path, "rb")) == nullptr) {
    std::fprintf(stderr, "collide_report: cannot open %s\n", options.log_path.c_str());
    return kExitFault;
  }
  LogState state;
  const bool read = read_log(in, state, options.skip_unknown);
  // Standard input was not opened here, so it is left open.
  if (in != stdin) std::fclose(in);
  const std::string source = options.log_path.empty() ? "standard input" : options.log_path;
  if (!read) {
    std::fprintf(stderr, "collide_report: %s: %s\n", source.c_str(), state.error.c_str());
    return kExitFault;
  }
  const Judgement judgement = judge_log(state);
  const std::string title = title_for(options);
  std::fputs(format_report(title, source, state, judgement).c_str(), stdout);
  // The report goes out before the plot is tried, so a plot that cannot be written costs the exit
  // status but not the text.
  std::fflush(stdout);
  if (!options.svg_path.empty() && !write_file(options.svg_path, render_svg(title, state, judgement))) {
    std::fprintf(stderr, "collide_report: cannot write %s\n", options.svg_path.c_str());
    return kExitFault;
  }
  // No verdict leaves the switch and shares status 1 with bad usage and unreadable input.
  switch (outcome_of(state, judgement)) {
    case Outcome::like_ideal: return kExitLikeIdeal;
    case Outcome::excess: return kExitExcess;
    case Outcome::no_verdict: break;
  }
  return kExitFault;
}
