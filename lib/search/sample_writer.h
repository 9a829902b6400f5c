// The writer of the sampled-pairs file (lib/formats/sample_file_format.h): opened before
// the table exists, fed by the workers from their hot path, each into a
// buffer of its own, and written out a whole buffer at a time under the
// record lock (lib/platform/platform.h).
//
// A worker's buffer goes out when it fills and before each of its progress
// lines, followed by its mark, so that whatever the log of a stopped search
// proves, the file holds too. A write that fails stops the process at once:
// a message on standard error and kExitOutputFailure, never a silent loss.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "lib/formats/sample_file_format.h"
#include "lib/keys/key_position.h"
#include "lib/search/search.h"

// Records of one worker's buffer (96 KiB): few writes even at the fewest
// sampled bits, where one key in 2^8 is kept
// (docs/measurements/search-tuning.md).
inline constexpr size_t kSampleBufferRecords = 4096;

// One worker's records not yet written, with room for the mark that follows them.
struct alignas(64) SampleBuffer {
  SampleRecord* records;
  size_t count;
};

struct SampleWriter {
  FILE* file = nullptr;
  std::string path;
  std::string searcher;  // for the messages
  uint64_t mask = 0;     // sample_mask(bits)
  uint64_t last = 0;     // the range's last position: the end mark's
  SampleBuffer buffers[kThreadCount] = {};
};

// What the header names: the searcher, the plug-in's line (empty for a
// built-in hash), the family's line (none for kDefaultFamily), the range
// (slice 0 of 1 for a whole search) and D.
struct SampleFileHeader {
  std::string searcher;
  std::string plugin_line;  // without its '\n'
  KeyFamily family = kDefaultFamily;
  uint64_t k = 0, n = 1;
  SliceRange range{};
  uint64_t total = 0;
  int bits = kPairsDefaultBits;
};

// DIR/SEARCHER.pairs for a whole search, DIR/SEARCHER.slice-K-of-N.pairs for
// slice k of n.
std::string sample_file_path(const std::string& dir, const std::string& searcher, bool slice, uint64_t k, uint64_t n);

// The header's text, from "collide128 pairs 1" to "records" with their line ends.
std::string sample_header_text(const SampleFileHeader& header);

// Creates (or empties) the file at `path`, writes its header and readies
// the workers' buffers. False, with why in *error, when the file cannot be
// created or its header written; nothing is left open then.
bool open_sample_writer(SampleWriter& writer, const std::string& path, const SampleFileHeader& header,
                       std::string* error);

// Writes out worker `thread`'s buffer and empties it (the record lock held
// for one write).
void write_sample_buffer(SampleWriter& writer, int thread);

// Called by worker `thread` for a sampled key: rarely, so a full buffer's
// write is out of line.
inline void append_sample_record(SampleWriter& writer, int thread, const SampleRecord& record) {
  SampleBuffer& buffer = writer.buffers[thread];
  buffer.records[buffer.count++] = record;
  if (buffer.count == kSampleBufferRecords) [[unlikely]] write_sample_buffer(writer, thread);
}

// Worker `thread` has hashed every one of its keys up to position `covered`:
// its buffer, then its mark saying so, in one write.
void write_sample_worker_mark(SampleWriter& writer, int thread, uint64_t covered);

// After every worker has ended: what their buffers still hold, the end mark
// and the file closed. The buffers are freed.
void finish_sample_file(SampleWriter& writer);
