// Reading one sampled-pairs file (lib/formats/sample_file_format.h): its header, checked
// strictly, then its records in pieces, with what its marks prove covered.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "lib/formats/log_lines.h"
#include "lib/formats/sample_file_format.h"
#include "lib/keys/key_family.h"

// The longest header read: far above any real one (a plug-in's path is the
// only long part), so that a file of garbage is refused after this many bytes.
inline constexpr size_t kSampleMaxHeaderBytes = 1 << 16;
// A worker may have written this many records beyond a mark before it:
// more than a writer's buffer holds (a file with more is refused).
inline constexpr size_t kSampleRecentPositions = 1 << 16;

// A searcher's name as a header or a partial result gives it: a file name's
// part, no blank, no control character and no path separator.
bool valid_searcher_name(std::string_view name);

struct SampleHeader {
  std::string searcher;
  bool has_plugin = false;
  PluginLine plugin;
  KeyFamily family = kDefaultFamily;  // its line's, where there is one
  bool family_known = false;          // the header reached its family's line, or the slice line without one
  uint64_t k = 0, n = 0;           // the slice; 0/1 for a whole search
  uint64_t first = 0, last = 0;    // its keys, 1-based and inclusive
  uint64_t total = 0;              // keys of the whole enumeration
  int bits = 0;                    // D
  uint64_t header_bytes = 0;       // the records begin here
  // The file ends inside a header whose lines so far are valid: its
  // searcher failed to start, or found its disk full. The fields of the
  // whole lines are read (searcher "", n 0 and bits 0 for lines not reached).
  bool cut_short = false;
};

// Parses a header from the first bytes of a file (all of it when shorter
// than kSampleMaxHeaderBytes). False with the reason (without the file's
// name) when it is not a whole, valid header; header.cut_short tells a
// header cut short from one that is wrong.
bool parse_sample_header(const std::string& head, SampleHeader& header, std::string& error);

// Reads the header of an open file; leaves the file at the first record.
bool read_sample_header(FILE* in, SampleHeader& header, std::string& error);

// What the records of a file showed once all are read.
struct SampleCoverage {
  uint64_t records = 0;          // sampled keys in the file
  uint64_t covered_records = 0;  // of them, at or before their worker's last mark
  uint64_t keys_covered = 0;     // keys of the range the marks prove hashed
  uint64_t torn_bytes = 0;       // a last partial record, dropped
  bool complete = false;         // the end mark came
  // Per worker, the position its last mark proves hashed (0: no mark yet).
  uint64_t worker_mark[kThreadCount] = {};
};

// Follows a file's records as they are read, in file order: checks each and
// keeps what the marks prove.
struct SampleScan {
  SampleHeader header;
  uint64_t mask = 0;
  SampleCoverage coverage;
  uint64_t record_index = 0;  // of the last record, for messages
  // Per worker: its records so far, the last one's position, and the
  // positions of its latest records (a ring of kSampleRecentPositions). A
  // worker walks its keys in order, so its positions rise through the file;
  // every sampled key up to a mark comes before the mark, and the few
  // records before a mark that lie beyond it are the latest ones. So the
  // records a mark covers are those read before it less that tail, found
  // in the ring.
  uint64_t worker_records[kThreadCount] = {};
  uint64_t worker_last[kThreadCount] = {};
  std::vector<uint64_t> recent[kThreadCount];
  uint64_t covered[kThreadCount] = {};  // records of t up to its last mark
};

void start_sample_scan(SampleScan& scan, const SampleHeader& header);
// Checks one record: a sampled key inside the range with its D bits zero,
// or a known mark. False with the reason on the first bad one.
bool scan_sample_record(SampleScan& scan, const SampleRecord& record, std::string& error);
// The end of the records: counts the keys the marks cover.
void finish_sample_scan(SampleScan& scan, uint64_t torn_bytes);

// The worker that hashes the key at `position`: n + t is a multiple of
// kThreadCount.
inline int worker_of_position(uint64_t position) {
  return static_cast<int>((kThreadCount - position % kThreadCount) % kThreadCount);
}

// Decodes `count` records of kSampleRecordBytes little-endian bytes each.
void decode_sample_records(const unsigned char* bytes, size_t count, SampleRecord* out);
// The same records as bytes, for writing runs and tests' files.
void encode_sample_records(const SampleRecord* records, size_t count, unsigned char* out);
