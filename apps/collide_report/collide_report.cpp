// collide_report: judges a collision searcher's log, or the logs of the
// slices of one search, against an ideal hash.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "apps/collide_report/report_options.h"
#include "lib/cli/command_line.h"
#include "lib/cli/exit_status.h"
#include "lib/cli/printable_text.h"
#include "lib/log_report/keys_commands.h"
#include "lib/log_report/merged_search.h"
#include "lib/log_report/path_list.h"
#include "lib/log_report/log_report_json.h"
#include "lib/log_report/log_report_text.h"
#include "lib/log_report/run_speed.h"
#include "lib/log_report/searcher_log.h"
#include "lib/log_report/slice_times.h"
#include "lib/log_report/status_page.h"
#include "lib/log_report/svg_plot.h"
#include "lib/log_report/verdict.h"
#include "lib/platform/file_io.h"
#include "lib/report_common/input_file.h"
#include "lib/report_common/output_files.h"

namespace {

constexpr char kProgram[] = "collide_report";
// Bytes asked of each fread, 65536. A log line may straddle two reads, so read_log keeps one
// LineSplitter for the whole log.
constexpr size_t kReadChunk = 1 << 16;

constexpr const char* kUsage =
    "Usage: collide_report [--svg FILE] [--html FILE] [--json FILE] [--force]\n"
    "                      [--title TEXT] [--skip-unknown] [--keys] [--log-list FILE]\n"
    "                      [LOG...]\n"
    "Reads a collision searcher's output: the log of a whole search, or the logs\n"
    "of slices of one search (any number of them, as one search), from the LOG\n"
    "files or from standard input when no LOG or - is given. Prints how the\n"
    "search compares with an ideal 128-bit hash. An empty slice log (its searcher\n"
    "never started) is a slice that hashed nothing, placed by its file name\n"
    "SEARCHER.slice-K-of-N.log.\n"
    "\n"
    "  --svg FILE      also write a plot of collisions against keys hashed\n"
    "  --html FILE     also write a status page: one HTML file with the verdict,\n"
    "                  the summary, a map of the slices, the speed and time left\n"
    "                  (from the SEARCHER.slice-K-of-N.times beside the logs) and\n"
    "                  the plot; written whole under another name, then renamed\n"
    "  --json FILE     also write the report as JSON (schema 1: docs/json-schema.md),\n"
    "                  written whole as the page is; - writes it to standard\n"
    "                  output in place of the text report\n"
    "  --force         write the plot, the page or the JSON over a file that collide_report\n"
    "                  did not write (never over a file that is read)\n"
    "  --title TEXT    the report's title (default: the searcher's name)\n"
    "  --skip-unknown  pass over lines that no searcher prints\n"
    "  --keys          list, for each collision, the collide_keys command that\n"
    "                  finds its two keys\n"
    "  --log-list FILE also read the logs that FILE names, one path a line (for\n"
    "                  more slice logs than a command line holds)\n"
    "  --pairs-report FILE\n"
    "                  with --html: collide_pairs' report of the same search, as\n"
    "                  it printed it; the page shows its verdict beside this one\n"
    "  -h, --help      print this text\n"
    "  --version       print the version\n"
    "Options with a value take it as --opt VALUE or --opt=VALUE; after --, every\n"
    "argument is a LOG.\n"
    "\n"
    "Exit status: 0 like an ideal hash; 2 far more collisions than an ideal hash;\n"
    "1 a log that cannot be read or is refused, or no verdict; 3 the report, the\n"
    "plot, the page or the JSON could not be written; 64 a bad command line.\n";

constexpr const char* kGenericTitle = "128-bit hash collision search";

// Cuts at the last separator of either kind on every platform: "runs/a.log" and "runs\a.log" both
// give "a.log". A path with no separator comes back whole, and one that ends in a separator gives
// "".
std::string file_name_of(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A whole search's log does not name its searcher: --title may, or the
// file name ("" when neither does).
std::string searcher_named(const ReportOptions& options, const SearchSummary& summary, const std::vector<LogInput>& logs) {
  // The sources are tried in a fixed order: the summary of the merged logs, the plug-in, a
  // --title, and last a file name, which is a mere guess from its text.
  if (summary.sliced) return summary.searcher;
  if (summary.plugin) return "collide_plugin";
  // The title has to equal a searcher's name exactly. A longer title that merely contains one
  // falls through to the file name.
  for (const char* name : kSearcherNames)
    if (options.title == name) return name;
  const auto whole = std::find_if(logs.begin(), logs.end(),
                                  [](const LogInput& log) { return log.kind == LogKind::whole_search; });
  // Standard input has no file name to search, so the searcher stays unknown and title_for falls
  // back on kGenericTitle.
  if (whole == logs.end() || whole->source == kStandardInput) return "";
  const std::string file_name = file_name_of(whole->source);
  // The name may stand anywhere in the file name. When several fit, the order of kSearcherNames
  // decides.
  for (const char* name : kSearcherNames)
    if (file_name.find(name) != std::string::npos) return name;
  return "";
}

// Shown on the terminal and in the plot and the page alike. A plug-in's
// search is named by its hash, every plug-in's searcher being collide_plugin.
std::string title_for(const ReportOptions& options, const SearchSummary& summary, const std::vector<LogInput>& logs) {
  // A given title wins over everything else. It passes through printable_text like the other
  // names, because it goes to the terminal as well as into the files.
  if (!options.title.empty()) return printable_text(options.title);
  const std::string searcher = searcher_named(options, summary, logs);
  if (summary.plugin) return printable_text(plugin_search_title(*summary.plugin, searcher));
  return searcher.empty() ? kGenericTitle : printable_text(searcher);
}

// Feeds the log to the parser in chunks, so its size does not matter to the buffer here. On false
// the reason is in state.error, which read_logs prints with the name of the log.
bool read_log(FILE* in, LogState& state, bool skip_unknown) {
  std::vector<char> chunk(kReadChunk);
  LineSplitter splitter;
  size_t got;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0)
    if (!feed_log_bytes(state, splitter, std::string_view(chunk.data(), got), skip_unknown)) return false;
  // fread returns 0 at the end of the file and on an error alike. Without this test a log cut
  // short by a read error would be judged as if it had ended there.
  if (std::ferror(in)) {
    state.error = std::string("could not read the log: ") + std::strerror(errno);
    return false;
  }
  // Tells the parser that the input is over, with the same splitter, which may still hold a last
  // line that has no newline. It has to come after the error test.
  return end_log_bytes(state, splitter, skip_unknown);
}

// Reads every log, keeping of each what the report needs; the paths move
// out of `paths` into the logs. Refuses a log that is also an output.
bool read_logs(std::vector<std::string>& paths, bool skip_unknown, const std::vector<OutputFile>& outputs,
               std::vector<LogInput>& logs) {
  // Reached with no LOG operand and no path from a --log-list, since main puts both into this one
  // vector.
  if (paths.empty()) paths.push_back("-");
  logs.reserve(paths.size());
  std::string error;
  for (std::string& path : paths) {
    // Just the exact text "-" means standard input; a file of that name can be given as "./-".
    const bool standard_input = path == "-";
    FileIdentity identity;
    FILE* in = stdin;
    if (standard_input) {
      // Has to precede the first read, so that the parser gets the bytes as they are on every
      // platform.
      use_binary_stdin();
      identity = open_file_identity(stdin);
    } else if ((in = open_input(path, identity, error)) == nullptr) {
      std::fprintf(stderr, "collide_report: cannot open %s: %s\n", printable_text(path).c_str(), error.c_str());
      return false;
    }
    // `path` may be moved from here, so the lines below name the log by `source`.
    std::string source = standard_input ? kStandardInput : std::move(path);
    // Checked before a byte is read, with the identity taken when the input was opened, so that an
    // output written later cannot replace a log of this same run.
    if (!check_input_not_output(outputs, identity, source, error)) {
      if (in != stdin) std::fclose(in);
      std::fprintf(stderr, "collide_report: %s\n", error.c_str());
      return false;
    }
    LogState state;
    const bool read = read_log(in, state, skip_unknown);
    // Closed before `read` is looked at, so the failing path leaks no file. Standard input was not
    // opened here and is left open.
    if (in != stdin) std::fclose(in);
    if (!read) {
      std::fprintf(stderr, "collide_report: %s: %s\n", printable_text(source).c_str(), state.error.c_str());
      return false;
    }
    logs.push_back(log_input(std::move(source), state));
  }
  // clear() alone keeps the vector's storage, which can be large with thousands of slice logs;
  // shrink_to_fit asks for it back. The caller finds options.logs empty afterwards.
  paths.clear();
  paths.shrink_to_fit();
  // Takes the whole list, so it waits for the end of the loop; main merges the logs after it.
  place_empty_logs(logs);
  return true;
}

// Writes all of `text` and reports why not.
bool write_all(FILE* out, const std::string& text, const std::string& what) {
  // Cleared so that the message cannot quote an error left by an earlier call. If it is still 0
  // after a failure, the text is plain "write error".
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // The flush comes first in the condition, so it runs even after a short fwrite. It matters
  // because a full disk may show up only when the buffer is written out. ferror also catches an
  // earlier failure on the same stream, and an empty text still gets its flush.
  if (std::fflush(out) == 0 && written && !std::ferror(out)) return true;
  std::fprintf(stderr, "collide_report: cannot write %s: %s\n", what.c_str(),
               errno != 0 ? std::strerror(errno) : "write error");
  return false;
}

// Takes the report, once printed, and collide_pairs': the page is their last use.
std::string status_page(const std::string& title, const std::vector<LogInput>& logs, const SearchSummary& summary,
                        const Judgement& judgement, std::string&& report, std::vector<SliceTimes>&& times,
                        uint64_t unreadable_times, std::string&& pairs_report) {
  // The page holds pointers to the logs, the summary and the judgement. They stay valid because it
  // is rendered before this function returns. The initializers follow the order of StatusPage's
  // fields, so a new field there needs its place here.
  StatusPage page{title, &logs, &summary, &judgement, std::move(report), render_svg(title, summary, judgement),
                  std::move(times), unreadable_times, std::move(pairs_report)};
  return render_status_page(page);
}

// Far beyond collide_pairs' longest report (its listed pairs are bounded).
constexpr size_t kMaxPairsReportBytes = size_t{1} << 28;

// collide_pairs' report for the page: a text with its verdict line.
bool read_pairs_report(const std::string& path, const std::vector<OutputFile>& outputs, std::string& report,
                       std::string& error) {
  // Used in every message below in place of the raw path, which may hold characters unfit for a
  // terminal.
  const std::string shown = printable_text(path);
  FileIdentity identity;
  FILE* in = open_input(path, identity, error);
  if (in == nullptr) {
    error = "cannot open " + shown + ": " + error;
    return false;
  }
  if (!check_input_not_output(outputs, identity, shown, error)) {
    std::fclose(in);
    return false;
  }
  std::vector<char> chunk(kReadChunk);
  size_t got;
  // The size is tested before each read, so the text passes the limit by one chunk at most:
  // 268435456 + 65536 bytes. A file of endless length therefore ends the loop too, and the excess
  // is what the check below recognizes.
  while (report.size() <= kMaxPairsReportBytes && (got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0)
    report.append(chunk.data(), got);
  const bool failed = std::ferror(in) != 0;
  // Saved at once, because fclose may change errno.
  const int read_errno = errno;
  std::fclose(in);
  // A read error is reported ahead of the other two: a report cut short could lack its verdict
  // line, and that message would mislead.
  if (failed) error = "could not read " + shown + ": " + std::strerror(read_errno);
  else if (report.size() > kMaxPairsReportBytes) error = shown + ": far too long for a report of collide_pairs";
  else if (field_of_report(report, "verdict").empty())
    error = shown + ": not a report of collide_pairs (it has no verdict line)";
  // Success is told by `error` being empty. Nothing in this function clears it, so the caller
  // should pass it empty.
  return error.empty();
}

// Writes each output, `contents` of it in the same order; reports each failure.
bool write_outputs(const std::vector<OutputFile>& outputs, const std::vector<std::string>& contents) {
  // Remembers a failure without stopping, so one output that cannot be written does not cost the
  // user the others.
  bool written = true;
  std::string error;
  // outputs[i] gets contents[i], so `contents` must have an entry for each output, in the same
  // order.
  for (size_t i = 0; i < outputs.size(); ++i)
    if (!write_output(outputs[i], contents[i], error)) {
      std::fprintf(stderr, "collide_report: %s\n", error.c_str());
      written = false;
    }
  return written;
}

}  // namespace

// Settles the outputs first, because each input is compared with them; then reads the log list,
// the pairs report and the logs, merges and judges them, and writes the text, the JSON and the
// files. A failure before the report is written ends the program; one after it is noted and the
// other outputs are still tried.
int main(int argc, char** argv) {
  use_binary_stdout();  // the same bytes as the Linux build: "\n", not "\r\n"
  std::vector<std::string> args = program_arguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());  // the program's own name
  ReportOptions options;
  std::string error;
  if (!parse_report_options(args, options, error)) return refuse_command_line(kProgram, error);
  if (options.help) return print_usage(kProgram, kUsage);
  if (options.version) return print_version(kProgram);
  std::vector<OutputFile> outputs;
  // The plot, the page, the JSON: main fills `contents` in this same order further down, under the
  // same conditions.
  if (!options.svg_path.empty()) outputs.push_back({options.svg_path, "the plot", is_collide_report_svg, false, {}});
  if (!options.html_path.empty())
    outputs.push_back({options.html_path, "the status page", is_collide_report_status_page, true, {}});
  // JSON for standard output is no file, so it gets no entry in `outputs` and is written by
  // write_all instead.
  const bool json_to_stdout = options.json_path == kStandardOutputName;
  if (!options.json_path.empty() && !json_to_stdout)
    outputs.push_back({options.json_path, "the JSON report", is_collide_report_json, true, {}});
  // Done before any log is read, so a refused output does not first cost the reading of a long
  // search's logs.
  if (!check_outputs(outputs, options.force, error)) {
    std::fprintf(stderr, "collide_report: %s\n", error.c_str());
    return kExitFailure;
  }
  // The list is itself an input, so it is compared with the outputs before it is read. The paths
  // go into options.logs, the vector that read_logs takes.
  if (!options.log_list.empty() &&
      (!check_input_not_output(outputs, file_identity(options.log_list), "the log list " + options.log_list, error) ||
       !read_path_list(options.log_list, {"log list", "log"}, options.logs, error))) {
    std::fprintf(stderr, "collide_report: %s\n", error.c_str());
    return kExitFailure;
  }
  std::string pairs_report;
  if (!options.pairs_report.empty() && !read_pairs_report(options.pairs_report, outputs, pairs_report, error)) {
    std::fprintf(stderr, "collide_report: %s\n", error.c_str());
    return kExitFailure;
  }
  std::vector<LogInput> logs;
  if (!read_logs(options.logs, options.skip_unknown, outputs, logs)) return kExitFailure;
  SearchSummary summary;
  if (!merge_logs(logs, summary, error)) {
    std::fprintf(stderr, "collide_report: %s\n", error.c_str());
    return kExitFailure;
  }
  // Left non-const: its speed is filled in below, and whether that is needed can depend on
  // too_small, which is known only now.
  Judgement judgement = judge_search(summary);
  // The times give the page its speed, and a run too small to tell the time
  // that more keys would take.
  std::vector<SliceTimes> times;
  uint64_t unreadable_times = 0;
  if (judgement.too_small || !options.html_path.empty()) {
    times = read_slice_times(logs, unreadable_times);
    judgement.speed = log_run_speed(logs, summary, times);
  }
  // Has to follow merge_logs, since the summary says whether the logs are slices or a plug-in's
  // search.
  const std::string title = title_for(options, summary, logs);
  // The page holds the whole report; without it, the report goes out as it
  // grows, unless the JSON takes its place.
  LogReportOut report{options.html_path.empty() && !json_to_stdout ? stdout : nullptr, {}, false, 0};
  write_log_report(report, title, logs, summary, judgement);
  // Goes through the same `report` as the text above, so the commands also reach the status page.
  if (options.keys) put(report, format_keys_commands(logs, searcher_named(options, summary, logs)));
  bool output_failed = false;
  // A failure here does not return: the plot, the page and the JSON may still be written, and the
  // exit status tells of the loss at the end.
  if (report.failed) {
    std::fprintf(stderr, "collide_report: cannot write the report to standard output: %s\n",
                 report.error != 0 ? std::strerror(report.error) : "write error");
    output_failed = true;
  } else if (!json_to_stdout) {
    // Writes the text that was collected for the page. For a report already sent as it grew, the
    // flush in write_all is what brings a late write error to light.
    output_failed = !write_all(stdout, report.text, "the report to standard output");
  }
  std::string json;
  if (!options.json_path.empty())
    json = log_report_json(title, searcher_named(options, summary, logs), logs, summary, judgement);
  if (json_to_stdout && !write_all(stdout, json, "the JSON report to standard output")) output_failed = true;
  std::vector<std::string> contents;
  // Each condition repeats the one that pushed the matching output above. If one changed alone, a
  // text would land in another output's file.
  if (!options.svg_path.empty()) contents.push_back(render_svg(title, summary, judgement));
  if (!options.html_path.empty())
    contents.push_back(status_page(title, logs, summary, judgement, std::move(report.text), std::move(times),
                                   unreadable_times, std::move(pairs_report)));
  if (!options.json_path.empty() && !json_to_stdout) contents.push_back(std::move(json));
  if (!write_outputs(outputs, contents)) output_failed = true;
  // A lost output outranks the verdict, so status 0 or 2 also tells a script that everything asked
  // for was written.
  if (output_failed) return kExitOutputFailure;
  return verdict_exit_status(outcome_of(summary, judgement));
}
