/*
 * Writes a search report as one JSON object by appending to a single JsonText, so the order of the
 * calls is the order of the output and each json_open needs its json_close. log_report_json drives
 * the sections and takes their numbers from the merged summary and the judgement. Both must belong
 * to the logs vector passed with them, because slices and collisions point into it by index.
 * Sections that do not apply are written as null, so the top-level keys are the same in each
 * report. The heading's first items also serve to recognise a report by its opening bytes.
 */
#include "lib/log_report/log_report_json.h"

#include <cmath>

#include "lib/log_report/log_report_text.h"
#include "lib/report_common/format.h"
#include "project_version.h"

namespace {

// A speed of no source has no name: the null pointer tells the caller to write JSON null and must
// not reach json_string.
const char* speed_source_name(SpeedSource source) {
  switch (source) {
    case SpeedSource::times_files: return "times-files";
    case SpeedSource::timer_reports: return "timer-reports";
    case SpeedSource::none: break;
  }
  return nullptr;
}

}  // namespace

void add_json_runs(JsonText& json, std::string_view key, const std::vector<SliceRun>& runs) {
  json_open(json, key, '[', true);
  for (const SliceRun& run : runs) {
    json_open(json, "", '[');
    json_item(json, "", json_count(run.first));
    json_item(json, "", json_count(run.last));
    json_close(json, ']');
  }
  json_close(json, ']');
}

namespace {

// A slice whose searcher never started or could not set itself up.
bool failed_slice(const SliceSummary& s, const LogInput& log) {
  // An allocation or thread failure counts even when the log goes on to show keys, so one slice
  // can be listed under both "complete" and "failed".
  return s.empty_log || log.malloc_failures > 0 || log.thread_failures > 0;
}

void add_slices(JsonText& json, const std::vector<LogInput>& logs, const SearchSummary& summary) {
  if (!summary.sliced) {
    json_item(json, "slices", kJsonNull);
    return;
  }
  json_open(json, "slices", '{');
  json_item(json, "n", json_count(summary.slice_count));
  json_item(json, "logs", json_count(summary.slices.size()));
  add_json_runs(json, "complete", complete_slices(summary));
  add_json_runs(json, "missing", missing_slices(summary));
  std::vector<SliceRun> failed;
  // The slices come sorted by number from merge_logs, which add_slice_run needs to join
  // neighbours: failed slices 3, 4 and 7 become the runs 3 to 4 and 7 to 7.
  for (const SliceSummary& s : summary.slices)
    if (failed_slice(s, logs[s.log])) add_slice_run(failed, s.k, s.k);
  add_json_runs(json, "failed", failed);
  json_open(json, "cut_short", '[');
  for (const SliceSummary& s : summary.slices) {
    if (s.complete) continue;
    json_open(json, "", '{', true);
    json_item(json, "slice", json_count(s.k));
    json_item(json, "log", json_string(logs[s.log].source));
    json_item(json, "first", json_count(s.first));
    json_item(json, "last", json_count(s.last));
    json_item(json, "keys_hashed", json_count(s.keys_hashed));
    json_item(json, "empty_log", json_bool(s.empty_log));
    json_close(json, '}');
  }
  json_close(json, ']');
  json_close(json, '}');
}

}  // namespace

void add_json_needed(JsonText& json, uint64_t keys_needed, uint64_t done, uint64_t total, const RunSpeed& speed) {
  json_open(json, "needed", '{');
  json_item(json, "factor", json_number(kRuledOutFactor));
  json_item(json, "confidence", json_number(kBoundConfidence));
  json_item(json, "keys", json_count(keys_needed));
  // A total of 0 means the size of the search is not known, and then nothing can be said to lie
  // beyond it.
  const bool beyond = total != 0 && keys_needed > total;
  json_item(json, "beyond_total", json_bool(beyond));
  // The counts are unsigned, so a run that has already hashed more than is needed must give 0 here
  // instead of wrapping round to a huge number.
  const uint64_t more = keys_needed > done ? keys_needed - done : 0;
  json_item(json, "more_keys", json_count(more));
  // A time is given only when the search holds enough keys to get there and the speed is known and
  // above zero, since it is the divisor below. With 1000 more keys at 250 keys a second, "seconds"
  // is 4.
  const bool timed = !beyond && speed.source != SpeedSource::none && speed.keys_per_second > 0;
  const char* source = speed_source_name(speed.source);
  json_item(json, "speed_source", source != nullptr ? json_string(source) : std::string(kJsonNull));
  json_item(json, "keys_per_second",
            speed.keys_per_second > 0 ? json_number(speed.keys_per_second) : std::string(kJsonNull));
  json_item(json, "seconds",
            timed ? json_number(static_cast<double>(more) / speed.keys_per_second) : std::string(kJsonNull));
  json_close(json, '}');
}

namespace {

void add_onset(JsonText& json, const std::vector<LogInput>& logs, const SearchSummary& summary, const Judgement& j) {
  if (j.onset_collision == 0) {
    json_item(json, "onset", kJsonNull);
    return;
  }
  // onset_collision counts from 1 in the sorted collisions, 0 meaning no onset, hence the step
  // back by one for the index.
  const SearchCollision& c = summary.collisions[j.onset_collision - 1];
  json_open(json, "onset", '{');
  json_item(json, "collision", json_count(j.onset_collision));
  json_item(json, "point", json_count(j.onset_point));
  json_item(json, "number", json_count(c.number));
  json_item(json, "counter", json_count(c.counter));
  json_item(json, "slice", summary.sliced ? json_count(logs[c.log].slice.k) : std::string(kJsonNull));
  json_close(json, '}');
}

}  // namespace

void add_json_heading(JsonText& json, const char* program, const std::string& title) {
  json_item(json, "schema", std::to_string(kJsonSchema));
  json_item(json, "program", json_string(program));
  json_item(json, "version", json_string(kProjectVersion));
  json_item(json, "title", json_string(title));
}

void add_json_chance(JsonText& json, double log_chance) {
  json_item(json, "chance", json_string(format_probability(log_chance)));
  // log_chance is a natural logarithm, so dividing by ln 10 turns about -6.908 into -3. The cap at
  // 0 keeps a sum that was rounded slightly upwards from claiming a chance above 1.
  json_item(json, "log10_chance", json_number(std::min(0.0, log_chance) / std::log(10.0)));
}

void add_json_bound(JsonText& json, std::string_view key, const RateBound& b, int bits) {
  if (!b.known) {
    json_item(json, key, kJsonNull);
    return;
  }
  json_open(json, key, '{', true);
  json_item(json, "kind", json_string(b.interval ? "interval" : "upper"));
  json_item(json, "confidence", json_number(b.confidence));
  json_item(json, "bits", std::to_string(bits));
  json_item(json, "low_mean", json_number(b.low_mean));
  json_item(json, "high_mean", json_number(b.high_mean));
  json_item(json, "low_ratio", json_number(b.low_ratio));
  json_item(json, "high_ratio", json_number(b.high_ratio));
  json_item(json, "fewest_bits", json_number(b.fewest_bits));
  json_item(json, "most_bits", json_number(b.most_bits));
  json_close(json, '}');
}

std::string log_report_json(const std::string& title, const std::string& searcher, const std::vector<LogInput>& logs,
                        const SearchSummary& summary, const Judgement& j) {
  JsonText json;
  json_open(json, "", '{');
  add_json_heading(json, "collide_report", title);
  json_item(json, "searcher", searcher.empty() ? std::string(kJsonNull) : json_string(searcher));
  json_open(json, "hash", '{');
  const PluginLine* plugin = summary.plugin.get();
  json_item(json, "plugin", json_bool(plugin != nullptr));
  if (plugin != nullptr) {
    json_item(json, "name", json_string(plugin->name));
    json_item(json, "digest", json_string(plugin->digest));
    json_item(json, "library", json_string(plugin->path));
  }
  json_close(json, '}');
  const Outcome outcome = outcome_of(summary, j);
  json_open(json, "verdict", '{');
  json_item(json, "outcome", json_string(outcome_name(outcome)));
  json_item(json, "exit_status", std::to_string(verdict_exit_status(outcome)));
  json_item(json, "too_small", json_bool(j.too_small));
  json_item(json, "text", json_string(verdict_text(logs, summary, j)));
  json_close(json, '}');
  json_open(json, "keys", '{');
  json_item(json, "total", json_count(summary.total));
  json_item(json, "hashed", json_count(j.keys_hashed));
  json_item(json, "proven", json_count(j.proven_hashed));
  json_close(json, '}');
  json_open(json, "collisions", '{');
  json_item(json, "observed", json_count(j.collisions));
  json_item(json, "expected", json_number(j.expected));
  add_json_chance(json, j.log_chance);
  json_item(json, "fingerprint_bits", std::to_string(kFingerprintBits));
  json_close(json, '}');
  // Without a verdict the judged bound is withheld, and a default RateBound is passed in its
  // place.
  add_json_bound(json, "bound", outcome == Outcome::no_verdict ? RateBound{} : j.bound, kFingerprintBits);
  // This is written for a run like an ideal hash even when the run was large enough; the text
  // report mentions the keys needed only when it was too small.
  if (outcome == Outcome::like_ideal) add_json_needed(json, j.keys_needed, j.keys_hashed, summary.total, j.speed);
  else json_item(json, "needed", kJsonNull);
  add_onset(json, logs, summary, j);
  add_slices(json, logs, summary);
  json_close(json, '}');
  return json_finish(json);
}

bool is_json_report_of(std::string_view head, const char* program) {
  JsonText json;
  // Builds the start of a report with the same calls as add_json_heading and compares it as a
  // prefix, so the two must keep the same items in the same order. It stops before the version and
  // the title, which differ between reports, and leaves the object open on purpose. A head shorter
  // than this prefix is not recognised.
  json_open(json, "", '{');
  json_item(json, "schema", std::to_string(kJsonSchema));
  json_item(json, "program", json_string(program));
  return head.starts_with(json.out);
}

bool is_collide_report_json(std::string_view head) { return is_json_report_of(head, "collide_report"); }
