// How soon a verdict comes: collide_plugin runs each plug-in of the gallery
// of planted weaknesses (docs/gallery.md) with the table and with --pairs at
// D, and the benchmark follows its log and its record file as they grow,
// judging them as collide_report and collide_pairs do, until each verdict is
// FAIL or the time given runs out. It reports the keys and seconds to each
// first FAIL beside the keys at which the theory (testkit/plugins/
// gallery_theory.h) gives a FAIL even odds and 99 %, and the keys per second
// of the run.
//
// With --hash-library LIB it runs that plug-in alone, as a user measures
// their own hash before a long run: its keys per second, any FAIL within the
// time, and how long ruling out twice the ideal rate at 99 % takes at that
// speed, by the table and by the sample at D.
//
//   bench_verdict [--hash-library LIB] [--pairs-bits D] [--seconds S] [--min-seconds S]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/processor_name.h"
#include "lib/cli/command_line.h"
#include "lib/cli/exit_status.h"
#include "lib/cli/number.h"
#include "lib/log_report/merged_search.h"
#include "lib/log_report/searcher_log.h"
#include "lib/log_report/verdict.h"
#include "lib/pairs_merge/pairs_verdict.h"
#include "lib/report_common/format.h"
#include "testkit/plugins/gallery_theory.h"
#include "testkit/support/subprocess.h"

namespace {

constexpr char kProgram[] = "bench_verdict";
constexpr int kDefaultSampleBits = 20;
constexpr double kDefaultSeconds = 120;
constexpr double kDefaultMinSeconds = 10;
// The record file is read again at each new progress line (its workers
// write their records before each), and at least this often.
constexpr double kPairsCheckSeconds = 0.25;
// Speed is taken from the progress lines after the table's set-up.
constexpr uint64_t kSpeedFromKeys = uint64_t{1} << 26;

constexpr OptionSpec kOptions[] = {
    {"--hash-library", "LIB"}, {"--pairs-bits", "D"}, {"--seconds", "S"}, {"--min-seconds", "S"}};

constexpr const char* kUsage =
    "Usage: bench_verdict [--hash-library LIB] [--pairs-bits D] [--seconds S] [--min-seconds S]\n"
    "Runs collide_plugin on each plug-in of the gallery of planted weaknesses\n"
    "(or on LIB alone) with --pairs at D (default 20), judges its log and its\n"
    "record file as they grow, and reports the keys and seconds to each first\n"
    "FAIL beside the theory's keys, and the keys per second. A run ends when\n"
    "both verdicts are FAIL (after at least --min-seconds, default 10, for the\n"
    "speed) or after --seconds (default 120).\n";

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct FirstFail {
  bool seen = false;
  uint64_t keys = 0;
  double seconds = 0;
};

struct RunResult {
  bool started = false;
  FirstFail table, pairs;
  uint64_t keys = 0;            // the furthest point at the end
  double seconds = 0;
  double keys_per_second = 0;   // between the progress lines past the set-up
  std::string error;
};

// The log's state so far, judged as collide_report judges it.
Outcome log_outcome(const LogState& state) {
  std::vector<LogInput> logs = {log_input("log", state)};
  SearchSummary summary;
  std::string error;
  if (!merge_logs(logs, summary, error)) return Outcome::no_verdict;
  return outcome_of(summary, judge_search(summary));
}

// Follows a run as its lines come: the table's verdict at each collision
// line, the sample's by collide_pairs on the record file at most every
// kPairsCheckSeconds.
struct Follower {
  std::chrono::steady_clock::time_point start;
  double budget = 0, min_seconds = 0;
  std::string sample_file, collide_pairs;
  LogState state;
  size_t consumed = 0;
  double last_pairs_check = -1;
  uint64_t progress_lines = 0, progress_lines_checked = 0;
  uint64_t speed_keys = 0;
  double speed_time = 0;
  RunResult result;
};

// The keys the report's JSON says the workers' marks cover.
uint64_t keys_covered_of(const std::string& json) {
  const std::string item = "\"covered\": \"";
  const size_t at = json.find(item);
  uint64_t keys = 0;
  if (at != std::string::npos)
    parse_decimal(std::string_view(json).substr(at + item.size(), json.find('"', at + item.size()) - at - item.size()), keys);
  return keys;
}

// The workers write their records before their progress lines reach the
// log, so the record file may be ahead of the lines read: a FAIL is placed
// at the further of the log's point and what the file's marks cover.
void check_pairs(Follower& f, double now) {
  f.last_pairs_check = now;
  if (!std::filesystem::exists(f.sample_file)) return;
  const ProcessResult r = run_program({f.collide_pairs, "--json", "-", f.sample_file});
  if (r.exit_status == kExitFarFromIdeal)
    f.result.pairs = {true, std::max(f.state.furthest_point, keys_covered_of(r.out)), now};
}

// True once the run has told what it can.
bool follow(Follower& f, const std::string& out) {
  const double now = seconds_since(f.start);
  size_t end;
  while ((end = out.find('\n', f.consumed)) != std::string::npos) {
    const std::string_view line(out.data() + f.consumed, end - f.consumed);
    f.consumed = end + 1;
    const bool collision = line.starts_with("Keys being hashed");
    if (line.starts_with("count 2^^") || line.starts_with("slice count 2^^")) ++f.progress_lines;
    if (!read_log_line(f.state, line, true, true)) {
      f.result.error = f.state.error;
      return true;
    }
    if (f.speed_keys == 0 && f.state.furthest_point >= kSpeedFromKeys) {
      f.speed_keys = f.state.furthest_point;
      f.speed_time = now;
    }
    if (f.speed_keys != 0 && now > f.speed_time)
      f.result.keys_per_second = static_cast<double>(f.state.furthest_point - f.speed_keys) / (now - f.speed_time);
    if (collision && !f.result.table.seen && log_outcome(f.state) == Outcome::excess)
      f.result.table = {true, f.state.furthest_point, now};
  }
  if (!f.result.pairs.seen &&
      (f.progress_lines != f.progress_lines_checked || now - f.last_pairs_check >= kPairsCheckSeconds)) {
    f.progress_lines_checked = f.progress_lines;
    check_pairs(f, now);
  }
  f.result.keys = f.state.furthest_point;
  f.result.seconds = now;
  const bool both = f.result.table.seen && f.result.pairs.seen;
  return now >= f.budget || (both && now >= f.min_seconds);
}

RunResult run_plugin(const std::string& library, int sample_bits, double budget, double min_seconds,
                     const std::string& scratch) {
  std::filesystem::remove_all(scratch);
  std::filesystem::create_directories(scratch);
  Follower f;
  f.budget = budget;
  f.min_seconds = min_seconds;
  f.sample_file = scratch + "/collide_plugin.pairs";
  f.collide_pairs = COLLIDE_PAIRS_PATH;
  f.start = std::chrono::steady_clock::now();
  const ProcessResult run = run_until(
      {COLLIDE_PLUGIN_PATH, "--hash", library, "--pairs", scratch, "--pairs-bits", std::to_string(sample_bits)},
      static_cast<int>(budget * 1000) + 1000, [&](const std::string& out) { return follow(f, out); });
  // What the record file holds at the end, once more.
  if (!f.result.pairs.seen) check_pairs(f, seconds_since(f.start));
  f.result.started = run.started;
  if (!run.started) f.result.error = run.err;
  std::filesystem::remove_all(scratch);
  return f.result;
}

std::string keys_text(uint64_t keys) {
  return keys == 0 ? "never" : format_number(static_cast<double>(keys), 3);
}

std::string fail_text(const FirstFail& fail) {
  if (!fail.seen) return "none";
  char text[64];
  std::snprintf(text, sizeof text, "%s keys, %.1f s", format_number(static_cast<double>(fail.keys), 3).c_str(),
                fail.seconds);
  return text;
}

void print_row(const char* name, const char* test, const FirstFail& fail, Weakness w, int sample_bits) {
  std::printf("%-14s %-10s %-24s %-10s %-10s\n", name, test, fail_text(fail).c_str(),
              keys_text(keys_to_fail(w, sample_bits, 0.5)).c_str(), keys_text(keys_to_fail(w, sample_bits, 0.99)).c_str());
}

// How long ruling out twice the ideal rate at 99 % takes at `speed` keys per second.
void print_time_to_verdict(double speed, int sample_bits) {
  const uint64_t table = judge_search(SearchSummary{}).keys_needed;
  PairsResult sample;
  sample.bits = sample_bits;
  const uint64_t pairs = judge_pairs(sample).keys_needed;
  for (const auto& [what, keys] : {std::pair<std::string, uint64_t>{"the table", table},
                                   {"the sample at D = " + std::to_string(sample_bits), pairs}})
    std::printf("ruling out twice the ideal rate at 99 %% by %s: %s keys, %s at %s keys per second\n", what.c_str(),
                format_number(static_cast<double>(keys), 3).c_str(),
                speed > 0 ? format_duration(static_cast<double>(keys) / speed).c_str() : "(no speed)",
                format_number(speed, 3).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  CommandLine line;
  std::string error;
  if (!parse_command_line(args, kOptions, line, error)) return refuse_command_line(kProgram, error);
  if (line.help) return print_usage(kProgram, kUsage);
  if (line.version) return print_version(kProgram);
  uint64_t sample_bits = kDefaultSampleBits;
  double budget = kDefaultSeconds, min_seconds = kDefaultMinSeconds;
  if (const std::string* d = option_value(line, "--pairs-bits");
      d != nullptr && (!parse_decimal(*d, sample_bits) || sample_bits < 8 || sample_bits > 36))
    return refuse_command_line(kProgram, "--pairs-bits takes D from 8 to 36");
  for (const auto& [name, value] : {std::pair<const char*, double*>{"--seconds", &budget}, {"--min-seconds", &min_seconds}})
    if (const std::string* s = option_value(line, name)) {
      uint64_t whole = 0;
      if (!parse_decimal(*s, whole) || whole == 0) return refuse_command_line(kProgram, std::string(name) + " takes whole seconds");
      *value = static_cast<double>(whole);
    }
  const int d = static_cast<int>(sample_bits);
  const std::string scratch = std::filesystem::temp_directory_path().string() + "/bench_verdict-" + std::to_string(getpid());
  std::printf("bench_verdict: %s; collide_plugin with --pairs at D = %d, at most %.0f s a run\n",
              processor_name().c_str(), d, budget);
  if (const std::string* library = option_value(line, "--hash-library")) {
    const RunResult r = run_plugin(*library, d, budget, budget, scratch);
    if (!r.started || !r.error.empty()) {
      std::fprintf(stderr, "bench_verdict: %s: %s\n", library->c_str(), r.error.c_str());
      return kExitFailure;
    }
    std::printf("%s: %s keys in %.1f s, %s keys per second; first FAIL by the table: %s; by the sample: %s\n",
                library->c_str(), format_number(static_cast<double>(r.keys), 3).c_str(), r.seconds,
                format_number(r.keys_per_second, 3).c_str(), fail_text(r.table).c_str(), fail_text(r.pairs).c_str());
    print_time_to_verdict(r.keys_per_second, d);
    return kExitSuccess;
  }
  std::printf("%-14s %-10s %-24s %-10s %-10s  (theory: keys at which FAIL has even odds, 99 %%)\n", "hash", "test",
              "first FAIL", "theory 50%", "theory 99%");
  for (const GalleryEntry& g : kGallery) {
    const RunResult r = run_plugin(std::string(GALLERY_PLUGIN_DIR) + "/" + g.plugin + GALLERY_PLUGIN_SUFFIX, d,
                                   budget, min_seconds, scratch);
    if (!r.started || !r.error.empty()) {
      std::fprintf(stderr, "bench_verdict: %s: %s\n", g.name, r.error.c_str());
      return kExitFailure;
    }
    print_row(g.name, "table", r.table, g.weakness, 0);
    print_row(g.name, ("D = " + std::to_string(d)).c_str(), r.pairs, g.weakness, d);
    std::printf("%-14s %s keys in %.1f s, %s keys per second\n", "", format_number(static_cast<double>(r.keys), 3).c_str(),
                r.seconds, r.keys_per_second > 0 ? format_number(r.keys_per_second, 3).c_str() : "no");
  }
  return kExitSuccess;
}
