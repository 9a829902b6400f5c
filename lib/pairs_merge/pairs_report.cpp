#include "lib/pairs_merge/pairs_report.h"

#include <cstdio>

#include "lib/cli/printable_text.h"
#include "lib/keys/key_position.h"
#include "lib/keys/key_text.h"
#include "lib/log_report/report_text.h"
#include "lib/report_common/format.h"

namespace {

std::string point_text(uint64_t count) {
  return count == 0 ? "0" : group_digits(count) + " (" + format_power_of_two(count) + ")";
}

// hash128's line for the key at a position: "H1 H2  key-bits=LIST", which
// `hash128 --key-bits LIST` prints again; the position alone when the
// enumeration's key bits are not known.
std::string key_line(uint64_t position, const FullCollision& c, int key_bits) {
  if (key_bits == 0) return hash_line(c.h1, c.h2, "position=" + std::to_string(position));
  return hash_line(c.h1, c.h2, "key-bits=" + key_bits_text(key_at_position(position, key_bits)));
}

std::string slices_text(const std::vector<SliceRun>& runs) {
  const bool one = runs.size() == 1 && runs.front().first == runs.front().last;
  return (one ? "slice " : "slices ") + format_runs(runs);
}

// The slices between the files given are missing: one run for each gap.
void add_slices(std::string& out, const PairsResult& r) {
  std::vector<SliceRun> complete, missing;
  uint64_t next = 0;
  for (const PairsFileSummary& f : r.files) {
    if (f.k > next) add_slice_run(missing, next, f.k - 1);
    next = f.k + 1;
    if (f.coverage.complete) add_slice_run(complete, f.k, f.k);
  }
  if (r.n > 1 && next < r.n) add_slice_run(missing, next, r.n - 1);
  if (r.n > 1 && !complete.empty()) out += "complete: " + slices_text(complete) + "\n";
  for (const PairsFileSummary& f : r.files) {
    if (f.coverage.complete) continue;
    if (f.header_cut_short) {
      out += "cut short: slice " + std::to_string(f.k) + " (" + printable_text(f.source) +
             ") covers nothing: the file ends inside its header (its searcher failed to start, or found its disk full)\n";
      continue;
    }
    const uint64_t count = f.last - f.first + 1;
    out += "cut short: " + (r.n > 1 ? "slice " + std::to_string(f.k) : std::string("the search")) + " (" +
           printable_text(f.source) + ") covers " + group_digits(f.coverage.keys_covered) + " of " +
           count_of(count, "key", "keys") + " (" + format_percent(f.coverage.keys_covered, count) + ") by its marks\n";
  }
  if (!missing.empty()) out += "missing: " + slices_text(missing) + "\n";
}

// Which of the full collisions the list below holds, when it is not all of them.
void add_listed_text(std::string& out, const PairsTally& t) {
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

std::string threshold_text() { return format_number(kSignificance, 3); }

}  // namespace

std::string pairs_verdict_text(const PairsResult& r, const PairsJudgement& j) {
  if (pairs_outcome(j) == PairsOutcome::no_verdict)
    return "no verdict: the workers' marks in the record files prove no key hashed" +
           (j.merged == 0 ? std::string() : " (the " + count_of(j.merged, "record", "records") + " merged lie beyond them)");
  std::string fails;
  auto add = [&](const std::string& why) { fails += (fails.empty() ? "" : "; ") + why; };
  if (j.full_excess)
    add(count_of(r.tally.full_pairs, "pair", "pairs") + " of keys equal in all 128 bits, far more than an ideal hash has");
  if (j.curve_excess)
    add("far more pairs agreeing in the top " + std::to_string(j.worst_bits) + " bits of h2 than an ideal hash");
  if (j.count_off)
    add(std::string("far ") + (static_cast<double>(j.covered_records) < j.expected_records ? "fewer" : "more") +
        " records than an ideal hash samples: the sampled bits of h1 are biased");
  if (!fails.empty()) return std::string(kExcessVerdict) + ": " + fails + " (chance below " + threshold_text() + ")";
  return std::string(kLikeIdealVerdict) + ": no chance below " + threshold_text() + " (the records' count, the curve from b = " +
         std::to_string(kCurveFirstBits) + " to " + std::to_string(kCurveLastBits) + ", the full collisions)";
}

std::string format_pairs_report(const std::string& title, const PairsResult& r, const PairsJudgement& j) {
  std::string out = "Sampled pairs report: " + title + "\n";
  ReportFields fields;
  if (r.has_plugin)
    fields.emplace_back("hash under test", r.plugin.name + ", from the plug-in library " +
                                               printable_text(r.plugin.path) + " (XXH3-128 of the file " +
                                               r.plugin.digest + ")");
  if (r.n == 1) {
    fields.emplace_back("record file", printable_text(r.files.front().source) + " (a whole search of " +
                                           printable_text(r.searcher) + ")");
  } else {
    uint64_t complete = 0;
    for (const PairsFileSummary& f : r.files) complete += f.coverage.complete ? 1 : 0;
    fields.emplace_back("record files",
                        count_of(r.files.size(), "slice file", "slice files") + " of " + printable_text(r.searcher));
    fields.emplace_back("slices", group_digits(complete) + " complete, " + group_digits(r.files.size() - complete) +
                                      " cut short, " + group_digits(r.n - r.files.size()) + " missing, of " +
                                      group_digits(r.n));
  }
  fields.emplace_back("keys covered", point_text(j.keys_covered) + " of " + group_digits(r.total) + " (" +
                                          format_percent(j.keys_covered, r.total) +
                                          "; what the workers' marks prove hashed)");
  fields.emplace_back("sampled", "keys whose hash has the top " + std::to_string(r.bits) +
                                     " bits of h1 zero (D = " + std::to_string(r.bits) + ")");
  const uint64_t beyond = all_records(r) - j.covered_records;
  fields.emplace_back("records", group_digits(j.covered_records) + " in the keys covered" +
                                     (beyond > 0 ? " (and " + group_digits(beyond) +
                                                       " beyond the marks, merged but not counted here)"
                                                 : std::string()));
  fields.emplace_back("expected (ideal)",
                      format_number(j.expected_records, 6) + " (keys covered / 2^" + std::to_string(r.bits) + ")");
  fields.emplace_back("chance this far off", format_probability(j.log_count_chance) + " (either way)");
  fields.emplace_back("records merged", group_digits(j.merged) + " (M)");
  fields.emplace_back("full collisions",
                      group_digits(r.tally.full_pairs) + " (expected (ideal) " + format_number(j.full_expected, 3) +
                          " = M (M - 1) / 2^(129 - D); chance of >= " + group_digits(r.tally.full_pairs) + ": " +
                          format_probability(j.log_full_chance) + ")");
  const int worst = j.worst_bits - kCurveFirstBits;
  fields.emplace_back("birthday curve", "least likely at b = " + std::to_string(j.worst_bits) + ": " +
                                            count_of(r.tally.agree[worst], "pair", "pairs") + ", expected " +
                                            format_number(j.curve_expected[worst], 3) + ", chance of >= " +
                                            group_digits(r.tally.agree[worst]) + ": " +
                                            format_probability(j.log_curve_chance[worst]));
  fields.emplace_back("verdict", pairs_verdict_text(r, j));
  add_fields(out, fields);
  add_slices(out, r);
  add_listed_text(out, r.tally);
  const int key_bits = key_bits_of_total(r.total);
  for (size_t i = 0; i < r.tally.collisions.size(); ++i) {
    const FullCollision& c = r.tally.collisions[i];
    out += "full collision " + group_digits(i + 1) + ": keys " + group_digits(c.first) + " and " +
           group_digits(c.second) + " of the enumeration, " + group_digits(c.second - c.first) + " apart\n";
    out += "  " + key_line(c.first, c, key_bits) + "\n  " + key_line(c.second, c, key_bits) + "\n";
  }
  out += "birthday curve: pairs of the M records whose h2 agrees in its top b bits\n";
  out += "   b          observed          expected  chance of as many or more\n";
  for (int i = 0; i < kCurvePoints; ++i) {
    char line[160];
    std::snprintf(line, sizeof line, "  %2d  %16s  %16s  %s\n", kCurveFirstBits + i, group_digits(r.tally.agree[i]).c_str(),
                  format_number(j.curve_expected[i], 6).c_str(), format_probability(j.log_curve_chance[i]).c_str());
    out += line;
  }
  for (const PairsFileSummary& f : r.files)
    if (f.coverage.torn_bytes > 0)
      out += "note: " + printable_text(f.source) + " ends in a torn record (" +
             count_of(f.coverage.torn_bytes, "byte", "bytes") +
             " of " + std::to_string(kPairsRecordBytes) + "), dropped: the searcher stopped while writing it\n";
  return out;
}
