/*
 * Builds sampled-pairs files in memory that come out the same for the same seed. ideal_like_file
 * draws keys, hashes and marks from one TestRandom, the planting functions then overwrite hashes
 * in place at indexes that sampled_indexes gives, and sample_file_bytes encodes the result behind
 * its header. The bytes are a copy, so planting has to come before encoding.
 */
#include "testkit/support/sample_records.h"

#include <cmath>

#include "lib/formats/log_lines.h"
#include "lib/keys/family_line.h"
#include "lib/keys/key_position.h"
#include "lib/pairs_merge/sample_file_scan.h"

// The state moves on with each draw, so a draw added, dropped or moved changes all the values
// after it.
uint64_t next_random(TestRandom& random) {
  uint64_t z = (random.state += 0x9e3779b97f4a7c15);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  return z ^ (z >> 31);
}

std::string sample_header_text(const SyntheticSampleFile& s) {
  const SliceRange range = slice_range(s.k, s.n, s.total);
  std::string text = kSampleMagicLine;
  text += "searcher " + s.searcher + "\n";
  if (!s.plugin_line.empty()) text += s.plugin_line + "\n";
  if (s.family != kDefaultFamily) text += family_line(s.family) + "\n";
  text += "slice " + std::to_string(s.k) + "/" + std::to_string(s.n) + " keys " + std::to_string(range.first) +
          " to " + std::to_string(range.last) + " of " + std::to_string(s.total) + "\n";
  text += "bits " + std::to_string(s.bits) + "\n";
  return text + kSampleRecordsLine;
}

// The tail goes in raw behind the whole records, so a few bytes there make a torn last record.
std::string sample_file_bytes(const SyntheticSampleFile& s) {
  std::string bytes = sample_header_text(s);
  const size_t at = bytes.size();
  bytes.resize(at + s.records.size() * kSampleRecordBytes);
  encode_sample_records(s.records.data(), s.records.size(), reinterpret_cast<unsigned char*>(bytes.data() + at));
  return bytes + s.tail;
}

// Position 0 tells a mark from a key. The worker sits in the upper half of h1, so t = 3 gives 3 <<
// 32 and reads back with h1 >> 32.
SampleRecord worker_mark(int t, uint64_t reached) {
  return {0, static_cast<uint64_t>(t) << 32 | kSampleWorkerMark, reached};
}
SampleRecord end_mark(uint64_t last) { return {0, kSampleEndMark, last}; }

SyntheticSampleFile ideal_like_file(uint64_t k, uint64_t n, const KeyFamily& family, int bits, uint64_t stop,
                                   double mean_gap, TestRandom& random) {
  SyntheticSampleFile s;
  s.k = k;
  s.n = n;
  s.family = family;
  s.total = family_key_count(family);
  const uint64_t total = s.total;
  s.bits = bits;
  const SliceRange range = slice_range(k, n, total);
  const uint64_t low_mask = ~sample_mask(bits);
  // Geometric gaps: each key is sampled with chance 1 / mean_gap.
  const double log_keep = std::log1p(-1.0 / mean_gap);
  // Starts one before the first key, so that a gap of 1 samples the first key itself.
  uint64_t position = range.first - 1;
  size_t since_mark = 0;
  for (;;) {
    // The added half keeps u above 0, where the logarithm would be infinite.
    const double u = (static_cast<double>(next_random(random) >> 11) + 0.5) * 0x1p-53;
    // With mean_gap 4, log_keep is about -0.288; u = 0.5 gives 0.693 / 0.288 = 2.41, so a gap of
    // 3.
    const uint64_t gap = static_cast<uint64_t>(std::floor(std::log(u) / log_keep)) + 1;
    // Comparing with the room left cannot overflow, as position + gap could; it needs stop to be
    // no less than range.first - 1.
    if (gap > stop - position) break;
    position += gap;
    s.records.push_back({position, next_random(random) & low_mask, next_random(random)});
    if (++since_mark == kMarkEvery) {
      for (int t = 0; t < kThreadCount; ++t) s.records.push_back(worker_mark(t, position));
      since_mark = 0;
    }
  }
  for (int t = 0; t < kThreadCount; ++t) s.records.push_back(worker_mark(t, stop));
  if (stop == range.last) s.records.push_back(end_mark(range.last));
  return s;
}

// Positions stay as they are, so two different keys share the hash.
void plant_full_collision(SyntheticSampleFile& s, size_t i, size_t j) {
  s.records[j].h1 = s.records[i].h1;
  s.records[j].h2 = s.records[i].h2;
}

// Needs `agreeing` from 1 to 63, or a shift goes out of range. With 4 and an h2 of record i that
// starts 0xA5, the top is 1010 and the next bit 0 turns to 1, so record j's h2 starts with 0xA8 to
// 0xAF. h1 is left alone.
void plant_agreement(SyntheticSampleFile& s, size_t i, size_t j, int agreeing, TestRandom& random) {
  const uint64_t top = ~uint64_t{0} << (64 - agreeing);
  // The bit just below the agreeing ones differs, so that they agree in exactly `agreeing` bits.
  const uint64_t next_bit = uint64_t{1} << (63 - agreeing);
  const uint64_t below = (next_random(random) & ~top & ~next_bit) | (~s.records[i].h2 & next_bit);
  s.records[j].h2 = (s.records[i].h2 & top) | below;
}

// The indexes count marks too, so they fit s.records directly: key, mark, key gives 0 and 2.
std::vector<size_t> sampled_indexes(const SyntheticSampleFile& s) {
  std::vector<size_t> out;
  for (size_t i = 0; i < s.records.size(); ++i)
    if (s.records[i].position != 0) out.push_back(i);
  return out;
}
