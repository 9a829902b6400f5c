/*
 * Writes the result of merging one bucket of a search's records as text, reads it back with checks
 * on each line, and adds the buckets of one merge into a single result. The text has a fixed line
 * order that format_bucket_result and parse_bucket_result must share. Bucket 0 alone lists the
 * record files; the others carry their number and a digest, by which sum_bucket_results recognises
 * buckets of the same merge. The sum relies on results that have passed the parser, and on the
 * line numbers it left in each PairsBucket for error messages.
 */
#include "lib/pairs_merge/pairs_bucket.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <iterator>

#include <xxhash.h>

#include "lib/cli/number.h"
#include "lib/keys/family_line.h"
#include "lib/keys/key_position.h"

namespace {

std::string u64(uint64_t v) { return std::to_string(v); }

std::string hex(uint64_t v) {
  char text[20];
  std::snprintf(text, sizeof text, "%016" PRIx64, v);
  return text;
}

// Splits off the next word (up to a blank or the end) of `line`.
std::string_view next_word(std::string_view& line) {
  // Without a blank, npos makes the word the whole rest and leaves `line` empty, so reading past
  // the last field yields an empty word.
  const size_t blank = line.find(' ');
  const std::string_view word = line.substr(0, blank);
  line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
  return word;
}

// A count as printf prints it, or a hash word as its 16 hex digits.
bool parse_number(std::string_view text, uint64_t& value, int base = 10) {
  // Exactly 16 digits are asked for because hex() pads with zeros; a shorter hash word is a
  // damaged one.
  if (base == 16) return text.size() == 16 && parse_hex(text, value);
  return parse_decimal(text, value);
}

// A file line's STATE.
constexpr uint64_t kFileCutShort = 0, kFileComplete = 1, kFileHeaderCutShort = 2;

uint64_t file_state(const SampleFileSummary& f) {
  // A header cut short takes precedence over the coverage's complete flag, as STATE can hold one
  // value only.
  return f.header_cut_short ? kFileHeaderCutShort : f.coverage.complete ? kFileComplete : kFileCutShort;
}

// This text is both what bucket 0 lists and what the digest is taken of, so the parser can check
// the digest by formatting the files it read. The path comes last because it may contain blanks.
std::string file_lines(const PairsResult& r) {
  std::string out;
  for (const SampleFileSummary& f : r.files) {
    const SampleCoverage& c = f.coverage;
    out += "file " + u64(f.k) + " " + u64(f.first) + " " + u64(f.last) + " " + u64(c.records) + " " +
           u64(c.covered_records) + " " + u64(c.keys_covered) + " " + u64(file_state(f)) + " " + u64(c.torn_bytes) +
           " " + f.source + "\n";
  }
  return out;
}

uint64_t digest_of(const std::string& text) { return XXH3_64bits(text.data(), text.size()); }

// n (n - 1) / 2, the pairs of n records, or 2^64 - 1 where the tally's
// counts stop (add_counts).
uint64_t pairs_among(uint64_t n) {
  uint64_t pairs = 0;
  if (n < 2) return 0;
  // The even one of the two factors is halved before multiplying, so the division is exact and
  // only a result too large can overflow: 5 records give 5 * 2 = 10 pairs, 6 give 3 * 5 = 15.
  const bool over = n % 2 == 0 ? __builtin_mul_overflow(n / 2, n - 1, &pairs)
                               : __builtin_mul_overflow(n, (n - 1) / 2, &pairs);
  return over ? ~uint64_t{0} : pairs;
}

// What a line of a partial result can hold, given the lines before it: each
// check gives the reason it fails, or "" for a line that one merge can
// have written.

std::string check_file(const PairsResult& r, const SampleFileSummary& f) {
  const SampleCoverage& c = f.coverage;
  // Slices count from 0, so k = n is already outside. This must come before slice_range is asked
  // for the slice.
  if (f.k >= r.n) return "slice " + u64(f.k) + " is no slice of " + u64(r.n);
  const SliceRange range = slice_range(f.k, r.n, r.total);
  if (f.first != range.first || f.last != range.last)
    return "slice " + u64(f.k) + "'s range is keys " + u64(range.first) + " to " + u64(range.last) + ", not " +
           u64(f.first) + " to " + u64(f.last);
  // Both ends belong to the range: keys 11 to 20 are 10 keys.
  const uint64_t keys = f.last - f.first + 1;
  if (c.records > keys) return u64(c.records) + " records of " + u64(keys) + " keys: a key is sampled once at most";
  if (c.covered_records > c.records || c.keys_covered > keys)
    return "more records or keys covered than the file holds";
  if (c.complete && (c.keys_covered != keys || c.covered_records != c.records))
    return "a complete file covers all its keys and records";
  if (c.torn_bytes >= kSampleRecordBytes) return "a torn record of " + u64(c.torn_bytes) + " bytes, a whole one or more";
  // Such a file has no readable record, so each count must be zero, and the state is accepted only
  // for a search of more than one slice.
  if (f.header_cut_short && (r.n == 1 || c.records != 0 || c.keys_covered != 0 || c.torn_bytes != 0))
    return "a slice's file cut short in its header holds nothing";
  return "";
}

// A curve of `keys` keys (records) of the bucket, up to its last b; h1's
// low bits agree no more beyond 64 - D, where its sampled bits begin.
std::string check_curve(const CurveTally& t, Curve curve, int sample_bits) {
  const std::string count = curve == Curve::h2_top ? "the curve's count"
                                                  : std::string("the count of the curve of ") + curve_title(curve);
  // The index of the curve's last meaningful point, since agree[0] stands for b = kCurveFirstBits.
  const int last = curve_last_bits(curve, sample_bits) - kCurveFirstBits;
  for (int i = 0; i < kCurvePoints; ++i) {
    if (t.agree[i] > pairs_among(t.keys))
      return count + " at b = " + std::to_string(kCurveFirstBits + i) + " is more than the " +
             u64(pairs_among(t.keys)) + " pairs of the " + u64(t.keys) + " records merged";
    if (i > 0 && t.agree[i] > t.agree[i - 1])
      return count + " rises from b = " + std::to_string(kCurveFirstBits + i - 1) + " to " +
             std::to_string(kCurveFirstBits + i) + ": pairs that agree in more bits are among those that agree in fewer";
    // Beyond that point h1's further bits are zero in each sampled record, so pairs that agreed so
    // far go on agreeing and the count has to stay level. With D = 8, that is beyond b = 56.
    if (curve == Curve::h1_low && i > last && t.agree[i] != t.agree[last])
      return count + " changes beyond b = " + std::to_string(kCurveFirstBits + last) +
             ", where the sampled bits, zero in every record, begin";
  }
  return "";
}

std::string curve_counts_text(const CurveTally& t) {
  std::string out;
  for (uint64_t a : t.agree) out += " " + u64(a);
  return out;
}

// The counts of a "curve" line after its word (and its keys, for the other curves).
bool parse_curve_counts(std::string_view line, CurveTally& t) {
  // Takes as many counts as the tally has points; a count missing or left over refuses the line.
  for (uint64_t& count : t.agree)
    if (!parse_number(next_word(line), count)) return false;
  return line.empty();
}

std::string check_pairs(const PairsTally& t) {
  // A hash found in m records gives m - 1 pairs with its first record, so the most is reached when
  // all the records share one hash: records - 1.
  if (t.first_key_pairs > (t.records == 0 ? 0 : t.records - 1))
    return u64(t.first_key_pairs) + " pairs of a hash's first record among " + u64(t.records) + " records";
  // The pairs with a first record bound the full pairs from both sides. Three of them mean at
  // least 3 full pairs, when three hashes occur twice each, and at most 6, when one hash occurs
  // four times.
  if (t.full_pairs < t.first_key_pairs || t.full_pairs > pairs_among(t.first_key_pairs + 1))
    return u64(t.full_pairs) + " pairs equal in all 128 bits cannot hold " + u64(t.first_key_pairs) +
           " of a hash's first record";
  // Records equal in all 128 bits are also equal in h2, so they are among the pairs at the curve's
  // last point.
  if (t.full_pairs > curve_counts(t, Curve::h2_top)[kCurvePoints - 1])
    return "more pairs equal in all 128 bits than the curve's pairs equal in all 64 bits of h2";
  return "";
}

std::string check_collision(const PairsResult& r, const PairsBucket& bucket, const FullCollision& c) {
  // Positions count from 1, and the earlier key comes first; equal positions would pair a key with
  // itself.
  if (c.first < 1 || c.first >= c.second || c.second > r.total)
    return "a full collision at positions " + u64(c.first) + " and " + u64(c.second) +
           ", not two keys of the search in order (1 to " + u64(r.total) + ")";
  if (!is_sampled({c.h1, c.h2}, sample_mask(r.bits)))
    return "a full collision whose h1 is not sampled (its top " + std::to_string(r.bits) + " bits are not all zero)";
  if (!in_bucket(bucket, c.h2)) return "a full collision whose h2 does not begin with the bucket's bits";
  const std::vector<FullCollision>& listed = r.tally.collisions;
  // The order is by h2, then h1. Equal neighbours are allowed, because a hash with three records
  // is listed as two collisions.
  if (!listed.empty() && (c.h2 < listed.back().h2 || (c.h2 == listed.back().h2 && c.h1 < listed.back().h1)))
    return "a full collision out of the order of the hashes";
  // The "pairs" line has been read by now, so the number of collisions to come is known and the
  // first one too many is refused here; too few show at "end".
  if (listed.size() == std::min(r.tally.first_key_pairs, kMaxListedPairs))
    return "a full collision beyond the " + u64(listed.size()) + " that the \"pairs\" line lists";
  return "";
}

// The record file whose range holds `position`, of files in slice order.
const SampleFileSummary* file_holding(const std::vector<SampleFileSummary>& files, uint64_t position) {
  // Finds the first file that starts after the position; the one before it is the only candidate.
  // With files for keys 1 to 10 and 21 to 30, position 15 picks the first file, whose last key 10
  // then rules it out. The pointer returned points into `files`.
  const auto after = std::upper_bound(files.begin(), files.end(), position,
                                      [](uint64_t p, const SampleFileSummary& f) { return p < f.first; });
  if (after == files.begin() || position > std::prev(after)->last) return nullptr;
  return &*std::prev(after);
}

}  // namespace

std::string format_bucket_result(const PairsResult& r, const PairsBucket& bucket) {
  std::string out = kBucketMagicLine;
  out += "bucket " + u64(bucket.b) + "/" + std::to_string(bucket.p) + "\n";
  out += "searcher " + r.searcher + "\n";
  if (r.has_plugin) out += plugin_line_text(r.plugin.name, r.plugin.digest, r.plugin.path) + "\n";
  // The default family is left unwritten; the parser starts from a fresh PairsResult, so a missing
  // line reads back as the default.
  if (r.family != kDefaultFamily)
    out += family_line(r.family) + "\n";
  out += "search " + u64(r.n) + " " + u64(r.total) + "\n";
  out += "bits " + std::to_string(r.bits) + "\n";
  const std::string files = file_lines(r);
  out += "files " + u64(r.files.size()) + " " + hex(digest_of(files)) + "\n";
  // The digest above is written for each bucket, so the others can still be matched to this list.
  if (bucket.b == 0) out += files;
  // The first curve has no key count of its own: the parser takes it from the "merged" line.
  out += "merged " + u64(r.tally.records) + "\ncurve" + curve_counts_text(r.tally.curves[curve_index(Curve::h2_top)]) +
         "\n";
  // These curves carry their own key counts, which need not equal this bucket's records; they have
  // to match the record files only once the buckets are summed. The parser expects the same order,
  // h2's low bits first.
  for (Curve c : {Curve::h2_low, Curve::h1_low}) {
    const CurveTally& t = r.tally.curves[curve_index(c)];
    out += "curve-" + std::string(curve_name(c)) + " " + u64(t.keys) + curve_counts_text(t) + "\n";
  }
  out += "pairs " + u64(r.tally.full_pairs) + " " + u64(r.tally.first_key_pairs) + "\n";
  for (const FullCollision& c : r.tally.collisions)
    out += "collision " + u64(c.first) + " " + u64(c.second) + " " + hex(c.h1) + " " + hex(c.h2) + "\n";
  // The closing line lets the parser tell a whole result from one cut short at the end of a line.
  return out + "end\n";
}

// Tests the prefix rather than the whole first line, so a result of another version is still
// recognised and gets the parser's message about it.
bool is_bucket_result(std::string_view head) { return head.starts_with(kBucketMagicPrefix); }

bool parse_bucket_result(std::string_view text, PairsResult& r, PairsBucket& bucket, std::string& error) {
  // Starts from an empty result, so nothing of an earlier parse survives. After a failure `r` and
  // `bucket` may be partly filled and only `error` is of use.
  r = PairsResult{};
  if (!text.starts_with(kBucketMagicLine)) {
    const std::string_view magic(kBucketMagicLine, std::string_view(kBucketMagicLine).size() - 1);
    error = text.starts_with(kBucketMagicPrefix)
                ? "a partial result of another version of collide_pairs (it does not begin with \"" +
                      std::string(magic) + "\"): make it again with this one"
                : "not a partial result of collide_pairs --bucket (it does not begin with \"" + std::string(magic) + "\")";
    return false;
  }
  text.remove_prefix(std::string_view(kBucketMagicLine).size());
  // The first line has been consumed already, so the count starts at 1 and the loop's increment
  // makes the bucket line number 2.
  uint64_t line_number = 1, pairs_line = 0;
  bool ended = false, files_seen = false, merged = false, curve = false, pairs = false, family_seen = false;
  int other_curves = 0;  // of h2's low bits, then h1's
  constexpr Curve kOtherCurves[] = {Curve::h2_low, Curve::h1_low};
  // The steps fix the order of the header lines. Within kBody the flags do the same: each kind of
  // line is accepted only once what its checks depend on has been read.
  enum Step { kBucket, kSearcher, kPluginOrSearch, kBits, kBody } step = kBucket;
  while (!text.empty() && !ended) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) break;  // a last line without its end: cut short
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    ++line_number;
    auto bad = [&](const char* what) {
      error = "line " + std::to_string(line_number) + " is not " + what;
      return false;
    };
    // Turns a check's reason into the error; true means that the reason was empty and the line may
    // stand.
    auto refuse = [&](const std::string& why) {
      if (why.empty()) return true;
      error = "line " + std::to_string(line_number) + ": " + why;
      return false;
    };
    // Plugin and family lines are matched whole, while `line` loses its first word below.
    const std::string_view full = line;
    const std::string_view word = next_word(line);
    uint64_t a = 0, b = 0;
    switch (step) {
      case kBucket: {
        const size_t slash = line.find('/');
        // The range of P is tested before the shift that uses it, and B has to be below 2^P: with
        // P = 3, 0 to 7.
        if (word != "bucket" || slash == std::string_view::npos || !parse_number(line.substr(0, slash), a) ||
            !parse_number(line.substr(slash + 1), b) || b < 1 || b > kMaxBucketBits || a >= (uint64_t{1} << b))
          return bad("\"bucket B/P\"");
        // Sets the remaining fields to their defaults as well, which clears a reused bucket.
        bucket = {a, static_cast<int>(b)};
        step = kSearcher;
        break;
      }
      case kSearcher:
        if (word != "searcher" || !valid_searcher_name(line)) return bad("\"searcher NAME\"");
        r.searcher = std::string(line);
        step = kPluginOrSearch;
        break;
      case kPluginOrSearch: {
        // Both optional lines leave `step` as it is, so the next line is tried here again. A
        // plugin line is accepted once and only before the family line; a repeated one falls
        // through to "search" and is refused.
        if (!r.has_plugin && !family_seen && match_plugin_line(full, r.plugin) == LogLineMatch::full) {
          r.has_plugin = true;
          break;
        }
        LogLineFields fields;
        if (!family_seen && match_log_line(kFamilyLinePattern, full, fields) == LogLineMatch::full) {
          if (!family_of_line(fields, &r.family)) return bad("a family's line with its number of keys");
          family_seen = true;
          break;
        }
        if (word != "search" || !parse_number(next_word(line), r.n) || !parse_number(line, r.total) || r.n == 0 ||
            r.n > r.total)
          return bad("\"search N TOTAL\"");
        // Only the "search" line shows that no plugin line is to come, so a missing one can be
        // reported no earlier.
        if (const std::string misfit = plugin_line_misfit(r.searcher, r.has_plugin); !misfit.empty()) return refuse(misfit);
        if (r.total != family_key_count(r.family))
          return refuse("the search's " + u64(r.total) + " keys are not the " + u64(family_key_count(r.family)) +
                        " of its family, the " + family_text(r.family));
        step = kBits;
        break;
      }
      case kBits:
        if (word != "bits" || !parse_number(line, a) || a < kPairsMinBits || a > kPairsMaxBits)
          return bad("\"bits D\"");
        r.bits = static_cast<int>(a);
        step = kBody;
        break;
      case kBody:
        if (word == "files" && !files_seen && r.files.empty()) {
          if (!parse_number(next_word(line), bucket.file_count) || !parse_number(line, bucket.files_digest, 16) ||
              bucket.file_count == 0)
            return bad("\"files F DIGEST\"");
          // Each slice has at most one record file.
          if (bucket.file_count > r.n) return refuse(u64(bucket.file_count) + " files of " + u64(r.n) + " slices");
          files_seen = true;
        } else if (word == "file" && files_seen && bucket.b == 0 && !merged) {
          SampleFileSummary f;
          SampleCoverage& c = f.coverage;
          uint64_t state = 0;
          // The chain runs left to right and each next_word takes one field, so its order is the
          // format's order. What remains after the torn bytes is the path, blanks included, and it
          // must not be empty.
          if (!parse_number(next_word(line), f.k) || !parse_number(next_word(line), f.first) ||
              !parse_number(next_word(line), f.last) || !parse_number(next_word(line), c.records) ||
              !parse_number(next_word(line), c.covered_records) || !parse_number(next_word(line), c.keys_covered) ||
              !parse_number(next_word(line), state) || state > kFileHeaderCutShort ||
              !parse_number(next_word(line), c.torn_bytes) || line.empty())
            return bad("\"file K FIRST LAST RECORDS COVERED KEYS_COVERED STATE TORN PATH\"");
          c.complete = state == kFileComplete;
          f.header_cut_short = state == kFileHeaderCutShort;
          f.source = std::string(line);
          // Strictly rising slices rule out a file listed twice and give file_holding the order
          // its binary search needs.
          if (!r.files.empty() && r.files.back().k >= f.k) return bad("a file of a later slice than the one before");
          if (!refuse(check_file(r, f))) return false;
          r.files.push_back(std::move(f));
        } else if (word == "merged" && files_seen && !merged) {
          if (!parse_number(line, r.tally.records)) return bad("\"merged M\"");
          merged = true;
          // Kept for the sum, which can compare this count with the record files only when it has
          // bucket 0's list.
          bucket.merged_line = line_number;
        } else if (word == "curve" && merged && !curve) {
          CurveTally& t = r.tally.curves[curve_index(Curve::h2_top)];
          t.keys = r.tally.records;
          if (!parse_curve_counts(line, t)) return bad("\"curve\" with 41 counts");
          if (!refuse(check_curve(t, Curve::h2_top, r.bits))) return false;
          curve = true;
        } else if (curve && other_curves < 2 &&
                   word == "curve-" + std::string(curve_name(kOtherCurves[other_curves]))) {
          const Curve c = kOtherCurves[other_curves];
          CurveTally& t = r.tally.curves[curve_index(c)];
          if (!parse_number(next_word(line), t.keys) || !parse_curve_counts(line, t))
            return bad(("\"curve-" + std::string(curve_name(c)) + " KEYS\" with 41 counts").c_str());
          if (!refuse(check_curve(t, c, r.bits))) return false;
          ++other_curves;
        } else if (word == "pairs" && other_curves == 2 && !pairs) {
          if (!parse_number(next_word(line), r.tally.full_pairs) || !parse_number(line, r.tally.first_key_pairs))
            return bad("\"pairs FULL FIRST_KEY\"");
          if (!refuse(check_pairs(r.tally))) return false;
          pairs = true;
          // A wrong number of collisions is noticed only at "end", but the message names this
          // line.
          pairs_line = line_number;
        } else if (word == "collision" && pairs) {
          FullCollision c{};
          if (!parse_number(next_word(line), c.first) || !parse_number(next_word(line), c.second) ||
              !parse_number(next_word(line), c.h1, 16) || !parse_number(line, c.h2, 16))
            return bad("\"collision FIRST SECOND H1 H2\"");
          if (!refuse(check_collision(r, bucket, c))) return false;
          if (r.tally.collisions.empty()) bucket.first_collision_line = line_number;
          r.tally.collisions.push_back(c);
        } else if (word == "end" && pairs && line.empty()) {
          if (r.tally.collisions.size() != std::min(r.tally.first_key_pairs, kMaxListedPairs)) {
            error = "line " + std::to_string(pairs_line) + ": the pairs line asks for " +
                    u64(std::min(r.tally.first_key_pairs, kMaxListedPairs)) +
                    " full collisions listed, the lines after it list " + u64(r.tally.collisions.size());
            return false;
          }
          ended = true;
        } else {
          return bad("the next line of a partial result");
        }
        break;
    }
  }
  if (!ended) {
    error = "the partial result is cut short after line " + std::to_string(line_number);
    return false;
  }
  // Anything after "end" is refused, such as a second result appended to the first.
  if (!text.empty()) {
    error = "the partial result goes on after its \"end\" line";
    return false;
  }
  // Formats the files read once more and compares the digest, which catches a changed field or
  // path that passed the checks line by line. Other buckets have no list to compare; their digest
  // is held against bucket 0's in the sum.
  if (bucket.b == 0 &&
      (r.files.size() != bucket.file_count || digest_of(file_lines(r)) != bucket.files_digest)) {
    error = "the partial result's files are not those its \"files\" line counts";
    return false;
  }
  return true;
}

// `sources`, `results` and `buckets` run in parallel: index i is one partial result, its name for
// messages and its bucket. They may come in any order.
bool sum_bucket_results(const std::vector<std::string>& sources, std::vector<PairsResult>& results,
                        const std::vector<PairsBucket>& buckets, PairsResult& sum, std::string& error) {
  if (results.empty()) {
    error = "no partial result";
    return false;
  }
  const PairsResult& a = results.front();
  const int p = buckets.front().p;
  // Maps each B to the index of its result; results.size(), which is no valid index, marks a
  // bucket not yet seen.
  std::vector<size_t> of_bucket(size_t{1} << p, results.size());
  for (size_t i = 0; i < results.size(); ++i) {
    const PairsResult& b = results[i];
    // Has to precede the use of of_bucket: B is known to be below 2^P for its own P only, and the
    // table is sized by the first one's.
    if (buckets[i].p != p) {
      error = sources.front() + " is a bucket of " + std::to_string(p) + " bits, " + sources[i] + " of " +
              std::to_string(buckets[i].p) + ": sum the buckets of one P";
      return false;
    }
    // Libraries are compared by name and digest but not by path, so buckets may be merged with the
    // same library in different places.
    if (b.searcher != a.searcher || b.has_plugin != a.has_plugin || b.family != a.family ||
        (a.has_plugin && (a.plugin.name != b.plugin.name || a.plugin.digest != b.plugin.digest)) || b.n != a.n ||
        b.total != a.total || b.bits != a.bits || buckets[i].file_count != buckets.front().file_count ||
        buckets[i].files_digest != buckets.front().files_digest) {
      error = sources.front() + " and " + sources[i] +
              " are buckets of different merges (searcher, library, family, N, D or record files differ)";
      return false;
    }
    size_t& seen = of_bucket[buckets[i].b];
    if (seen != results.size()) {
      error = sources[seen] + " and " + sources[i] + " are both bucket " + std::to_string(buckets[i].b) + "/" +
              std::to_string(p) + ": give each bucket once";
      return false;
    }
    seen = i;
  }
  for (size_t b = 0; b < of_bucket.size(); ++b)
    if (of_bucket[b] == results.size()) {
      error = "bucket " + std::to_string(b) + "/" + std::to_string(p) + " is missing: the sum needs all " +
              std::to_string(of_bucket.size()) + " buckets";
      return false;
    }
  // The tally is emptied because the loop below adds bucket 0 again with the others.
  sum = results[of_bucket[0]];  // the one that lists the files
  sum.tally = PairsTally{};
  const uint64_t records = all_records(sum);
  for (size_t i = 0; i < results.size(); ++i) {
    const PairsTally& t = results[i].tally;
    const std::string at = sources[i] + ": line ";
    // No single bucket can hold more than the whole, and testing each before the addition lets the
    // message name the partial result and line at fault.
    if (t.records > records) {
      error = at + std::to_string(buckets[i].merged_line) + ": " + u64(t.records) +
              " records merged, more than the record files hold (" + u64(records) + ")";
      return false;
    }
    for (size_t c = 0; c < t.collisions.size(); ++c)
      for (const uint64_t position : {t.collisions[c].first, t.collisions[c].second})
        if (file_holding(sum.files, position) == nullptr) {
          error = at + std::to_string(buckets[i].first_collision_line + c) + ": a full collision at position " +
                  u64(position) + ", which none of the record files holds";
          return false;
        }
  }
  // Goes by B rather than by the order given. As a bucket's hashes begin with its bits, this is
  // also the order of h2.
  for (size_t b = 0; b < of_bucket.size(); ++b) add_tally(sum.tally, results[of_bucket[b]].tally);
  // Each record falls into one bucket, so the buckets together must hold exactly what the files
  // do. Too few records pass the test of each bucket above and show only here.
  if (sum.tally.records != all_records(sum)) {
    error = "the buckets hold " + std::to_string(sum.tally.records) + " records, the record files " +
            std::to_string(all_records(sum)) + ": the partial results are not of one merge";
    return false;
  }
  // The same holds for the keys of the other two curves, whose counts per bucket the parser could
  // not compare with the records merged.
  for (Curve c : {Curve::h2_low, Curve::h1_low})
    if (sum.tally.curves[curve_index(c)].keys != all_records(sum)) {
      error = "the buckets hold " + std::to_string(sum.tally.curves[curve_index(c)].keys) + " keys of " +
              curve_title(c) + ", the record files " + std::to_string(all_records(sum)) +
              " records: the partial results are not of one merge";
      return false;
    }
  return true;
}
