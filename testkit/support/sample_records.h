// Synthetic sampled-pairs files (lib/formats/sample_file_format.h) for the tests of
// collide_pairs: an ideal-like sample of a range of keys, with pairs planted
// into it, written as a searcher writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/formats/sample_file_format.h"
#include "lib/keys/key_family.h"

// A deterministic generator (splitmix64): the same records on both builds.
struct TestRandom {
  uint64_t state;
};
uint64_t next_random(TestRandom& random);

struct SyntheticSampleFile {
  std::string searcher = "collide_spooky";
  std::string plugin_line;  // collide_plugin's line, without its "\n"; "" for none
  uint64_t k = 0, n = 1;
  KeyFamily family = kDefaultFamily;  // named by its line where it is not the searchers' own
  uint64_t total = 0;       // keys of the whole enumeration: the family's, unless a test says otherwise
  int bits = 20;            // D, as the header says
  std::vector<SampleRecord> records;  // in file order, marks among them
  std::string tail;         // bytes after the last record (a torn one)
};

// The header lines, then the records.
std::string sample_file_bytes(const SyntheticSampleFile& contents);
std::string sample_header_text(const SyntheticSampleFile& contents);

// A mark record of worker t at position `reached`, and the end mark.
SampleRecord worker_mark(int t, uint64_t reached);
SampleRecord end_mark(uint64_t last);

// Records of an ideal-like hash over keys first..`stop` of slice k/n of a
// search of `family`: positions with gaps of mean `mean_gap` (2^D for
// an ideal hash's rate), hashes with h1's top D bits zero and the rest
// random. Every kMarkEvery records, a mark of every worker at the position
// reached; the end mark when stop is the slice's last key.
inline constexpr size_t kMarkEvery = 512;
SyntheticSampleFile ideal_like_file(uint64_t k, uint64_t n, const KeyFamily& family, int bits, uint64_t stop,
                                   double mean_gap, TestRandom& random);

// Gives the records at indexes i and j (sampled keys, not marks) one hash.
void plant_full_collision(SyntheticSampleFile& contents, size_t i, size_t j);
// Gives record j's h2 the top `agreeing` bits of record i's, and random bits below.
void plant_agreement(SyntheticSampleFile& contents, size_t i, size_t j, int agreeing, TestRandom& random);
// Indexes of the sampled keys (not marks) of a file, in file order.
std::vector<size_t> sampled_indexes(const SyntheticSampleFile& contents);
