// The sampled-pairs file: what a searcher run with --pairs DIR writes and
// collide_pairs reads. One file per whole search or slice, beside its log:
//   DIR/SEARCHER.pairs                 a whole search
//   DIR/SEARCHER.slice-K-of-N.pairs    slice K of N
//
// Why a sample: the table remembers a slot only until the next key lands on
// it, about 2^28 keys later, so it sees only colliding keys hashed close
// together. A key whose hash has its D sampled bits all zero is kept here
// instead, wherever it lies; both keys of a 128-bit collision share their
// hash, so a colliding pair is kept whole or not at all (one pair in 2^D).
// The sampled bits are the top D bits of h1 (bits 64-D .. 63), which the
// table never reads (it reads h1 bits 0..27 and h2 bits 16..63).
//
// Layout: a text header of lines ending in '\n', then fixed records.
//   collide128 pairs 1
//   searcher NAME                       the searcher's program name
//   LINE                                collide_plugin only: the log's plugin
//                                       line (kPluginLineFormat), word for word
//   LINE                                a family other than the searchers' own
//                                       only: the log's family line
//                                       (kFamilyLineFormat), word for word
//   slice K/N keys FIRST to LAST of TOTAL     (a whole search: slice 0/1 ...,
//                                              keys 1 to TOTAL of TOTAL)
//   bits D
//   records
// and from the byte after "records\n" on, records of kSampleRecordBytes bytes,
// three little-endian 64-bit words each: position, h1, h2.
//   position >= 1: a sampled key, its 1-based position in the family's
//                  enumeration (lib/keys/key_position.h) and its hash.
//   position == 0: a mark, its kind in h1's low 8 bits:
//     kSampleWorkerMark: worker (h1 >> 32) has hashed every one of its keys
//                  of the range with position <= h2, and every sampled one
//                  of them is in the file before this mark;
//     kSampleEndMark: the range is done (h2 = LAST); written once, after
//                  every worker has ended, before the log's "all done".
// Records are written by whole buffers, so a stopped search leaves at most
// one torn record at the end: a reader drops a last partial record, and
// counts only what the marks prove as covered.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/search/search.h"

inline constexpr int kPairsDefaultBits = 20;
inline constexpr int kPairsMinBits = 8;
inline constexpr int kPairsMaxBits = 36;  // 64 - 36 = 28: still above the table's h1 bits
inline constexpr size_t kSampleRecordBytes = 24;
inline constexpr char kSampleMagicLine[] = "collide128 pairs 1\n";
inline constexpr char kSampleRecordsLine[] = "records\n";
inline constexpr char kPairsFileSuffix[] = ".pairs";

inline constexpr uint64_t kSampleWorkerMark = 1;
inline constexpr uint64_t kSampleEndMark = 2;

// The sampled bits of h1 for D bits: the top D.
inline constexpr uint64_t sample_mask(int bits) { return ~uint64_t{0} << (64 - bits); }
inline bool is_sampled(const Hash128& hash, uint64_t mask) { return (hash.h1 & mask) == 0; }

struct SampleRecord {
  uint64_t position;
  uint64_t h1;
  uint64_t h2;
};
static_assert(sizeof(SampleRecord) == kSampleRecordBytes);

// A mark's kind (position 0): the low 8 bits of its h1.
inline uint64_t sample_mark_kind(const SampleRecord& mark) { return mark.h1 & 0xff; }
