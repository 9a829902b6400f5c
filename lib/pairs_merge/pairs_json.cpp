/*
 * Writes the judged result of a merge as one JSON object. pairs_json opens the root and appends
 * the members in a fixed order to a single JsonText; each helper adds to whatever object or array
 * is open at the time, so it must close all that it opened before the next one runs. Counts,
 * hashes and slices come from PairsResult, chances and bounds from PairsJudgement, so the two have
 * to belong to the same merge.
 */
#include "lib/pairs_merge/pairs_json.h"

#include <cinttypes>
#include <cstdio>

#include "lib/log_report/log_report_json.h"
#include "lib/pairs_merge/pairs_report.h"
#include "lib/report_common/json_text.h"

namespace {

// A string and not a number, because many JSON readers keep integers exact only up to 2^53. The
// zeros in front keep the width at 16: 255 becomes "00000000000000ff". The 20 bytes hold the
// digits and the closing zero.
std::string hex_word(uint64_t v) {
  char text[20];
  std::snprintf(text, sizeof text, "%016" PRIx64, v);
  return json_string(text);
}

// Adds its members to the object the caller has open and leaves it open, so that a curve's point
// can put its b first and the full collisions can add their own counts after. `bits` is how many
// bits the point compares, which the bound is written for.
void add_count_point(JsonText& json, const PairsPoint& p, int bits) {
  json_item(json, "observed", json_count(p.observed));
  json_item(json, "expected", json_number(p.expected));
  add_json_chance(json, p.log_chance);
  json_item(json, "excess", json_bool(p.excess));
  add_json_bound(json, "bound", p.bound, bits);
}

// The short form of a point that the headline picks out. The full collisions belong to no curve,
// so their curve is null while b still gives the bits compared. A point without a known bound
// keeps both bound members as null, so the set of members stays the same.
void add_point_ref(JsonText& json, std::string_view key, const PairsResult& r, const PairsJudgement& j,
                   const PointRef& ref) {
  const PairsPoint& p = point_of(j, ref);
  json_open(json, key, '{', true);
  json_item(json, "point", json_string(point_name(ref, r.bits)));
  json_item(json, "curve", ref.full ? std::string(kJsonNull) : json_string(curve_name(ref.curve)));
  json_item(json, "b", std::to_string(point_bits(ref, r.bits)));
  json_item(json, "observed", json_count(p.observed));
  json_item(json, "expected", json_number(p.expected));
  json_item(json, "fewest_bits", p.bound.known ? json_number(p.bound.fewest_bits) : std::string(kJsonNull));
  json_item(json, "high_ratio", p.bound.known ? json_number(p.bound.high_ratio) : std::string(kJsonNull));
  json_close(json, '}');
}

// Needs full_pairs >= first_key_pairs >= the pairs listed, as the differences below are unsigned
// and would wrap to huge counts otherwise.
void add_full(JsonText& json, const PairsResult& r, const PairsJudgement& j) {
  const PairsTally& t = r.tally;
  json_open(json, "full", '{');
  add_count_point(json, j.full, point_bits({true}, r.bits));
  json_item(json, "first_key_pairs", json_count(t.first_key_pairs));
  json_item(json, "listed", json_count(t.collisions.size()));
  // A hash shared by 4 keys makes 6 equal pairs, of which 3 hold its first key; the other 3 are
  // counted here.
  json_item(json, "left_out_of_shared_hashes", json_count(t.full_pairs - t.first_key_pairs));
  // The list stops at kMaxListedPairs, so this is 0 until there are more first-key pairs than
  // that.
  json_item(json, "left_out_beyond_the_list", json_count(t.first_key_pairs - t.collisions.size()));
  json_open(json, "pairs", '[');
  for (const FullCollision& c : t.collisions) {
    json_open(json, "", '{', true);
    json_item(json, "first", json_count(c.first));
    json_item(json, "second", json_count(c.second));
    json_item(json, "h1", hex_word(c.h1));
    json_item(json, "h2", hex_word(c.h2));
    json_close(json, '}');
  }
  json_close(json, ']');
  json_close(json, '}');
}

// Each curve stops at its own last b, although the arrays run to 64 for all of them: at D = 20 the
// curve of h1's low bits has the 21 points from 24 to 44, and nothing is written for the entries
// beyond.
void add_curves(JsonText& json, const PairsResult& r, const PairsJudgement& j) {
  json_open(json, "curves", '[');
  for (Curve c : kCurves) {
    json_open(json, "", '{');
    json_item(json, "name", json_string(curve_name(c)));
    json_item(json, "title", json_string(curve_title(c)));
    json_item(json, "first_b", std::to_string(kCurveFirstBits));
    json_item(json, "last_b", std::to_string(curve_last_bits(c, r.bits)));
    json_open(json, "points", '[');
    for (int b = kCurveFirstBits; b <= curve_last_bits(c, r.bits); ++b) {
      json_open(json, "", '{', true);
      json_item(json, "b", std::to_string(b));
      add_count_point(json, j.curve[curve_index(c)][b - kCurveFirstBits], b);
      json_close(json, '}');
    }
    json_close(json, ']');
    json_close(json, '}');
  }
  json_close(json, ']');
}

// Sorts the slices by what their files tell. A slice whose file ends inside its header is listed
// as failed and not as missing, because pairs_slice_runs calls a slice missing only when no file
// has its number.
void add_slices(JsonText& json, const PairsResult& r) {
  json_open(json, "slices", '{');
  json_item(json, "n", json_count(r.n));
  json_item(json, "files", json_count(r.files.size()));
  std::vector<SliceRun> complete, missing, failed;
  pairs_slice_runs(r, complete, missing);
  for (const SampleFileSummary& f : r.files)
    if (f.header_cut_short) add_slice_run(failed, f.k, f.k);
  add_json_runs(json, "complete", complete);
  add_json_runs(json, "missing", missing);
  add_json_runs(json, "failed", failed);
  json_open(json, "cut_short", '[');
  for (const SampleFileSummary& f : r.files) {
    // Only incomplete files get an entry, with the key range they were to cover and the number of
    // keys their marks prove.
    if (f.coverage.complete) continue;
    json_open(json, "", '{', true);
    json_item(json, "slice", json_count(f.k));
    json_item(json, "file", json_string(f.source));
    json_item(json, "first", json_count(f.first));
    json_item(json, "last", json_count(f.last));
    json_item(json, "keys_covered", json_count(f.coverage.keys_covered));
    json_item(json, "header_cut_short", json_bool(f.header_cut_short));
    json_close(json, '}');
  }
  json_close(json, ']');
  json_close(json, '}');
}

}  // namespace

// Members that do not apply are mostly written as null and not dropped, so that a reader finds the
// same names in each report; the hash's name, digest and library are the exception and appear only
// with a plug-in.
std::string pairs_json(const std::string& title, const PairsResult& r, const PairsJudgement& j) {
  JsonText json;
  json_open(json, "", '{');
  // This name is the one is_collide_pairs_json looks for, so the two must change together.
  add_json_heading(json, "collide_pairs", title);
  json_item(json, "searcher", json_string(r.searcher));
  json_open(json, "hash", '{');
  json_item(json, "plugin", json_bool(r.has_plugin));
  if (r.has_plugin) {
    json_item(json, "name", json_string(r.plugin.name));
    json_item(json, "digest", json_string(r.plugin.digest));
    json_item(json, "library", json_string(r.plugin.path));
  }
  json_close(json, '}');
  const PairsOutcome outcome = pairs_outcome(j);
  json_open(json, "verdict", '{');
  json_item(json, "outcome", json_string(outcome_name(outcome)));
  json_item(json, "exit_status", std::to_string(verdict_exit_status(outcome)));
  json_item(json, "too_small", json_bool(j.too_small));
  json_item(json, "text", json_string(pairs_verdict_text(r, j)));
  json_close(json, '}');
  json_open(json, "keys", '{');
  json_item(json, "total", json_count(r.total));
  json_item(json, "covered", json_count(j.keys_covered));
  json_close(json, '}');
  json_open(json, "sample", '{');
  json_item(json, "bits", std::to_string(r.bits));
  json_item(json, "records", json_count(j.covered_records));
  // Records past the workers' marks are merged into the curves, but are left out of the count that
  // is held against the expected one.
  json_item(json, "records_beyond_marks", json_count(all_records(r) - j.covered_records));
  json_item(json, "expected", json_number(j.expected_records));
  add_json_chance(json, j.log_count_chance);
  json_item(json, "count_off", json_bool(j.count_off));
  json_close(json, '}');
  json_item(json, "records_merged", json_count(j.merged));
  json_open(json, "correction", '{');
  json_item(json, "method", json_string("bonferroni"));
  // The tests are one more than the points, because the records' count is tested but has no bound
  // of its own. At D = 20 there are 41 + 40 + 21 curve points and the full collisions, so 103
  // points and 104 tests.
  json_item(json, "points", std::to_string(j.points));
  json_item(json, "tests", std::to_string(j.tests));
  json_item(json, "significance", json_number(kSignificance));
  json_item(json, "threshold_each", json_number(j.threshold_each));
  json_item(json, "confidence", json_number(kBoundConfidence));
  json_item(json, "confidence_each", json_number(j.confidence_each));
  json_close(json, '}');
  add_full(json, r, j);
  add_curves(json, r, j);
  json_open(json, "headline", '{');
  add_point_ref(json, "deepest", r, j, j.deepest);
  add_point_ref(json, "tightest", r, j, j.tightest);
  add_point_ref(json, "worst", r, j, j.worst);
  json_close(json, '}');
  // The keys still needed to rule out twice the ideal rate mean something only while the hash
  // looks ideal; after an excess or without a verdict the member is null.
  if (outcome == PairsOutcome::like_ideal) add_json_needed(json, j.keys_needed, j.keys_covered, r.total, j.speed);
  else json_item(json, "needed", kJsonNull);
  add_slices(json, r);
  json_close(json, '}');
  return json_finish(json);
}

bool is_collide_pairs_json(std::string_view head) { return is_json_report_of(head, "collide_pairs"); }
