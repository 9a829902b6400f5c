// The partial result of one bucket of a merge (collide_pairs --bucket B/P),
// and the sum of all 2^P of them (--sum) into the result of one merge.
//
// A small text file, one item a line:
//   collide128 pairs-bucket 2
//   bucket B/P
//   searcher NAME
//   LINE                      collide_plugin only: the record files' plugin line
//   search N TOTAL
//   bits D
//   files F DIGEST            the record files' count and the XXH3-64 (16 hex
//                             digits) of their "file" lines' text
//   file K FIRST LAST RECORDS COVERED KEYS_COVERED STATE TORN PATH
//                             bucket 0 only: one per record file; STATE 1
//                             complete, 0 cut short, 2 its header cut short
//   merged M                  records of this bucket
//   curve A24 A25 ... A64     pairs agreeing in the top b bits of h2
//   curve-h2-low K A24 ... A64  the keys of h2's low bits in this bucket
//   curve-h1-low K A24 ... A64  (pairs_curves.h), and the curve's counts
//   pairs FULL FIRST_KEY      pairs equal in all 128 bits, and of them those
//                             of a hash's first record (PairsTally)
//   collision FIRST SECOND H1 H2   a full collision listed (H1, H2 16 hex
//                             digits each): min(FIRST_KEY, kMaxListedPairs)
//   end
// Every bucket reads every file whole, so each sees the same files with
// the same counts; the bucket holds only the records whose h2 begins with B,
// and for each other curve only the keys that begin with B.
// Bucket 0 alone lists the files (a million slices make a list of 150 MB);
// the others give its digest, which the sum checks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/pairs_merge/pairs_set.h"

inline constexpr char kBucketMagicLine[] = "collide128 pairs-bucket 3\n";
// The first line's words before the version: a partial result of any version.
inline constexpr char kBucketMagicPrefix[] = "collide128 pairs-bucket ";
inline constexpr int kMaxBucketBits = 24;  // at most kCurveFirstBits: no counted pair spans two buckets

struct PairsBucket {
  uint64_t b = 0;
  int p = 0;
  // Read from a partial result: its "files" line, and where its "merged"
  // line and its first "collision" line are, for the sum's messages.
  uint64_t file_count = 0;
  uint64_t files_digest = 0;
  uint64_t merged_line = 0, first_collision_line = 0;
};

// Does the word (a record's h2, or a curve's key) begin with the bucket's P bits?
inline bool in_bucket(const PairsBucket& bucket, uint64_t word) { return (word >> (64 - bucket.p)) == bucket.b; }

std::string format_bucket_result(const PairsResult& result, const PairsBucket& bucket);
// False with the reason (without the file's name, with the line's number)
// for a text that is not a whole partial result, or one that no merge can
// have written: each count within what the counts before it allow, every
// range that of its slice, every full collision two keys of the search
// with a sampled hash of the bucket, in the order of the hashes.
bool parse_bucket_result(std::string_view text, PairsResult& result, PairsBucket& bucket, std::string& error);

// The first bytes of a file: of a partial result (of any version)?
bool is_bucket_result(std::string_view head);

// Joins the partial results (`sources` name them for messages) of every
// bucket of one P into `sum`. Refuses a missing or doubled bucket, results
// of different P, searchers, library, N, D or files, and a result whose
// records or full collisions are not of the files that bucket 0 lists.
bool sum_bucket_results(const std::vector<std::string>& sources, std::vector<PairsResult>& results,
                        const std::vector<PairsBucket>& buckets, PairsResult& sum, std::string& error);
