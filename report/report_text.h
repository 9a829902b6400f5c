// The text report that collide_report prints.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "report/merged_search.h"
#include "report/verdict.h"

// The report's labelled lines, label and value, from the log(s) to the verdict.
using ReportFields = std::vector<std::pair<std::string, std::string>>;
ReportFields report_fields(const std::vector<LogInput>& logs, const SearchSummary& summary, const Judgement& judgement);

// The verdict line's value: "like an ideal hash: ...", "FAIL: ..." or "no verdict: ...".
std::string verdict_text(const std::vector<LogInput>& logs, const SearchSummary& summary, const Judgement& judgement);

std::string format_report(const std::string& title, const std::vector<LogInput>& logs, const SearchSummary& summary,
                          const Judgement& judgement);

// "1st", "2nd", "3rd", "4th", ..., "11th", "21st".
std::string ordinal(uint64_t n);

// Runs of slice numbers as "0-2, 5, 7-999".
std::string format_runs(const std::vector<SliceRun>& runs);
