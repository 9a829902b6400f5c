// collide_report --json: the report as one JSON object, schema 1
// (docs/json-schema.md): the searcher and hash, the verdict and its exit
// status, the keys, the collisions, the bound, what ruling out twice the
// ideal rate takes, and the slices.
#pragma once

#include <string>
#include <vector>

#include "lib/log_report/merged_search.h"
#include "lib/log_report/verdict.h"
#include "lib/report_common/json_text.h"
#include "lib/report_common/rate_bound.h"

inline constexpr int kJsonSchema = 1;

// The value of --json that writes to standard output.
inline constexpr char kStandardOutputName[] = "-";

// `searcher` as collide_report names it ("" when the logs do not say).
std::string log_report_json(const std::string& title, const std::string& searcher, const std::vector<LogInput>& logs,
                        const SearchSummary& summary, const Judgement& judgement);

// What both programs write alike: the schema, the program and its version
// and the title, as the object's first items; a chance by its text and its
// base-10 log; a bound.
void add_json_heading(JsonText& json, const char* program, const std::string& title);
void add_json_chance(JsonText& json, double log_chance);
void add_json_bound(JsonText& json, std::string_view key, const RateBound& bound, int bits);
// Runs of slice numbers as [["0", "41"], ["43", "43"]].
void add_json_runs(JsonText& json, std::string_view key, const std::vector<SliceRun>& runs);
// What ruling out kRuledOutFactor times the ideal rate takes: the keys in
// all and more than `done`, and the time at the run's speed.
void add_json_needed(JsonText& json, uint64_t keys_needed, uint64_t done, uint64_t total, const RunSpeed& speed);

// The first bytes of a file: of a JSON report of `program`?
bool is_json_report_of(std::string_view head, const char* program);
bool is_collide_report_json(std::string_view head);
