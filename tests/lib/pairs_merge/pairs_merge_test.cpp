// The parts of collide_pairs on their own: the header and the marks, the
// curve's counting, the tails of the count test, the partial result's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "lib/keys/key_position.h"
#include "lib/pairs_merge/pairs_bucket.h"
#include "lib/pairs_merge/sample_file_scan.h"
#include "lib/pairs_merge/pairs_merge_sort.h"
#include "lib/pairs_merge/pairs_set.h"
#include "lib/pairs_merge/pairs_sort.h"
#include "lib/pairs_merge/pairs_tally.h"
#include "lib/pairs_merge/pairs_verdict.h"
#include "lib/platform/scratch_dir.h"
#include "lib/report_common/poisson.h"
#include "testkit/support/sample_records.h"
#include "tests/lib/report_common/poisson_reference.h"

namespace {

// The keys of a 40-bit enumeration: slice 1 of 4 is keys 190,025 to 380,049.
constexpr KeyFamily kFamily = {5, 5};
const uint64_t kTotal = family_key_count(kFamily);

SyntheticSampleFile small_spec() {
  SyntheticSampleFile s;
  s.k = 1;
  s.n = 4;
  s.family = kFamily;
  s.total = kTotal;
  s.bits = 8;
  return s;
}

TEST(SampleHeader, ReadsEveryLineAndRefusesEachFault) {
  SyntheticSampleFile plugin = small_spec();
  plugin.searcher = "collide_plugin";
  plugin.plugin_line = "plugin hash weak, XXH3-128 of the library file 0123456789abcdef0123456789abcdef, library /x/a b.so";
  SampleHeader h;
  std::string error;
  ASSERT_TRUE(parse_sample_header(sample_header_text(plugin), h, error)) << error;
  EXPECT_EQ(h.searcher, "collide_plugin");
  EXPECT_TRUE(h.has_plugin);
  EXPECT_EQ(h.plugin.path, "/x/a b.so");
  EXPECT_EQ(h.k, 1u);
  EXPECT_EQ(h.n, 4u);
  EXPECT_EQ(h.first, 190'025u);
  EXPECT_EQ(h.last, 380'049u);
  EXPECT_EQ(h.bits, 8);
  EXPECT_EQ(h.family, kFamily);
  EXPECT_EQ(h.header_bytes, sample_header_text(plugin).size());

  const std::string good = sample_header_text(small_spec());
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const struct {
    std::string head, reason;
  } cases[] = {
      {"", "cut short"},
      {"collide128 pai", "cut short"},
      {"PK\x03\x04 garbage", "not a sampled-pairs file"},
      {replaced("pairs 1", "pairs 2"), "not a sampled-pairs file"},
      {good.substr(0, good.size() - 3), "cut short after line 5"},
      {replaced("searcher collide_spooky", "searcher"), "line 2"},
      {replaced("searcher collide_spooky", "searcher collide_plugin"),
       "line 3 of the header: a file of collide_plugin without collide_plugin's line"},
      {replaced("searcher collide_spooky\n", "searcher collide_spooky\n" + plugin.plugin_line + "\n"),
       "line 3 of the header: collide_plugin's line naming the plug-in's library, in a file of collide_spooky"},
      {replaced("slice 1/4", "slice 4/4"), "K below N"},
      {replaced("slice 1/4", "slice 01/4"), "slice K/N keys"},
      {replaced("190025", "190024"), "range, keys 190025 to 380049"},
      {replaced("of 760098", "of 760099"), "line 4 of the header is not a slice of the 5-byte keys with 1 to 5 bits "
                                           "set: TOTAL is 760098, not 760099"},
      // The family's line: its keys, another family than the searchers' own,
      // and no slice of another family without it.
      {replaced("set, 760098 keys", "set, 760097 keys"), "line 3 of the header is not a family's line"},
      {replaced("key family: 5-byte", "key family: 400-byte"), "line 3 of the header is not a family's line"},
      {replaced("key family: 5-byte keys with 1 to 5 bits set, 760098 keys\n", ""),
       "not a slice of the 400-byte keys with 1 to 5 bits set: TOTAL is 2791840427095840, not 760098"},
      {replaced("bits 8", "bits 7"), "bits D"},
      {replaced("bits 8", "bits 37"), "bits D"},
      {replaced("records\n", "record\n"), "\"records\""},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(parse_sample_header(c.head, h, error)) << c.head;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.head << ": " << error;
  }
}

// Coverage from the marks: keys up to each worker's last mark; records
// beyond a mark are not counted, even when they came before it.
TEST(SampleScan, CountsWhatTheMarksProve) {
  SampleHeader h;
  std::string error;
  ASSERT_TRUE(parse_sample_header(sample_header_text(small_spec()), h, error));
  const uint64_t f = h.first;  // 190025: worker 7 hashes it ((f + 7) % 8 == 0)
  ASSERT_EQ(worker_of_position(f), 7);
  SampleScan scan;
  start_sample_scan(scan, h);
  const uint64_t mask = ~sample_mask(8);
  const SampleRecord records[] = {
      {f, 1 & mask, 1}, {f + 8, 2, 2}, {f + 16, 3, 3},  // worker 7
      worker_mark(7, f + 8),                            // covers two of them
      {f + 1, 4, 4},                                    // worker 6
      {f + 24, 5, 5},                                   // worker 7, beyond every mark
      worker_mark(6, f + 100),
  };
  for (const SampleRecord& r : records) ASSERT_TRUE(scan_sample_record(scan, r, error)) << error;
  finish_sample_scan(scan, 5);
  EXPECT_EQ(scan.coverage.records, 5u);
  EXPECT_EQ(scan.coverage.covered_records, 3u);
  EXPECT_EQ(scan.coverage.keys_covered, worker_key_count(f, f + 8, 7) + worker_key_count(f, f + 100, 6));
  EXPECT_EQ(scan.coverage.torn_bytes, 5u);
  EXPECT_FALSE(scan.coverage.complete);

  // The end mark covers the whole range and every record.
  ASSERT_TRUE(scan_sample_record(scan, end_mark(h.last), error));
  finish_sample_scan(scan, 0);
  EXPECT_EQ(scan.coverage.covered_records, 5u);
  EXPECT_EQ(scan.coverage.keys_covered, h.last - h.first + 1);

  const struct {
    SampleRecord record;
    std::string reason;
  } bad[] = {
      {{f - 1, 0, 0}, "outside the file's keys"},
      {{h.last + 1, 0, 0}, "outside the file's keys"},
      {{f, uint64_t{1} << 63, 0}, "not sampled"},
      {{f, 0, 0}, "not after its worker's previous record"},
      {{0, 3, 0}, "unknown kind"},
      {{0, uint64_t{8} << 32 | kSampleWorkerMark, f}, "worker 8"},
      {worker_mark(7, h.last + 1), "beyond the range's end"},
      {worker_mark(0, f), "", },  // fine: a first mark of worker 0
      {end_mark(h.last - 1), "not at the range's end"},
  };
  for (const auto& c : bad) {
    start_sample_scan(scan, h);
    ASSERT_TRUE(scan_sample_record(scan, {f, 0, 7}, error));
    ASSERT_TRUE(scan_sample_record(scan, worker_mark(7, f + 50), error));
    EXPECT_EQ(scan_sample_record(scan, c.record, error), c.reason.empty()) << c.reason;
    if (!c.reason.empty()) {
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
  }
  start_sample_scan(scan, h);
  ASSERT_TRUE(scan_sample_record(scan, end_mark(h.last), error));
  EXPECT_FALSE(scan_sample_record(scan, {f, 0, 0}, error));
  EXPECT_NE(error.find("after the end mark"), std::string::npos);
}

// The curve's counts against every pair counted one by one, on hashes
// that share prefixes of every length from 20 to 64 bits.
TEST(PairsTally, CountsEveryAgreeingPairAndEveryFullCollision) {
  TestRandom random{42};
  std::vector<SampleRecord> records;
  for (uint64_t i = 1; i <= 3000; ++i) {
    uint64_t h2 = next_random(random);
    if (i > 1 && i % 3 == 0) {  // agree with an earlier one in its top 20..64 bits
      const int bits = 20 + static_cast<int>(next_random(random) % 45);
      const uint64_t other = records[next_random(random) % records.size()].h2;
      const uint64_t top = bits == 64 ? ~uint64_t{0} : ~(~uint64_t{0} >> bits);
      h2 = (other & top) | (h2 & ~top);
    }
    records.push_back({i, next_random(random) & 0xff, h2});
  }
  records[2000].h1 = records[10].h1;  // two full collisions of one hash: three pairs
  records[2000].h2 = records[10].h2;
  records[2500].h1 = records[10].h1;
  records[2500].h2 = records[10].h2;
  std::sort(records.begin(), records.end(), sample_record_before);
  PairsTally tally;
  for (const SampleRecord& r : records) tally_record(tally, r);
  uint64_t expected[kCurvePoints] = {};
  uint64_t full = 0;
  for (size_t i = 0; i < records.size(); ++i)
    for (size_t j = i + 1; j < records.size(); ++j) {
      const int common = std::countl_zero(records[i].h2 ^ records[j].h2);
      for (int b = kCurveFirstBits; b <= common && b <= kCurveLastBits; ++b) ++expected[b - kCurveFirstBits];
      if (records[i].h2 == records[j].h2 && records[i].h1 == records[j].h1) ++full;
    }
  EXPECT_EQ(tally.records, records.size());
  for (int i = 0; i < kCurvePoints; ++i)
    EXPECT_EQ(curve_counts(tally, Curve::h2_top)[i], expected[i]) << "b = " << kCurveFirstBits + i;
  EXPECT_GT(expected[kCurvePoints - 1], 3u);  // the test does reach b = 64
  EXPECT_EQ(full, 3u);
  EXPECT_EQ(tally.full_pairs, full);
  // Of the hash that three records share, the pairs of its first key are listed.
  EXPECT_EQ(tally.first_key_pairs, 2u);
  ASSERT_EQ(tally.collisions.size(), 2u);
  EXPECT_EQ(tally.collisions[0].first, 11u);
  EXPECT_EQ(tally.collisions[0].second, 2001u);
  EXPECT_EQ(tally.collisions[1].first, 11u);
  EXPECT_EQ(tally.collisions[1].second, 2501u);
  EXPECT_EQ(tally.repeated_position, 0u);
  tally_record(tally, records.back());
  EXPECT_EQ(tally.repeated_position, records.back().position);
}

// Hashes that g records share, g up to past the list's bound: all
// g (g - 1) / 2 pairs counted, the g - 1 of each hash's first key listed up
// to kMaxListedPairs in all. Two buckets' tallies, added in order, are the
// tally of all their records, the list cut where one tally's is.
TEST(PairsTally, CountsEveryPairOfEqualHashesAndListsABoundedFew) {
  const uint64_t sizes[] = {2, 3, 1000, kMaxListedPairs + 5};
  std::vector<SampleRecord> records;
  uint64_t position = 0, full = 0, first_key = 0;
  for (uint64_t k = 0; k < std::size(sizes); ++k) {
    const SampleRecord shared{0, k, k << 61 | 0x5555};  // the last two in h2's upper half
    for (uint64_t i = 0; i < sizes[k]; ++i) records.push_back({++position, shared.h1, shared.h2});
    full += sizes[k] * (sizes[k] - 1) / 2;
    first_key += sizes[k] - 1;
  }
  PairsTally all, lower, upper, sum;
  for (const SampleRecord& r : records) {
    tally_record(all, r);
    tally_record(r.h2 >> 63 == 0 ? lower : upper, r);
  }
  EXPECT_EQ(all.full_pairs, full);
  EXPECT_EQ(all.first_key_pairs, first_key);
  EXPECT_EQ(curve_counts(all, Curve::h2_top)[kCurvePoints - 1], full);
  ASSERT_EQ(all.collisions.size(), kMaxListedPairs);
  EXPECT_EQ(all.collisions[0].first, 1u);
  EXPECT_EQ(all.collisions[0].second, 2u);
  EXPECT_EQ(all.collisions[1].first, 3u);
  EXPECT_EQ(all.collisions[2].second, 5u);
  EXPECT_EQ(all.collisions[3].first, 6u);  // the group of 1000: positions 6 to 1005
  EXPECT_EQ(all.collisions.back().first, 1006u);
  EXPECT_EQ(all.collisions.back().second, 1006u + kMaxListedPairs - 3 - 999);
  add_tally(sum, lower);
  add_tally(sum, upper);
  EXPECT_EQ(sum.records, all.records);
  EXPECT_EQ(sum.full_pairs, all.full_pairs);
  EXPECT_EQ(sum.first_key_pairs, all.first_key_pairs);
  EXPECT_TRUE(std::equal(curve_counts(sum, Curve::h2_top), curve_counts(sum, Curve::h2_top) + kCurvePoints,
                         curve_counts(all, Curve::h2_top)));
  ASSERT_EQ(sum.collisions.size(), all.collisions.size());
  for (size_t i = 0; i < sum.collisions.size(); ++i) {
    EXPECT_EQ(sum.collisions[i].first, all.collisions[i].first) << i;
    EXPECT_EQ(sum.collisions[i].second, all.collisions[i].second) << i;
  }
  // A count that would pass 2^64 - 1 stays there, never wrapping to a small one.
  EXPECT_EQ(add_counts(~uint64_t{0} - 1, 5), ~uint64_t{0});
  EXPECT_EQ(add_counts(uint64_t{1} << 63, uint64_t{1} << 63), ~uint64_t{0});
  EXPECT_EQ(add_counts(2, 3), 5u);
}

// The sorter's order, in memory and through runs on disk, is the comparison
// sort's: the same tally, the same collisions in the same order. Many equal
// top bytes and some equal h2s reach every pass of the radix sort.
TEST(PairsSort, GivesTheComparisonSortsOrder) {
  TestRandom random{5};
  std::vector<SampleRecord> records;
  for (uint64_t i = 1; i <= 300'000; ++i) {
    uint64_t h2 = next_random(random);
    if (i % 5 == 0) h2 &= 0xff0000000000ffff;  // long runs of equal middle bytes
    if (i % 1000 == 0) h2 = records[i / 2].h2;  // equal h2, other h1
    records.push_back({i, next_random(random) & 0xfff, h2});
  }
  records[200'000].h1 = records[7].h1;
  records[200'000].h2 = records[7].h2;
  std::vector<SampleRecord> sorted = records;
  std::sort(sorted.begin(), sorted.end(), sample_record_before);
  PairsTally expected;
  for (const SampleRecord& r : sorted) tally_record(expected, r);
  for (uint64_t memory : {uint64_t{1} << 30, kPairsMinMemory}) {
    SortScratch scratch{system_temp_dir(), {}, 0};
    PairsSorter sorter;
    PairsTally tally;
    std::string error;
    start_sort(sorter, memory, scratch, false);
    for (const SampleRecord& r : records) ASSERT_TRUE(add_sorted(sorter, r, error)) << error;
    ASSERT_TRUE(finish_sort(sorter, tally, error)) << error;
    EXPECT_EQ(sorter.runs.size(), memory == kPairsMinMemory ? 110u : 0u);
    end_sort(scratch);
    EXPECT_EQ(tally.records, expected.records);
    EXPECT_TRUE(std::equal(curve_counts(tally, Curve::h2_top), curve_counts(tally, Curve::h2_top) + kCurvePoints,
                           curve_counts(expected, Curve::h2_top)));
    ASSERT_EQ(tally.collisions.size(), 1u);
    EXPECT_EQ(tally.collisions[0].first, 8u);
    EXPECT_EQ(tally.collisions[0].second, 200'001u);
    EXPECT_EQ(tally.previous.position, expected.previous.position);
  }
}

// Every curve against every pair compared one by one: h2's top bits, h2's
// and h1's low bits (h1's top D bits zero, as sampled records' are), on
// records that share low or top bits of every length, through the merge's
// sorters in memory, in runs on disk, and bucket by bucket.
TEST(PairsCurves, EveryCurveCountsThePairsAgreeingInItsBits) {
  constexpr int kSampleBits = 20;
  constexpr uint64_t kUnsampled = ~uint64_t{0} >> kSampleBits;
  TestRandom random{11};
  std::vector<SampleRecord> records;
  for (uint64_t i = 1; i <= 10000; ++i) {
    SampleRecord r{i, next_random(random) & kUnsampled, next_random(random)};
    if (i > 1 && i % 4 != 0) {  // share 20..64 low or top bits of a word with an earlier record
      const SampleRecord& other = records[next_random(random) % records.size()];
      const int bits = 20 + static_cast<int>(next_random(random) % 45);
      const uint64_t low = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
      const uint64_t top = bits == 64 ? ~uint64_t{0} : ~(~uint64_t{0} >> bits);
      if (i % 4 == 1) r.h2 = (other.h2 & low) | (r.h2 & ~low);
      else if (i % 4 == 2) r.h1 = (other.h1 & low) | (r.h1 & ~low);
      else r.h2 = (other.h2 & top) | (r.h2 & ~top);
    }
    records.push_back(r);
  }
  records[3001].h1 = records[5].h1;  // one full collision
  records[3001].h2 = records[5].h2;
  // By hand: a pair agrees in b bits of a curve when its common run of bits is that long.
  uint64_t expected[kCurveCount][kCurvePoints] = {};
  for (size_t i = 0; i < records.size(); ++i)
    for (size_t j = i + 1; j < records.size(); ++j) {
      const int common[kCurveCount] = {std::countl_zero(records[i].h2 ^ records[j].h2),
                                       std::countr_zero(records[i].h2 ^ records[j].h2),
                                       std::countr_zero(records[i].h1 ^ records[j].h1)};
      for (int c = 0; c < kCurveCount; ++c)
        for (int b = kCurveFirstBits; b <= std::min(common[c], kCurveLastBits); ++b) ++expected[c][b - kCurveFirstBits];
    }
  for (int c = 0; c < kCurveCount; ++c) EXPECT_GT(expected[c][40 - kCurveFirstBits], 10u) << c;
  auto merged = [&](uint64_t memory, const PairsBucket* bucket) {
    MergeSorters sorters;
    PairsTally tally;
    std::string error;
    start_merge_sort(sorters, memory, system_temp_dir(), bucket, false);
    for (const SampleRecord& r : records) EXPECT_TRUE(add_merge_record(sorters, r, error)) << error;
    EXPECT_TRUE(finish_merge_sort(sorters, tally, error)) << error;
    // The fewest runs of any sorter.
    size_t runs = std::min(sorters.keys[curve_index(Curve::h2_low)].runs.size(),
                           sorters.keys[curve_index(Curve::h1_low)].runs.size());
    runs = std::min(runs, sorters.records.runs.size());
    end_merge_sort(sorters);
    return std::make_pair(tally, runs);
  };
  const auto [in_memory, no_runs] = merged(uint64_t{1} << 30, nullptr);
  const auto [on_disk, runs] = merged(kPairsMinMemory, nullptr);
  EXPECT_EQ(no_runs, 0u);
  EXPECT_GE(runs, 2u);  // every sorter spilled
  PairsTally buckets;
  for (uint64_t b = 0; b < 4; ++b) {
    const PairsBucket bucket{b, 2};
    add_tally(buckets, merged(uint64_t{1} << 30, &bucket).first);
  }
  for (const PairsTally* t : {&in_memory, &on_disk, static_cast<const PairsTally*>(&buckets)}) {
    EXPECT_EQ(t->full_pairs, 1u);
    for (Curve c : kCurves) {
      EXPECT_EQ(t->curves[curve_index(c)].keys, records.size());
      for (int i = 0; i < kCurvePoints; ++i)
        EXPECT_EQ(curve_counts(*t, c)[i], expected[curve_index(c)][i]) << curve_name(c) << " b = " << kCurveFirstBits + i;
    }
  }
}

TEST(Poisson, LowerTailMatchesTheSumOfTerms) {
  for (double lambda : {0.5, 3.0, 40.0, 1000.0})
    for (uint64_t k : {0, 1, 5, 30, 900, 1100}) {
      double sum = 0, term = std::exp(-lambda);
      for (uint64_t i = 0; i <= k; ++i) {
        sum += term;
        term *= lambda / static_cast<double>(i + 1);
      }
      if (sum < 1e-300) continue;  // beyond the direct sum's range
      EXPECT_NEAR(log_poisson_lower_tail(k, lambda), std::log(sum), 1e-9 * std::max(1.0, -std::log(sum)))
          << k << " " << lambda;
    }
  // Far below the mean, where 1 - P(X > k) would be lost: ln P(X <= 0 | 1000) = -1000.
  EXPECT_NEAR(log_poisson_lower_tail(0, 1000.0), -1000.0, 1e-9);
}

TEST(PairsBucket, PartialResultReadsBackAsWritten) {
  PairsResult r;
  r.searcher = "collide_plugin";
  r.has_plugin = true;
  r.plugin = {"weak", "0123456789abcdef0123456789abcdef", "/lib/with space.so"};
  r.n = 8;
  r.family = kFamily;
  r.total = kTotal;
  r.bits = 12;
  r.files.push_back({"dir/a b.pairs", 3, 285'037, 380'049, {}});
  r.files.back().coverage.records = 30;
  r.files.back().coverage.covered_records = 29;
  r.files.back().coverage.keys_covered = 90'000;
  r.files.back().coverage.torn_bytes = 7;
  r.tally.records = 20;
  for (int i = 0; i < kCurvePoints; ++i) r.tally.curves[curve_index(Curve::h2_top)].agree[i] = static_cast<uint64_t>(100 - i);
  r.tally.curves[curve_index(Curve::h2_low)].keys = 7;
  for (int i = 0; i < 10; ++i) r.tally.curves[curve_index(Curve::h2_low)].agree[i] = static_cast<uint64_t>(10 - i);
  r.tally.curves[curve_index(Curve::h1_low)].keys = 5;
  for (int i = 0; i < kCurvePoints; ++i) r.tally.curves[curve_index(Curve::h1_low)].agree[i] = i < 3 ? 4 : 2;
  r.tally.collisions.push_back({285'100, 380'000, 0x00ff, 0x0edcba9876543210});  // h2 of bucket 0/2
  r.tally.full_pairs = 1;
  r.tally.first_key_pairs = 1;
  // Bucket 0 lists the files; the others give their count and digest only.
  const std::string text = format_bucket_result(r, {0, 2});
  PairsResult back;
  PairsBucket bucket;
  std::string error;
  ASSERT_TRUE(parse_bucket_result(text, back, bucket, error)) << error;
  EXPECT_EQ(format_bucket_result(back, bucket), text);
  EXPECT_EQ(bucket.b, 0u);
  EXPECT_EQ(bucket.p, 2);
  PairsBucket third;
  PairsResult no_collision = r;
  no_collision.tally.collisions.clear();
  no_collision.tally.full_pairs = no_collision.tally.first_key_pairs = 0;
  const std::string third_text = format_bucket_result(no_collision, {3, 2});
  EXPECT_EQ(third_text.find("dir/a b.pairs"), std::string::npos);
  ASSERT_TRUE(parse_bucket_result(third_text, back, third, error)) << error;
  EXPECT_TRUE(back.files.empty());
  EXPECT_EQ(third.file_count, 1u);
  EXPECT_EQ(third.files_digest, bucket.files_digest);
  std::string changed = text;
  changed.replace(changed.find(" 29 "), 4, " 28 ");  // a count that the digest does not cover
  EXPECT_FALSE(parse_bucket_result(changed, back, bucket, error));
  for (size_t cut : {text.size() - 1, text.size() / 2, size_t{10}}) {
    EXPECT_FALSE(parse_bucket_result(text.substr(0, cut), back, bucket, error)) << cut;
  }
  EXPECT_FALSE(parse_bucket_result(text + "x\n", back, bucket, error));
}

// Every record has its D sampled bits zero, so under an ideal hash two
// records are equal in all 128 bits with chance 2^-(128 - D), not 2^-128;
// the curve's b bits of h2 are not sampled, so D leaves it alone.
TEST(PairsVerdict, FullCollisionsAreExpectedFromTheBitsNotSampled) {
  for (int bits : {8, 20, 36}) {
    PairsResult result;
    result.bits = bits;
    result.tally.records = uint64_t{1} << 40;
    const PairsJudgement j = judge_pairs(result);
    const double m = std::ldexp(1.0, 40);
    EXPECT_DOUBLE_EQ(j.full.expected, std::ldexp(m * (m - 1.0), -(129 - bits))) << "D = " << bits;
    EXPECT_DOUBLE_EQ(j.curve[curve_index(Curve::h2_top)][64 - kCurveFirstBits].expected,
                     std::ldexp(m * (m - 1.0), -65))
        << "D = " << bits;
    EXPECT_DOUBLE_EQ(j.curve[curve_index(Curve::h2_low)][63 - kCurveFirstBits].expected,
                     std::ldexp(m * (m - 1.0), -64))
        << "D = " << bits;
    // h1's curve ends where its sampled bits begin.
    const int last = 64 - bits;
    EXPECT_DOUBLE_EQ(j.curve[curve_index(Curve::h1_low)][last - kCurveFirstBits].expected,
                     std::ldexp(m * (m - 1.0), -(last + 1)))
        << "D = " << bits;
    EXPECT_EQ(j.points, 41 + 40 + (last - kCurveFirstBits + 1) + 1) << "D = " << bits;
  }
}

// A merge of M records at D = 20 whose marks cover M * 2^20 keys, each curve's
// counts their ideal expectations rounded down.
PairsResult ideal_result(uint64_t merged) {
  PairsResult r;
  r.bits = 20;
  r.n = 1;
  r.total = family_key_count(kDefaultFamily);
  r.files.push_back({"a.pairs", 0, 1, r.total, {}});
  r.files.back().coverage.records = r.files.back().coverage.covered_records = merged;
  r.files.back().coverage.keys_covered = merged << r.bits;
  r.tally.records = merged;
  for (Curve c : kCurves) {
    r.tally.curves[curve_index(c)].keys = merged;
    for (int b = kCurveFirstBits; b <= kCurveLastBits; ++b)
      r.tally.curves[curve_index(c)].agree[b - kCurveFirstBits] =
          static_cast<uint64_t>(std::floor(expected_agreements(merged, b)));
  }
  return r;
}

// The verdict takes every point, each at its share of the threshold: a
// count whose chance lies between 1e-6 / T and 1e-6 passes, one below
// fails, whichever curve holds it. Its bound is at the shared confidence.
TEST(PairsVerdict, EveryPointSharesTheThresholdAndTheConfidence) {
  const uint64_t m = uint64_t{1} << 16;  // 2^31 pairs: 0.5 expected at b = 32
  PairsResult r = ideal_result(m);
  const PairsJudgement ideal = judge_pairs(r);
  ASSERT_EQ(pairs_outcome(ideal), PairsOutcome::like_ideal);
  EXPECT_EQ(ideal.points, 41 + 40 + 21 + 1);
  EXPECT_EQ(ideal.tests, ideal.points + 1);
  EXPECT_DOUBLE_EQ(ideal.threshold_each, 1e-6 / ideal.tests);
  // By the sums here, P(X >= 8 | 0.5) = 6.2e-8 lies between 1e-6 / T and
  // 1e-6, and P(X >= 10 | 0.5) below 1e-6 / T.
  const double eight = std::exp(static_cast<double>(log_tail_by_sum(8, 0.5)));
  ASSERT_LT(eight, 1e-6);
  ASSERT_GT(eight, ideal.threshold_each);
  ASSERT_LT(std::exp(static_cast<double>(log_tail_by_sum(10, 0.5))), ideal.threshold_each);
  for (Curve c : kCurves) {
    PairsResult one = r;
    one.tally.curves[curve_index(c)].agree[32 - kCurveFirstBits] = 8;
    const PairsJudgement passes = judge_pairs(one);
    EXPECT_EQ(pairs_outcome(passes), PairsOutcome::like_ideal) << curve_name(c);
    const PairsPoint& p = passes.curve[curve_index(c)][32 - kCurveFirstBits];
    EXPECT_NEAR(p.bound.high_mean / static_cast<double>(reference_upper_limit(8, 1 - 0.01L / passes.points)), 1.0,
                1e-9);
    one.tally.curves[curve_index(c)].agree[32 - kCurveFirstBits] = 10;
    const PairsJudgement fails = judge_pairs(one);
    EXPECT_EQ(pairs_outcome(fails), PairsOutcome::excess) << curve_name(c);
    EXPECT_TRUE(fails.curve[curve_index(c)][32 - kCurveFirstBits].bound.interval) << curve_name(c);
    EXPECT_EQ(fails.worst.curve, c);
    EXPECT_EQ(fails.worst.bits, 32);
  }
  // h1's points beyond 64 - D are no tests: its sampled bits agree always.
  PairsResult beyond = r;
  beyond.tally.curves[curve_index(Curve::h1_low)].agree[50 - kCurveFirstBits] = 1000;
  EXPECT_EQ(pairs_outcome(judge_pairs(beyond)), PairsOutcome::like_ideal);
}

// The headline: the most ideal bits any point shows, and the tightest rate,
// at b = 24 where the pairs are most; and the keys whose sample rules out
// twice the ideal rate there, each bound at the shared confidence.
TEST(PairsVerdict, HeadlineAndTheKeysThatRuleOutTwiceIdeal) {
  const PairsJudgement small = judge_pairs(ideal_result(uint64_t{1} << 10));  // 2^19 pairs
  ASSERT_TRUE(small.too_small);
  EXPECT_FALSE(small.tightest.full);
  EXPECT_EQ(small.tightest.bits, kCurveFirstBits);
  // With no pair seen, a point shows log2(pairs / U(0)) bits at most, U(0) = ln(points / 0.01).
  const double pairs = std::ldexp(1024.0 * 1023.0, -1);
  const double u0 = std::log(small.points / 0.01);
  EXPECT_NEAR(point_of(small, small.deepest).bound.fewest_bits, std::log2(pairs / u0), 1e-9);
  // The keys needed: the M records of 2^20 keys each whose b = 24 expectation,
  // rounded down as an ideal run's count, gives U no more than twice it; with
  // one record fewer it does not.
  const long double confidence = 1 - 0.01L / small.points;
  const uint64_t m = small.keys_needed >> 20;
  EXPECT_EQ(small.keys_needed, m << 20);
  auto rules_out = [&](uint64_t records) {
    const double lambda = expected_agreements(records, kCurveFirstBits);
    return reference_upper_limit(static_cast<uint64_t>(lambda), confidence) <= 2.0L * lambda;
  };
  EXPECT_TRUE(rules_out(m));
  EXPECT_FALSE(rules_out(m - 1));
  // Enough records: not too small, and the tightest rate below twice ideal.
  const PairsJudgement large = judge_pairs(ideal_result(m + 1000));
  EXPECT_FALSE(large.too_small);
  EXPECT_LT(point_of(large, large.tightest).bound.high_ratio, 2.0);
}

}  // namespace
