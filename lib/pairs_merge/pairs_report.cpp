/*
 * Puts a merge and its judgement into words: the full text report, and the verdict, bound and
 * correction sentences that it shares with other reports. format_pairs_report first collects
 * labelled fields, then appends the slices, the listed collisions, a table for each curve and the
 * notes on torn files. No statistics are computed here beyond choosing the least likely point, so
 * PairsResult and PairsJudgement must come from the same merge. The code relies on the files being
 * in ascending order of their slice number.
 */
#include "lib/pairs_merge/pairs_report.h"

#include <cstdio>

#include "lib/cli/printable_text.h"
#include "lib/keys/key_position.h"
#include "lib/keys/key_text.h"
#include "lib/log_report/log_report_text.h"
#include "lib/report_common/format.h"
#include "lib/report_common/rate_bound_text.h"

namespace {

// Zero is no power of two, so it is written without the bracket.
std::string point_text(uint64_t count) {
  return count == 0 ? "0" : group_digits(count) + " (" + format_power_of_two(count) + ")";
}

// hash128's line for the key at a position: "H1 H2  key-bits=LIST", which
// `hash128 --key-bits LIST` (with the family's --key-bytes) prints again.
std::string key_line(uint64_t position, const FullCollision& c, const KeyFamily& family) {
  // Both keys of a collision print the same H1 and H2, taken from the collision and not hashed
  // again here; only the key found from its position differs.
  return hash_line(c.h1, c.h2, "key-bits=" + key_bits_text(key_at_position(position, family)));
}

std::string slices_text(const std::vector<SliceRun>& runs) {
  // The singular needs one run that is also one slice long: a single run from 3 to 5 is still
  // "slices".
  const bool one = runs.size() == 1 && runs.front().first == runs.front().last;
  return (one ? "slice " : "slices ") + format_runs(runs);
}

// Writes the complete runs, then a line for each incomplete file, then the gaps. A search that is
// not cut into slices gets no line when complete, as its record file field says enough.
void add_slices(std::string& out, const PairsResult& r) {
  std::vector<SliceRun> complete, missing;
  pairs_slice_runs(r, complete, missing);
  if (r.n > 1 && !complete.empty()) out += "complete: " + slices_text(complete) + "\n";
  for (const SampleFileSummary& f : r.files) {
    if (f.coverage.complete) continue;
    // Such a file has no marks to count from, so it gets its own sentence in place of a share of
    // keys.
    if (f.header_cut_short) {
      out += "cut short: slice " + std::to_string(f.k) + " (" + printable_text(f.source) +
             ") covers nothing: the file ends inside its header (its searcher failed to start, or found its disk full)\n";
      continue;
    }
    // Both ends belong to the slice: first 100 and last 199 are 100 keys.
    const uint64_t count = f.last - f.first + 1;
    out += "cut short: " + (r.n > 1 ? "slice " + std::to_string(f.k) : std::string("the search")) + " (" +
           printable_text(f.source) + ") covers " + group_digits(f.coverage.keys_covered) + " of " +
           count_of(count, "key", "keys") + " (" + format_percent(f.coverage.keys_covered, count) + ") by its marks\n";
  }
  if (!missing.empty()) out += "missing: " + slices_text(missing) + "\n";
}

// Which of the full collisions the list below holds, when it is not all of them.
void add_listed_text(std::string& out, const PairsTally& t) {
  // Pairs can be left out for two reasons, and both may hold at once. If one hash is shared by 4
  // keys and no other is shared, there are 6 pairs and 3 listed, and the text says 3 were left out
  // of shared hashes. The second part appears only when the list reached kMaxListedPairs.
  const uint64_t listed = t.collisions.size();
  if (listed == t.full_pairs) return;
  out += "full collisions listed below: " + group_digits(listed) + " of " + group_digits(t.full_pairs);
  if (t.full_pairs > t.first_key_pairs)
    out += ", of a hash that g keys share the g - 1 pairs of its first key with the others (" +
           group_digits(t.full_pairs - t.first_key_pairs) + " pairs left out)";
  if (t.first_key_pairs > listed)
    out += ", the first " + group_digits(kMaxListedPairs) + " in the order of the hashes (" +
           group_digits(t.first_key_pairs - listed) + " more left out)";
  out += "\n";
}

// "1e-06 / 105 = 9.52e-09".
std::string threshold_text(const PairsJudgement& j) {
  // The significance of the whole report is divided by the number of tests, which keeps the chance
  // that an ideal hash fails any of them within it.
  return format_number(kSignificance, 3) + " / " + std::to_string(j.tests) + " = " +
         format_number(j.threshold_each, 3);
}

// "far more pairs agreeing in the top 24 bits of h2 than an ideal hash".
std::string excess_text(Curve curve, int bits) {
  const char* where = curve == Curve::h2_top ? "top" : "low";
  const char* word = curve == Curve::h1_low ? "h1" : "h2";
  return std::string("far more pairs agreeing in the ") + where + " " + std::to_string(bits) + " bits of " + word +
         " than an ideal hash";
}

// The least likely point of a curve.
int worst_bits_of(const PairsJudgement& j, Curve curve, int sample_bits) {
  // Chances are compared as logarithms, where smaller means less likely. The strict comparison
  // keeps the smallest b on a tie, and the search ends at the curve's own last b so that the
  // unused entries of the array are never chosen.
  int worst = kCurveFirstBits;
  for (int b = kCurveFirstBits; b <= curve_last_bits(curve, sample_bits); ++b)
    if (j.curve[curve_index(curve)][b - kCurveFirstBits].log_chance <
        j.curve[curve_index(curve)][worst - kCurveFirstBits].log_chance)
      worst = b;
  return worst;
}

// The keys needed depend on D, since a larger D keeps fewer records for the same keys and pairs
// grow with the square of the records. The last argument is the wording for a run whose speed is
// not known.
std::string needed_text(const PairsResult& r, const PairsJudgement& j) {
  return "ruling out twice the ideal rate at " + confidence_text(kBoundConfidence) +
         " (Bonferroni, as every bound here) takes about " + format_number(static_cast<double>(j.keys_needed), 3) +
         " keys (" + format_power_of_two(j.keys_needed) + ") at D = " + std::to_string(r.bits) +
         keys_to_go_text(j.keys_needed, j.keys_covered, r.total, j.speed,
                         "no times file beside the record files gives this run's speed");
}

// "the curves of h2's top bits (b = 24 to 64), h2's low bits (to 63) and h1's low bits (to 44)".
std::string curves_text(int sample_bits) {
  return "the curves of h2's top bits (b = " + std::to_string(kCurveFirstBits) + " to " +
         std::to_string(curve_last_bits(Curve::h2_top, sample_bits)) + "), h2's low bits (to " +
         std::to_string(curve_last_bits(Curve::h2_low, sample_bits)) + ") and h1's low bits (to " +
         std::to_string(curve_last_bits(Curve::h1_low, sample_bits)) + ")";
}

std::string bound_cell(const RateBound& b) {
  // A dash stands for a point with no bound. A one-sided bound shows only the upper rate; an
  // interval shows both ends, lowest first.
  if (!b.known) return "-";
  return b.interval ? ratio_text(b.low_ratio) + " to " + ratio_text(b.high_ratio) : ratio_text(b.high_ratio);
}

std::string bits_cell(const RateBound& b) {
  // The fewest bits belong to the highest rate, as more pairs than ideal look like a shorter hash.
  // A one-sided bound therefore shows the fewest bits, to be read as "at least".
  if (!b.known) return "-";
  return b.interval ? bits_text(b.fewest_bits) + " to " + bits_text(b.most_bits) : bits_text(b.fewest_bits);
}

void add_curve_table(std::string& out, const PairsResult& r, const PairsJudgement& j, Curve curve) {
  // The column titles are spaced by hand to fit the widths in the snprintf below; change them
  // together.
  const char* header =
      "   b          observed          expected  chance of as many or more  rate (x ideal)        ideal bits\n";
  switch (curve) {
    case Curve::h2_top: out += "birthday curve: pairs of the M records whose h2 agrees in its top b bits\n"; break;
    case Curve::h2_low: out += "birthday curve of h2's low bits: pairs of the M records whose h2 agrees in its low b bits\n"; break;
    case Curve::h1_low:
      out += "birthday curve of h1's low bits: pairs of the M records whose h1 agrees in its low b bits (its top " +
             std::to_string(r.bits) + " are the sampled ones)\n";
      break;
  }
  out += header;
  // Row b reads entry b - 24 of the curve, so the first row is entry 0. At D = 20 the table of
  // h1's low bits ends with b = 44.
  for (int b = kCurveFirstBits; b <= curve_last_bits(curve, r.bits); ++b) {
    const PairsPoint& p = j.curve[curve_index(curve)][b - kCurveFirstBits];
    char line[256];
    // The widths are minimums: a longer cell is not cut but pushes the rest of its row to the
    // right.
    std::snprintf(line, sizeof line, "  %2d  %16s  %16s  %-25s  %-20s  %s\n", b, group_digits(p.observed).c_str(),
                  format_number(p.expected, 6).c_str(), format_probability(p.log_chance).c_str(),
                  bound_cell(p.bound).c_str(), bits_cell(p.bound).c_str());
    out += line;
  }
}

}  // namespace

// The slices between the files given are missing: one run for each gap.
void pairs_slice_runs(const PairsResult& r, std::vector<SliceRun>& complete, std::vector<SliceRun>& missing) {
  // `next` is the lowest slice not yet accounted for, which works only with files in ascending
  // order and one for each slice at most. With n = 8 and files for 0, 1 and 4, slice 4 reveals the
  // gap 2 to 3, and the end of the loop leaves 5 to 7. A file that is cut short enters neither
  // list.
  uint64_t next = 0;
  for (const SampleFileSummary& f : r.files) {
    if (f.k > next) add_slice_run(missing, next, f.k - 1);
    next = f.k + 1;
    if (f.coverage.complete) add_slice_run(complete, f.k, f.k);
  }
  // The slices after the last file have no later file to reveal them, so they are added here.
  if (r.n > 1 && next < r.n) add_slice_run(missing, next, r.n - 1);
}

std::string point_name(const PointRef& ref, int sample_bits) {
  // The full collisions are named by the bits that can still differ, 128 - D, since the sampled
  // ones are zero in every record.
  if (ref.full) return "the " + std::to_string(point_bits(ref, sample_bits)) + " bits outside the sampled ones";
  const char* word = ref.curve == Curve::h1_low ? "h1" : "h2";
  const char* where = ref.curve == Curve::h2_top ? "top" : "low";
  return std::string(word) + "'s " + where + " " + std::to_string(ref.bits) + " bits";
}

std::string pairs_bound_label(const PairsJudgement& j) {
  // Must follow the same test as pairs_bound_text, so that the label fits the sentence beside it.
  const bool interval = pairs_outcome(j) == PairsOutcome::excess;
  return std::string(interval ? "interval" : "bound") + " (" + confidence_text(kBoundConfidence) + ")";
}

std::string pairs_bound_text(const PairsResult& r, const PairsJudgement& j) {
  // After an excess the point of interest is the least likely one, wherever it lies. Otherwise two
  // points are shown, since the one that proves the most bits need not be the one that limits the
  // rate most closely.
  if (pairs_outcome(j) == PairsOutcome::excess) {
    const PairsPoint& p = point_of(j, j.worst);
    return "least likely, " + rate_bound_text(p.bound, point_name(j.worst, r.bits), point_bits(j.worst, r.bits)) +
           " (" + count_of(p.observed, "pair", "pairs") + " where " + format_number(p.expected, 3) +
           " are expected)";
  }
  const PairsPoint& deepest = point_of(j, j.deepest);
  const PairsPoint& tightest = point_of(j, j.tightest);
  // Without two merged records there is no pair to bound, so neither point has numbers to show.
  if (!deepest.bound.known) return "none: fewer than two records merged";
  return "the most bits shown: " + point_name(j.deepest, r.bits) + " behave like at least " +
         bits_text(deepest.bound.fewest_bits) + " ideal bits (" + count_of(deepest.observed, "pair", "pairs") +
         " where " + format_number(deepest.expected, 3) + " are expected); the tightest rate: " +
         point_name(j.tightest, r.bits) + ", at most " + ratio_text(tightest.bound.high_ratio) +
         " times the ideal rate";
}

std::string correction_text(const PairsJudgement& j) {
  // The points number one less than the tests, as the records' count has no bound. At D = 20 the
  // sentence speaks of 104 tests and 103 points.
  return "Bonferroni over the " + std::to_string(j.tests) + " tests (" + std::to_string(j.points) +
         " points: every curve's and the full collisions, and the records' count): each fails below " +
         threshold_text(j) + "; each point's bound is at " + confidence_text(j.confidence_each) + ", so that all " +
         std::to_string(j.points) + " hold together at " + confidence_text(kBoundConfidence);
}

std::string pairs_verdict_text(const PairsResult& r, const PairsJudgement& j) {
  // Comes before all other findings: without a key proven hashed there is no expected count to
  // judge against. Records may still have been merged, and the bracket says so.
  if (pairs_outcome(j) == PairsOutcome::no_verdict)
    return "no verdict: the workers' marks in the record files prove no key hashed" +
           (j.merged == 0 ? std::string() : " (the " + count_of(j.merged, "record", "records") + " merged lie beyond them)");
  // Gathers each failed test, joined by semicolons; an empty text afterwards means that none
  // failed.
  std::string fails;
  auto add = [&](const std::string& why) { fails += (fails.empty() ? "" : "; ") + why; };
  if (j.full.excess)
    add(count_of(r.tally.full_pairs, "pair", "pairs") + " of keys equal in all 128 bits, far more than an ideal hash has");
  for (Curve c : kCurves) {
    // One point speaks for the whole curve. All points face the same threshold, so if the least
    // likely one shows no excess, no other does, and a curve with many failing points adds a
    // single reason.
    const int worst = worst_bits_of(j, c, r.bits);
    if (j.curve[curve_index(c)][worst - kCurveFirstBits].excess) add(excess_text(c, worst));
  }
  // This test works both ways, so the wording has to say on which side of the expected number the
  // records lie.
  if (j.count_off)
    add(std::string("far ") + (static_cast<double>(j.covered_records) < j.expected_records ? "fewer" : "more") +
        " records than an ideal hash samples: the sampled bits of h1 are biased");
  // A failed test outweighs a run that is too small: an excess is reported even if the bounds are
  // still wide.
  if (!fails.empty())
    return std::string(kExcessVerdict) + ": " + fails + " (chance below " + threshold_text(j) + " each)";
  const std::string tested = " (the records' count, " + curves_text(r.bits) + ", the full collisions)";
  if (!j.too_small) return std::string(kLikeIdealVerdict) + ": no chance below " + threshold_text(j) + tested;
  // A run can pass every test merely because it has few records. The text then adds what the
  // tightest bound leaves open and how many keys would settle it.
  const PairsPoint& tightest = point_of(j, j.tightest);
  const std::string below = tightest.bound.known ? too_small_text(tightest.bound)
                                                 : "this run is too small to rule out any rate: fewer than two records";
  return std::string(kLikeIdealVerdict) + " so far; " + below + ": no chance below " + threshold_text(j) + tested +
         "; " + needed_text(r, j);
}

// The fields are printed in the order they are added. The result must hold at least one file, as
// the branch for an unsliced search reads the first one.
std::string format_pairs_report(const std::string& title, const PairsResult& r, const PairsJudgement& j) {
  std::string out = "Sampled pairs report: " + title + "\n";
  ReportFields fields;
  if (r.has_plugin)
    fields.emplace_back("hash under test", r.plugin.name + ", from the plug-in library " +
                                               printable_text(r.plugin.path) + " (XXH3-128 of the file " +
                                               r.plugin.digest + ")");
  if (r.family != kDefaultFamily)
    fields.emplace_back("key family", family_text(r.family) + " (" + group_digits(r.total) + " keys)");
  if (r.n == 1) {
    fields.emplace_back("record file", printable_text(r.files.front().source) + " (a whole search of " +
                                           printable_text(r.searcher) + ")");
  } else {
    uint64_t complete = 0;
    for (const SampleFileSummary& f : r.files) complete += f.coverage.complete ? 1 : 0;
    fields.emplace_back("record files",
                        count_of(r.files.size(), "slice file", "slice files") + " of " + printable_text(r.searcher));
    // The missing slices are the total less the files, which holds only with at most one file for
    // each slice: 5 files of 8 slices, 4 of them complete, give 4 complete, 1 cut short and 3
    // missing.
    fields.emplace_back("slices", group_digits(complete) + " complete, " + group_digits(r.files.size() - complete) +
                                      " cut short, " + group_digits(r.n - r.files.size()) + " missing, of " +
                                      group_digits(r.n));
  }
  fields.emplace_back("keys covered", point_text(j.keys_covered) + " of " + group_digits(r.total) + " (" +
                                          format_percent(j.keys_covered, r.total) +
                                          "; what the workers' marks prove hashed)");
  fields.emplace_back("sampled", "keys whose hash has the top " + std::to_string(r.bits) +
                                     " bits of h1 zero (D = " + std::to_string(r.bits) + ")");
  // The merge takes in all records, but only those within the marks can be compared with the keys
  // covered, so the rest is shown apart.
  const uint64_t beyond = all_records(r) - j.covered_records;
  fields.emplace_back("records", group_digits(j.covered_records) + " in the keys covered" +
                                     (beyond > 0 ? " (and " + group_digits(beyond) +
                                                       " beyond the marks, merged but not counted here)"
                                                 : std::string()));
  fields.emplace_back("expected (ideal)",
                      format_number(j.expected_records, 6) + " (keys covered / 2^" + std::to_string(r.bits) + ")");
  fields.emplace_back("chance this far off", format_probability(j.log_count_chance) + " (either way)");
  fields.emplace_back("records merged", group_digits(j.merged) + " (M)");
  // M records make M (M - 1) / 2 pairs, and each agrees by chance in the 128 - D bits that are not
  // fixed by sampling, which gives the divisor 2^(129 - D). With M = 2^20 and D = 20 about 2^-69
  // pairs are expected.
  fields.emplace_back("full collisions",
                      group_digits(r.tally.full_pairs) + " (expected (ideal) " + format_number(j.full.expected, 3) +
                          " = M (M - 1) / 2^(129 - D); chance of >= " + group_digits(r.tally.full_pairs) + ": " +
                          format_probability(j.full.log_chance) + "; rate " + bound_cell(j.full.bound) +
                          " times ideal, like " + (j.full.bound.interval ? "" : "at least ") +
                          bits_cell(j.full.bound) + " ideal bits of " + std::to_string(point_bits({true}, r.bits)) +
                          ")");
  // The least likely point of the curves.
  PointRef worst{false, Curve::h2_top, kCurveFirstBits};
  // The search starts from the first point of the first curve, and a tie keeps the earlier curve.
  // The full collisions are not part of it, having a field of their own above.
  for (Curve c : kCurves) {
    const PointRef at{false, c, worst_bits_of(j, c, r.bits)};
    if (point_of(j, at).log_chance < point_of(j, worst).log_chance) worst = at;
  }
  const PairsPoint& w = point_of(j, worst);
  fields.emplace_back("birthday curve", "least likely at b = " + std::to_string(worst.bits) + " of " +
                                            curve_title(worst.curve) + ": " + count_of(w.observed, "pair", "pairs") +
                                            ", expected " + format_number(w.expected, 3) + ", chance of >= " +
                                            group_digits(w.observed) + ": " + format_probability(w.log_chance));
  fields.emplace_back("correction", correction_text(j));
  // Without a proven key there is nothing for a bound to rest on, so the field is left out
  // altogether.
  if (pairs_outcome(j) != PairsOutcome::no_verdict) fields.emplace_back(pairs_bound_label(j), pairs_bound_text(r, j));
  fields.emplace_back("verdict", pairs_verdict_text(r, j));
  add_fields(out, fields);
  add_slices(out, r);
  add_listed_text(out, r.tally);
  // The numbers shown count from 1. The distance needs the second position to be no smaller than
  // the first, as the difference is unsigned.
  for (size_t i = 0; i < r.tally.collisions.size(); ++i) {
    const FullCollision& c = r.tally.collisions[i];
    out += "full collision " + group_digits(i + 1) + ": keys " + group_digits(c.first) + " and " +
           group_digits(c.second) + " of the enumeration, " + group_digits(c.second - c.first) + " apart\n";
    out += "  " + key_line(c.first, c, r.family) + "\n  " + key_line(c.second, c, r.family) + "\n";
  }
  // The tables come after the collisions because they are long, and each is printed whatever the
  // verdict.
  for (Curve c : kCurves) add_curve_table(out, r, j, c);
  for (const SampleFileSummary& f : r.files)
    if (f.coverage.torn_bytes > 0)
      out += "note: " + printable_text(f.source) + " ends in a torn record (" +
             count_of(f.coverage.torn_bytes, "byte", "bytes") +
             " of " + std::to_string(kSampleRecordBytes) + "), dropped: the searcher stopped while writing it\n";
  return out;
}
