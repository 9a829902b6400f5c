// Searcher output made to order: the lines a run that got to `end_point`
// prints, with collisions at the given visit counters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/searcher_log.h"
#include "report/verdict.h"

// Every worker's progress lines up to its last power of two within
// end_point, and the collision lines, merged in order of enumeration point
// and numbered in that order. Lines end with `line_end`.
std::string synthetic_log(uint64_t end_point, const std::vector<uint64_t>& collision_counters,
                          const std::string& line_end = "\n");

std::string progress_line(int f, int thread);
std::string collision_line(uint64_t counter, uint64_t number);

// Reads a whole log held in memory; the state keeps any error.
bool read_log_text(LogState& state, const std::string& text, bool skip_unknown = false);
