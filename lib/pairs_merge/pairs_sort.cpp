#include "lib/pairs_merge/pairs_sort.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <queue>

#include "lib/pairs_merge/pairs_file.h"
#include "lib/platform/file_io.h"
#include "lib/platform/scratch_dir.h"

namespace {

constexpr const char* kScratchPrefix = "collide_pairs-runs-";
constexpr const char* kRunPrefix = "run-";
constexpr size_t kRunWriteRecords = 1 << 16;
// A run's read buffer in the merge: at least this many records.
constexpr size_t kMinRunReadRecords = 256;

std::string system_reason() { return errno != 0 ? std::strerror(errno) : "write error"; }

// Below this many records a comparison sort is as fast as another pass.
constexpr size_t kRadixMinRecords = 4096;
constexpr int kRadixDigitBits = 8;
constexpr size_t kRadixDigits = size_t{1} << kRadixDigitBits;

// In-place radix sort by h2, most significant byte first (each record
// swapped straight to its digit's next free place), down to pieces of fewer
// than kRadixMinRecords, which a comparison sort finishes (and equal h2s,
// which it orders by h1 and position). 256 digits keep every pass's places
// in the cache; measured on Zen 5, 1.4 to 1.6 times std::sort's rate at
// 1.6 * 10^7 records, where a pass of 2^16 digits was 2 to 5 times slower.
void radix_sort(PairsRecord* records, size_t count, int shift) {
  if (count < kRadixMinRecords || shift < 0) {
    std::sort(records, records + count, pairs_record_before);
    return;
  }
  size_t next[kRadixDigits + 1] = {}, end[kRadixDigits];
  auto digit = [shift](const PairsRecord& r) { return static_cast<size_t>(r.h2 >> shift) & (kRadixDigits - 1); };
  for (size_t i = 0; i < count; ++i) ++next[digit(records[i]) + 1];
  for (size_t d = 0; d < kRadixDigits; ++d) {
    next[d + 1] += next[d];
    end[d] = next[d + 1];
  }
  for (size_t d = 0; d < kRadixDigits; ++d)
    while (next[d] < end[d]) {
      PairsRecord moving = records[next[d]];
      for (size_t to = digit(moving); to != d; to = digit(moving)) std::swap(moving, records[next[to]++]);
      records[next[d]++] = moving;
    }
  size_t first = 0;
  for (size_t d = 0; d < kRadixDigits; ++d) {
    radix_sort(records + first, end[d] - first, shift - kRadixDigitBits);
    first = end[d];
  }
}

void sort_buffer(std::vector<PairsRecord>& records) { radix_sort(records.data(), records.size(), 64 - kRadixDigitBits); }

bool write_run(PairsSorter& s, std::string& error) {
  if (s.scratch.empty()) {
    std::string reason;
    if (!make_scratch_dir(s.scratch_parent, kScratchPrefix, s.scratch, reason)) {
      error = "cannot make a directory for the sorted runs in " + s.scratch_parent + ": " + reason;
      return false;
    }
    clean_up_on_interrupt(s.scratch, kRunPrefix, kPairsMaxRuns);
  }
  if (s.runs.size() == kPairsMaxRuns) {
    error = "the records need more than " + std::to_string(kPairsMaxRuns) +
            " sorted runs on disk: give --memory more bytes";
    return false;
  }
  sort_buffer(s.buffer);
  const std::string path = s.scratch + "/" + kRunPrefix + std::to_string(s.runs.size());
  FILE* out = open_file(path, "wb");
  if (out == nullptr) {
    error = "cannot write the sorted run " + path + ": " + std::strerror(errno);
    return false;
  }
  s.runs.push_back(path);
  std::vector<unsigned char> bytes(kRunWriteRecords * kPairsRecordBytes);
  errno = 0;
  bool written = true;
  for (size_t at = 0; at < s.buffer.size() && written; at += kRunWriteRecords) {
    const size_t count = std::min(kRunWriteRecords, s.buffer.size() - at);
    encode_pairs_records(s.buffer.data() + at, count, bytes.data());
    written = std::fwrite(bytes.data(), kPairsRecordBytes, count, out) == count;
  }
  if (std::fclose(out) != 0) written = false;
  if (!written) {
    error = "cannot write the sorted run " + path + ": " + system_reason();
    return false;
  }
  if (s.progress && s.records >= kPairsProgressRecords)
    std::fprintf(stderr, "collide_pairs: sorted run %zu written (%llu records so far)\n", s.runs.size(),
                 static_cast<unsigned long long>(s.records));
  s.buffer.clear();
  return true;
}

struct RunReader {
  FILE* file = nullptr;
  std::vector<unsigned char> bytes;
  std::vector<PairsRecord> records;
  size_t next = 0;
};

// Refills a run's buffer; false at its end or on a read error (`failed`).
bool refill(RunReader& run, bool& failed) {
  const size_t got = std::fread(run.bytes.data(), kPairsRecordBytes, run.records.size(), run.file);
  if (got == 0) {
    failed = std::ferror(run.file) != 0;
    return false;
  }
  decode_pairs_records(run.bytes.data(), got, run.records.data());
  run.records.resize(got);
  run.next = 0;
  return true;
}

bool merge_runs(PairsSorter& s, PairsTally& tally, std::string& error) {
  std::vector<RunReader> readers(s.runs.size());
  const size_t per_run = std::max<size_t>(kMinRunReadRecords, s.memory_bytes / kPairsRecordBytes / 2 / s.runs.size());
  // The runs by their next record, the earliest on top.
  auto later = [&](size_t a, size_t b) {
    const RunReader &x = readers[a], &y = readers[b];
    return pairs_record_before(y.records[y.next], x.records[x.next]);
  };
  std::priority_queue<size_t, std::vector<size_t>, decltype(later)> heads(later);
  bool failed = false;
  auto close_all = [&] {
    for (RunReader& r : readers)
      if (r.file != nullptr) std::fclose(r.file);
  };
  for (size_t i = 0; i < s.runs.size(); ++i) {
    RunReader& r = readers[i];
    r.file = open_file(s.runs[i], "rb");
    if (r.file == nullptr) {
      error = "cannot read the sorted run " + s.runs[i] + ": " + std::strerror(errno);
      close_all();
      return false;
    }
    r.bytes.resize(per_run * kPairsRecordBytes);
    r.records.resize(per_run);
    if (refill(r, failed)) heads.push(i);
  }
  const uint64_t step = s.records / 10;
  const bool show = s.progress && s.records >= kPairsProgressRecords;
  uint64_t merged = 0;
  while (!heads.empty() && !failed) {
    const size_t i = heads.top();
    heads.pop();
    RunReader& r = readers[i];
    tally_record(tally, r.records[r.next]);
    if (show && ++merged % step == 0)
      std::fprintf(stderr, "collide_pairs: merged %llu of %llu records (%d %%)\n",
                   static_cast<unsigned long long>(merged), static_cast<unsigned long long>(s.records),
                   static_cast<int>(merged / step * 10));
    if (++r.next < r.records.size() || (r.records.resize(per_run), refill(r, failed))) heads.push(i);
  }
  close_all();
  if (failed) {
    error = "could not read a sorted run back: " + system_reason();
    return false;
  }
  return true;
}

}  // namespace

void start_sort(PairsSorter& s, uint64_t memory_bytes, const std::string& scratch_parent, bool progress) {
  s = PairsSorter{};
  s.memory_bytes = std::max(memory_bytes, kPairsMinMemory);
  s.scratch_parent = scratch_parent;
  s.progress = progress;
  s.capacity = static_cast<size_t>(s.memory_bytes / sizeof(PairsRecord));
}

void reserve_sort_buffer(PairsSorter& s, uint64_t records) {
  s.buffer.reserve(static_cast<size_t>(std::min<uint64_t>(s.capacity, records)));
}

bool add_sorted_record(PairsSorter& s, const PairsRecord& record, std::string& error) {
  if (s.buffer.size() == s.capacity && !write_run(s, error)) return false;
  // Without reserve_sort_buffer, grown by hand: a vector's own doubling would pass the budget.
  if (s.buffer.size() == s.buffer.capacity())
    s.buffer.reserve(std::min(s.capacity, std::max<size_t>(s.buffer.capacity() * 2, size_t{1} << 16)));
  s.buffer.push_back(record);
  ++s.records;
  return true;
}

bool finish_sort(PairsSorter& s, PairsTally& tally, std::string& error) {
  if (s.runs.empty()) {
    if (s.progress && s.records >= kPairsProgressRecords)
      std::fprintf(stderr, "collide_pairs: sorting %llu records in memory\n", static_cast<unsigned long long>(s.records));
    sort_buffer(s.buffer);
    for (const PairsRecord& r : s.buffer) tally_record(tally, r);
    std::vector<PairsRecord>().swap(s.buffer);  // frees it: "= {}" would keep its memory
    return true;
  }
  if (!s.buffer.empty() && !write_run(s, error)) return false;
  std::vector<PairsRecord>().swap(s.buffer);  // room for the runs' read buffers
  return merge_runs(s, tally, error);
}

void end_sort(PairsSorter& s) {
  if (!s.scratch.empty()) {
    remove_scratch_dir(s.scratch);
    forget_interrupt_cleanup();
  }
  s.scratch.clear();
  s.runs.clear();
}
