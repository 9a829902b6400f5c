// The text report that collide_report prints.
#pragma once

#include <string>
#include <vector>

#include "report/merged_search.h"
#include "report/verdict.h"

std::string format_report(const std::string& title, const std::vector<LogInput>& logs, const SearchSummary& summary,
                          const Judgement& judgement);

// "1st", "2nd", "3rd", "4th", ..., "11th", "21st".
std::string ordinal(uint64_t n);

// Runs of slice numbers as "0-2, 5, 7-999".
std::string format_runs(const std::vector<SliceRun>& runs);
