/*
 * Writes the report as text: the title, the labelled fields, the state of the slices when there
 * are any, and notes about single logs. write_log_report passes each piece to put, which either
 * gathers it all in memory or hands it to a file in chunks; format_log_report takes the same path
 * without a file. The fields are first collected as label and value pairs, because the padding
 * depends on the longest label. The wording of the verdict follows outcome_of, as the JSON report
 * does. The summary and the judgement must belong to the logs passed with them, since both lead
 * back into that vector by index.
 */
#include "lib/log_report/log_report_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "lib/cli/printable_text.h"
#include "lib/report_common/format.h"
#include "lib/report_common/rate_bound_text.h"

namespace {

std::string point_text(uint64_t point) {
  return point == 0 ? "0" : group_digits(point) + " (" + format_power_of_two(point) + ")";
}

std::string onset_text(const std::vector<LogInput>& logs, const SearchSummary& summary, const Judgement& j) {
  // Needs an onset: onset_collision counts from 1, so a 0 would index before the first collision.
  const SearchCollision& c = summary.collisions[j.onset_collision - 1];
  const std::string nth = ordinal(j.onset_collision);
  // In an unsliced search the point is the number of a key. In a sliced one it counts the keys
  // hashed over the slices joined in order, so the slice and counter are named as well.
  if (!summary.sliced)
    return "significant from key " + point_text(j.onset_point) + " on, from the " + nth +
           " collision in key order (numbered " + group_digits(c.number) + " in the log)";
  const LogInput& s = logs[c.log];
  return "significant from " + point_text(j.onset_point) + (j.onset_point == 1 ? " key" : " keys") + " hashed on (slice " + std::to_string(s.slice.k) +
         ", counter " + group_digits(c.counter) + "), from the " + nth +
         " collision in slice and key order (numbered " + group_digits(c.number) + " in that slice's log)";
}

std::string lines_text(const std::vector<LogInput>& logs) {
  uint64_t lines = 0, skipped = 0;
  for (const LogInput& log : logs) {
    lines += log.line_count;
    skipped += log.skipped_lines;
  }
  std::string text = count_of(lines, "line", "lines");
  if (skipped > 0) text += "; " + count_of(skipped, "unknown line", "unknown lines") + " skipped";
  return text;
}

// "slice 2", "slices 0-1, 3".
std::string slices_text(const std::vector<SliceRun>& runs) {
  const bool one = runs.size() == 1 && runs.front().first == runs.front().last;
  return (one ? "slice " : "slices ") + format_runs(runs);
}

void add_slices(LogReportOut& out, const std::vector<LogInput>& logs, const SearchSummary& summary) {
  const std::vector<SliceRun> complete = complete_slices(summary), missing = missing_slices(summary);
  if (!complete.empty()) put(out, "complete: " + slices_text(complete) + "\n");
  for (const SliceSummary& s : summary.slices) {
    if (s.complete) continue;
    std::string line = "cut short: slice " + std::to_string(s.k) + " (" + printable_text(logs[s.log].source) + ") ";
    // A last key of 0 stands for a range that is not known, as for a slice placed by its file name
    // in a search of unknown size; the line then leaves the range out.
    const std::string range =
        s.last == 0 ? std::string() : " of keys " + group_digits(s.first) + " to " + group_digits(s.last);
    if (s.empty_log) {
      line += "hashed nothing" + range + ": the log is empty (the searcher failed to start)\n";
    } else {
      // Both ends belong to the slice: keys 101 to 200 are 100 keys, and with 50 of them hashed
      // the line says it reached key 150, 50.0 % of the slice.
      const uint64_t count = s.last - s.first + 1;
      // With nothing hashed, the sum in the other branch would name the key before the slice's
      // first one.
      line += s.keys_hashed == 0 ? std::string("hashed nothing")
                                 : "reached key " + group_digits(s.first + s.keys_hashed - 1);
      line += range + ": " + group_digits(s.keys_hashed) + " of " + count_of(count, "key", "keys") + " (" +
              format_percent(s.keys_hashed, count) + ")" + (s.keys_hashed == 0 ? ", no progress yet" : "") + "\n";
    }
    put(out, line);
  }
  if (!missing.empty()) put(out, "missing: " + slices_text(missing) + "\n");
}

void add_notes(LogReportOut& out, const std::vector<LogInput>& logs, const SearchSummary& summary) {
  const bool many = logs.size() > 1;
  for (size_t index = 0; index < logs.size(); ++index) {
    const LogInput& s = logs[index];
    const std::string in = many ? " in " + printable_text(s.source) : "";
    std::string notes;
    if (s.malloc_failures > 0)
      notes += "note: the searcher printed \"could not malloc\" " + count_of(s.malloc_failures, "time", "times") + in + "\n";
    if (s.thread_failures > 0)
      notes += "note: the searcher printed \"could not start thread\" " + count_of(s.thread_failures, "time", "times") + in + "\n";
    // broken_numbering holds places in the logs vector, which is why the loop runs over an index.
    if (std::find(summary.broken_numbering.begin(), summary.broken_numbering.end(), index) !=
        summary.broken_numbering.end())
      notes += "note: the collision numbers" + in + " are not 1 to " + group_digits(s.collisions.size()) +
               " each once: collision lines are missing or repeated\n";
    if (s.cut_short_line != 0)
      notes += "note: line " + group_digits(s.cut_short_line) + in +
               " is cut short (the searcher stopped in the middle of it) and is not used\n";
    if (s.time_report_line != 0)
      notes += "note: the log" + in + " ends in a report of `timer` (from line " + group_digits(s.time_report_line) +
               "), which is not part of the search\n";
    if (!notes.empty()) put(out, notes);
  }
  // Logs that were left out get their note after the others. Standard input has no file name to
  // place it by, so the hint about names is skipped for it.
  for (size_t index : summary.left_out)
    put(out, "note: " + printable_text(logs[index].source) + " holds no searcher line" +
                 (logs[index].source == kStandardInput
                      ? std::string()
                      : ", and its name does not say which slice it is (SEARCHER.slice-K-of-N.log)") +
                 ": it is left out\n");
}

static_assert(kRuledOutFactor == 2.0, "the verdict says \"twice the ideal rate\"");

// What ruling out twice the ideal rate takes: the keys, and the time at this
// run's speed.
std::string needed_text(const SearchSummary& summary, const Judgement& j) {
  return "ruling out twice the ideal rate at " + confidence_text(kBoundConfidence) + " takes about " +
         format_number(static_cast<double>(j.keys_needed), 3) + " keys (" + format_power_of_two(j.keys_needed) + ")" +
         keys_to_go_text(j.keys_needed, j.keys_hashed, summary.total, j.speed,
                         "no times file beside the logs, and no timer's report in them, gives this run's speed");
}

}  // namespace

std::string bound_label(const Judgement& j) {
  return std::string(j.bound.interval ? "interval" : "bound") + " (" + confidence_text(kBoundConfidence) + ")";
}

std::string bound_text(const Judgement& j) {
  return rate_bound_text(j.bound, "the fingerprint bits", kFingerprintBits);
}

std::string verdict_text(const std::vector<LogInput>& logs, const SearchSummary& summary, const Judgement& j) {
  const std::string threshold = format_number(kSignificance, 3);
  switch (outcome_of(summary, j)) {
    case Outcome::no_verdict: {
      // Two things lead here: a searcher that failed, or no key hashed. The first failed log
      // speaks for the rest, which in a sliced search is the one with the lowest slice number, and
      // a failed allocation is reported ahead of a failed thread.
      if (summary.failed_logs.empty())
        return summary.sliced ? "no verdict: the logs show no key hashed yet" : "no verdict: the log shows no key hashed yet";
      const LogInput& s = logs[summary.failed_logs.front()];
      const std::string who = summary.sliced ? "a slice's searcher" : "the searcher";
      if (s.malloc_failures > 0)
        return "no verdict: " + who + " could not allocate its table, so the counts say nothing about the hash";
      return "no verdict: " + who + " could not start its worker threads, so the counts say nothing about the hash";
    }
    case Outcome::like_ideal:
      // A run that was large enough gets the plain verdict. Otherwise "so far" and the keys still
      // needed are added, so that a small run is not read as strong evidence.
      if (!j.too_small) return std::string(kLikeIdealVerdict) + ": the chance of this many collisions is not below " + threshold;
      return std::string(kLikeIdealVerdict) + " so far; " + too_small_text(j.bound) +
             ": the chance of this many collisions is not below " + threshold + "; " + needed_text(summary, j);
    case Outcome::excess:
      break;
  }
  return std::string(kExcessVerdict) + ": far more collisions than an ideal hash (chance below " + threshold + "); " +
         onset_text(logs, summary, j);
}

void add_fields(std::string& out, const ReportFields& fields) {
  // The extra one keeps at least a space between the longest label and its value. "verdict" has 7
  // letters and gets 13 spaces at width 20, while a label of 24 letters widens the column to 25.
  size_t width = kMinLabelWidth;
  for (const auto& field : fields) width = std::max(width, field.first.size() + 1);
  for (const auto& [label, value] : fields) out += "  " + label + std::string(width - label.size(), ' ') + value + "\n";
}

std::string field_of_report(std::string_view report, std::string_view label) {
  // Mirrors the layout add_fields writes: two spaces, the label, then padding. The space at the
  // end keeps "log" from matching the line of "logs". Pass the whole label, since only the text up
  // to that space is compared.
  const std::string start = "  " + std::string(label) + " ";
  for (size_t at = 0; at < report.size();) {
    // When the last line has no newline, find gives npos and the minimum turns it into the end of
    // the text; the next start then lies past the end and stops the loop.
    const size_t end = std::min(report.find('\n', at), report.size());
    const std::string_view line = report.substr(at, end - at);
    if (line.starts_with(start)) {
      const size_t value = line.find_first_not_of(' ', start.size());
      return value == std::string_view::npos ? "" : std::string(line.substr(value));
    }
    at = end + 1;
  }
  return "";
}

std::string format_percent(uint64_t part, uint64_t whole) {
  // `whole` is the divisor and must be above 0. 1 of 8 gives "12.5 %" and 12 of 1000000 gives
  // "0.0012 %"; with one decimal the second would read as 0.0. An exact zero keeps the one-decimal
  // form.
  const double value = 100.0 * static_cast<double>(part) / static_cast<double>(whole);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, value > 0 && value < 0.1 ? "%.2g %%" : "%.1f %%", value);
  return buffer;
}

std::string ordinal(uint64_t n) {
  const uint64_t last = n % 10, tens = n % 100 / 10;
  // The tens digit is tested first, because 11, 12 and 13 take "th" although they end in 1, 2 and
  // 3: 111 has tens digit 1 and becomes "111th", 21 becomes "21st".
  const char* suffix = tens == 1 || last == 0 || last > 3 ? "th" : last == 1 ? "st" : last == 2 ? "nd" : "rd";
  return group_digits(n) + suffix;
}

std::string format_runs(const std::vector<SliceRun>& runs) {
  std::string text;
  for (const SliceRun& run : runs) {
    if (!text.empty()) text += ", ";
    text += std::to_string(run.first);
    if (run.last != run.first) text += "-" + std::to_string(run.last);
  }
  return text;
}

void put(LogReportOut& out, const std::string& text) {
  out.text += text;
  // Without a file this returns before the clear below, so the text keeps growing into the whole
  // report. With a file, a remainder under one chunk stays in `text` for the caller to write.
  if (out.file == nullptr || out.text.size() < kLogReportOutChunk) return;
  // Cleared so that a short write which sets no errno is stored as 0, not as the error of some
  // earlier call.
  errno = 0;
  if (!out.failed && std::fwrite(out.text.data(), 1, out.text.size(), out.file) != out.text.size()) {
    out.failed = true;
    out.error = errno;
  }
  // The buffer is emptied after a failure too: later pieces are dropped without another write, and
  // memory stays bounded while the report runs to its end.
  out.text.clear();
}

std::string format_log_report(const std::string& title, const std::vector<LogInput>& logs, const SearchSummary& summary,
                          const Judgement& j) {
  LogReportOut out;
  write_log_report(out, title, logs, summary, j);
  return out.text;
}

ReportFields log_report_fields(const std::vector<LogInput>& logs, const SearchSummary& summary, const Judgement& j) {
  ReportFields fields;
  if (const PluginLine* plugin = summary.plugin.get())
    fields.emplace_back("hash under test", plugin->name + ", from the plug-in library " + printable_text(plugin->path) +
                                               " (XXH3-128 of the file " + plugin->digest + ")");
  if (summary.has_family)
    fields.emplace_back("key family", family_text(summary.family) + " (" + group_digits(summary.total) + " keys)");
  if (!summary.sliced) {
    // The log of the whole search need not come first, since logs without a searcher line may
    // stand before it. merge_logs accepts only one of its kind.
    const auto whole = std::find_if(logs.begin(), logs.end(),
                                    [](const LogInput& log) { return log.kind == LogKind::whole_search; });
    const LogInput& s = whole != logs.end() ? *whole : logs.front();
    fields.emplace_back("log", printable_text(s.source) + " (" + lines_text(logs) + ")");
    fields.emplace_back("furthest point", "key " + point_text(s.furthest_point) + " of " +
                                              group_digits(summary.total) + (s.all_done ? ": all done" : ""));
    fields.emplace_back("keys hashed", group_digits(j.keys_hashed) +
                                           " (each key up to the furthest point once; the workers' own progress "
                                           "lines prove at least " + group_digits(j.proven_hashed) + ")");
  } else {
    const uint64_t complete = static_cast<uint64_t>(
        std::count_if(summary.slices.begin(), summary.slices.end(), [](const SliceSummary& s) { return s.complete; }));
    const uint64_t slice_logs = summary.slices.size();
    fields.emplace_back("logs", count_of(slice_logs, "slice log", "slice logs") + " of " +
                                    printable_text(summary.searcher) + " (" + lines_text(logs) + ")");
    // The unsigned difference for the missing slices relies on merge_logs refusing a slice given
    // twice.
    fields.emplace_back("slices", group_digits(complete) + " complete, " +
                                      group_digits(summary.slices.size() - complete) + " cut short, " +
                                      group_digits(summary.slice_count - summary.slices.size()) + " missing, of " +
                                      group_digits(summary.slice_count));
    fields.emplace_back("keys hashed", point_text(j.keys_hashed) + " of " + group_digits(summary.total) + " (" +
                                           format_percent(j.keys_hashed, summary.total) +
                                           "; each key up to each slice's furthest point once; the workers' own "
                                           "progress lines prove at least " + group_digits(j.proven_hashed) + ")");
  }
  fields.emplace_back("collisions", group_digits(j.collisions));
  fields.emplace_back("expected (ideal)", format_number(j.expected, 3) + " (keys hashed / 2^" + std::to_string(kFingerprintBits) + ")");
  fields.emplace_back("chance of >= " + group_digits(j.collisions), format_probability(j.log_chance));
  // The bound's line is left out without a verdict, since the counts then say nothing about the
  // hash.
  if (outcome_of(summary, j) != Outcome::no_verdict) fields.emplace_back(bound_label(j), bound_text(j));
  fields.emplace_back("verdict", verdict_text(logs, summary, j));
  return fields;
}

void write_log_report(LogReportOut& out, const std::string& title, const std::vector<LogInput>& logs,
                  const SearchSummary& summary, const Judgement& j) {
  put(out, "Collision search report: " + title + "\n");
  // The fields go out as one piece, so their common column width is settled before put sees them.
  std::string field_text;
  add_fields(field_text, log_report_fields(logs, summary, j));
  put(out, field_text);
  if (summary.sliced) add_slices(out, logs, summary);
  add_notes(out, logs, summary);
}
