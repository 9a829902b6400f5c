// The text report that collide_report prints.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/log_report/merged_search.h"
#include "lib/log_report/verdict.h"

// The report's labelled lines, label and value, from the log(s) to the verdict.
using ReportFields = std::vector<std::pair<std::string, std::string>>;
// Appends the fields, their labels padded to one column (at least kMinLabelWidth).
inline constexpr size_t kMinLabelWidth = 20;
void add_fields(std::string& out, const ReportFields& fields);
// The value of the first field of `label` in a report that add_fields wrote
// (collide_pairs' too); empty when there is none.
std::string field_of_report(std::string_view report, std::string_view label);
ReportFields log_report_fields(const std::vector<LogInput>& logs, const SearchSummary& summary, const Judgement& judgement);

// The bound's line: "bound (99 %)", or "interval (99 %)" with an excess;
// and its value, "at most 12.3 times the ideal rate: ...".
std::string bound_label(const Judgement& judgement);
std::string bound_text(const Judgement& judgement);

// The verdict line's value: "like an ideal hash: ...", "FAIL: ..." or "no
// verdict: ...". A run too small to rule out twice the ideal rate is "like an
// ideal hash so far; this run is too small ...", with the keys that would
// rule it out and the time they take at the run's speed.
std::string verdict_text(const std::vector<LogInput>& logs, const SearchSummary& summary, const Judgement& judgement);

// Where the report goes: to `file` in pieces as it grows (the lines of a
// million cut-short slices are a text of hundreds of megabytes), or, with no
// file, all of it into `text`. `failed` is set when a write fails; the
// caller writes what is left in `text` and flushes.
inline constexpr size_t kLogReportOutChunk = 1 << 16;
struct LogReportOut {
  FILE* file = nullptr;
  std::string text;
  bool failed = false;
  int error = 0;  // errno of the failed write
};
void put(LogReportOut& out, const std::string& text);

void write_log_report(LogReportOut& out, const std::string& title, const std::vector<LogInput>& logs,
                  const SearchSummary& summary, const Judgement& judgement);
// The whole report as one text.
std::string format_log_report(const std::string& title, const std::vector<LogInput>& logs, const SearchSummary& summary,
                          const Judgement& judgement);

// A share: one decimal, or two significant digits for the tiny shares of a
// search cut into a million slices ("12.5 %", "0.0012 %").
std::string format_percent(uint64_t part, uint64_t whole);

// "1st", "2nd", "3rd", "4th", ..., "11th", "21st".
std::string ordinal(uint64_t n);

// Runs of slice numbers as "0-2, 5, 7-999".
std::string format_runs(const std::vector<SliceRun>& runs);
