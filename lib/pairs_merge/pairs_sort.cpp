/*
 * Sorts more items than the memory budget holds and hands them in order to a tally, as an external
 * merge sort. add_sorted collects items in a buffer and writes it out as a sorted run when it is
 * full; finish_sort then either sorts the one buffer in memory or merges all runs from disk. The
 * same templates serve sample records and plain 64-bit keys, through small overloads for order,
 * encoding and tally. Sorters started with the same SortScratch share its directory and file
 * numbers, so end_sort belongs after the last of them has finished.
 */
#include "lib/pairs_merge/pairs_sort.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <queue>

#include "lib/pairs_merge/sample_file_scan.h"
#include "lib/platform/file_io.h"
#include "lib/platform/scratch_dir.h"

namespace {

constexpr const char* kScratchPrefix = "collide_pairs-runs-";
constexpr const char* kRunPrefix = "run-";
// The runs of every sorter of a merge: the records' and two curves' keys.
constexpr size_t kMaxScratchFiles = kPairsMaxRuns * kCurveCount;
// Items are encoded and written in pieces of this size, so the byte buffer stays small beside a
// large item buffer.
constexpr size_t kRunWriteItems = 1 << 16;
// A run's read buffer in the merge: at least this many items.
constexpr size_t kMinRunReadItems = 256;

// Reads errno as it stands, so it must be called before anything else can change it; zero means
// the write failed without a system reason.
std::string system_reason() { return errno != 0 ? std::strerror(errno) : "write error"; }

// What the sort needs of an item: the 64 bits it is sorted by first, its
// order, and its bytes in a run.
uint64_t sort_word(const SampleRecord& r) { return r.h2; }
uint64_t sort_word(uint64_t key) { return key; }
// Must order by sort_word first: the radix passes split items by that word, and only the pieces
// are sorted with this comparison.
bool item_before(const SampleRecord& a, const SampleRecord& b) { return sample_record_before(a, b); }
bool item_before(uint64_t a, uint64_t b) { return a < b; }
// An item's size in a run file, which for a record need not be its size in memory. Reading and
// writing runs use this one, the buffer's capacity uses sizeof.
template <typename Item>
constexpr size_t kItemBytes = sizeof(Item);
template <>
constexpr size_t kItemBytes<SampleRecord> = kSampleRecordBytes;

void encode_items(const SampleRecord* items, size_t count, unsigned char* out) { encode_sample_records(items, count, out); }
void decode_items(const unsigned char* bytes, size_t count, SampleRecord* out) { decode_sample_records(bytes, count, out); }
// Keys little-endian, as the records' words are.
void encode_items(const uint64_t* items, size_t count, unsigned char* out) {
  for (size_t i = 0; i < count; ++i)
    for (int b = 0; b < 8; ++b) out[8 * i + b] = static_cast<unsigned char>(items[i] >> (8 * b));
}
void decode_items(const unsigned char* bytes, size_t count, uint64_t* out) {
  for (size_t i = 0; i < count; ++i) {
    uint64_t v = 0;
    // Widened before the shift: a byte would otherwise be promoted to int, too narrow for shifts
    // up to 56.
    for (int b = 0; b < 8; ++b) v |= static_cast<uint64_t>(bytes[8 * i + b]) << (8 * b);
    out[i] = v;
  }
}

void take(PairsTally& tally, const SampleRecord& r) { tally_record(tally, r); }
void take(CurveTally& tally, uint64_t key) { tally_key(tally, key); }

// Below this many items a comparison sort is as fast as another pass.
constexpr size_t kRadixMinItems = 4096;
constexpr int kRadixDigitBits = 8;
constexpr size_t kRadixDigits = size_t{1} << kRadixDigitBits;

// In-place radix sort by the sort word, most significant byte first (each
// item swapped straight to its digit's next free place), down to pieces of
// fewer than kRadixMinItems, which a comparison sort finishes (and equal
// words, which it orders by the rest of a record). 256 digits keep every
// pass's places in the cache; a pass of 2^16 digits does not.
template <typename Item>
void radix_sort(Item* items, size_t count, int shift) {
  // The shift goes 56, 48, ... 0, then -8. Below zero all eight bytes are used up and the items
  // share one word, so a piece of whatever size goes to the comparison sort.
  if (count < kRadixMinItems || shift < 0) {
    std::sort(items, items + count, [](const Item& a, const Item& b) { return item_before(a, b); });
    return;
  }
  // Counts are stored one place up, so that the running sum turns next[d] into the start of digit
  // d. Counts of 3, 0 and 2 for the first three digits give starts 0, 3, 3 and ends 3, 3, 5.
  size_t next[kRadixDigits + 1] = {}, end[kRadixDigits];
  auto digit = [shift](const Item& item) { return static_cast<size_t>(sort_word(item) >> shift) & (kRadixDigits - 1); };
  for (size_t i = 0; i < count; ++i) ++next[digit(items[i]) + 1];
  for (size_t d = 0; d < kRadixDigits; ++d) {
    next[d + 1] += next[d];
    end[d] = next[d + 1];
  }
  for (size_t d = 0; d < kRadixDigits; ++d)
    while (next[d] < end[d]) {
      // Lifting this item leaves a hole at next[d]. Each swap puts the item in hand into its
      // digit's range and picks up the one that was there, until one of digit d turns up and fills
      // the hole. next[d] does not move meanwhile, and no item is placed twice in a pass.
      Item moving = items[next[d]];
      for (size_t to = digit(moving); to != d; to = digit(moving)) std::swap(moving, items[next[to]++]);
      items[next[d]++] = moving;
    }
  // By now next[] has advanced to the ends, so each range's start is taken from the end of the
  // range before it.
  size_t first = 0;
  for (size_t d = 0; d < kRadixDigits; ++d) {
    radix_sort(items + first, end[d] - first, shift - kRadixDigitBits);
    first = end[d];
  }
}

template <typename Item>
void sort_buffer(std::vector<Item>& items) {
  radix_sort(items.data(), items.size(), 64 - kRadixDigitBits);
}

template <typename Item>
bool write_run(Sorter<Item>& s, std::string& error) {
  SortScratch& scratch = *s.scratch;
  // The directory is made with the first run of whichever sorter needs one, so a merge that fits
  // in memory makes none.
  if (scratch.dir.empty()) {
    std::string reason;
    if (!make_scratch_dir(scratch.parent, kScratchPrefix, scratch.dir, reason)) {
      error = "cannot make a directory for the sorted runs in " + scratch.parent + ": " + reason;
      return false;
    }
    // Registered before the first run is opened, so that an interrupt during the writing finds the
    // directory already known.
    clean_up_on_interrupt(scratch.dir, kRunPrefix, kMaxScratchFiles);
  }
  // merge_runs opens every run of a sorter at once, so this limit also bounds its open files, and
  // it keeps the file count within kMaxScratchFiles.
  if (s.runs.size() == kPairsMaxRuns) {
    error = "the " + std::string(s.what) + " need more than " + std::to_string(kPairsMaxRuns) +
            " sorted runs on disk: give --memory more bytes";
    return false;
  }
  sort_buffer(s.buffer);
  // The number comes from the shared scratch, not from this sorter, so two sorters never write to
  // the same name.
  const std::string path = scratch.dir + "/" + kRunPrefix + std::to_string(scratch.files++);
  FILE* out = open_file(path, "wb");
  if (out == nullptr) {
    error = "cannot write the sorted run " + path + ": " + std::strerror(errno);
    return false;
  }
  s.runs.push_back(path);
  std::vector<unsigned char> bytes(kRunWriteItems * kItemBytes<Item>);
  errno = 0;
  bool written = true;
  // The last piece is what remains: 150000 items are written as 65536, 65536 and 18928.
  for (size_t at = 0; at < s.buffer.size() && written; at += kRunWriteItems) {
    const size_t count = std::min(kRunWriteItems, s.buffer.size() - at);
    encode_items(s.buffer.data() + at, count, bytes.data());
    written = std::fwrite(bytes.data(), kItemBytes<Item>, count, out) == count;
  }
  // Closing flushes what stdio still holds, so a full disk may show only here. The file is closed
  // after a failed write too.
  if (std::fclose(out) != 0) written = false;
  if (!written) {
    error = "cannot write the sorted run " + path + ": " + system_reason();
    return false;
  }
  if (s.progress && s.items >= kPairsProgressRecords)
    std::fprintf(stderr, "collide_pairs: sorted run %zu of the %s written (%llu so far)\n", s.runs.size(), s.what,
                 static_cast<unsigned long long>(s.items));
  // Keeps the allocated memory, so the next run fills the same buffer.
  s.buffer.clear();
  return true;
}

// One run during the merge. items[next] is its smallest item not yet merged, and is valid only
// while the run's index is in the heap.
template <typename Item>
struct RunReader {
  FILE* file = nullptr;
  std::vector<unsigned char> bytes;
  std::vector<Item> items;
  size_t next = 0;
};

// Refills a run's buffer; false at its end or on a read error (`failed`).
template <typename Item>
bool refill(RunReader<Item>& run, bool& failed) {
  // Asks for items.size() items, so the caller must bring `items` back to full size first: a short
  // read shrinks it below.
  const size_t got = std::fread(run.bytes.data(), kItemBytes<Item>, run.items.size(), run.file);
  if (got == 0) {
    failed = std::ferror(run.file) != 0;
    return false;
  }
  decode_items(run.bytes.data(), got, run.items.data());
  run.items.resize(got);
  run.next = 0;
  return true;
}

template <typename Item, typename Tally>
bool merge_runs(Sorter<Item>& s, Tally& tally, std::string& error) {
  std::vector<RunReader<Item>> readers(s.runs.size());
  // Half the budget is shared out, because each run holds its block twice, as bytes and as decoded
  // items. With 1 GiB, 8-byte keys and 16 runs that is 4194304 items a run, 32 MiB for each of the
  // two buffers.
  const size_t per_run = std::max<size_t>(kMinRunReadItems, s.memory_bytes / kItemBytes<Item> / 2 / s.runs.size());
  // The runs by their next item, the earliest on top.
  auto later = [&](size_t a, size_t b) {
    const RunReader<Item>&x = readers[a], &y = readers[b];
    // The arguments are swapped because a priority_queue keeps the greatest on top, and the
    // earliest item is wanted there.
    return item_before(y.items[y.next], x.items[x.next]);
  };
  std::priority_queue<size_t, std::vector<size_t>, decltype(later)> heads(later);
  bool failed = false;
  auto close_all = [&] {
    for (RunReader<Item>& r : readers)
      if (r.file != nullptr) std::fclose(r.file);
  };
  for (size_t i = 0; i < s.runs.size(); ++i) {
    RunReader<Item>& r = readers[i];
    r.file = open_file(s.runs[i], "rb");
    if (r.file == nullptr) {
      error = "cannot read the sorted run " + s.runs[i] + ": " + std::strerror(errno);
      close_all();
      return false;
    }
    r.bytes.resize(per_run * kItemBytes<Item>);
    r.items.resize(per_run);
    // A run with nothing to read is not pushed; a read error sets `failed`, which keeps the loop
    // below from starting.
    if (refill(r, failed)) heads.push(i);
  }
  const uint64_t step = s.items / 10;
  const bool show = s.progress && s.items >= kPairsProgressRecords;
  uint64_t merged = 0;
  while (!heads.empty() && !failed) {
    const size_t i = heads.top();
    // The heap compares through the readers' current items, so a run must be out of it before its
    // `next` moves or its buffer is refilled.
    heads.pop();
    RunReader<Item>& r = readers[i];
    take(tally, r.items[r.next]);
    if (show && ++merged % step == 0)
      std::fprintf(stderr, "collide_pairs: merged %llu of %llu %s (%d %%)\n", static_cast<unsigned long long>(merged),
                   static_cast<unsigned long long>(s.items), s.what, static_cast<int>(merged / step * 10));
    // The run returns to the heap if its buffer has more items or a refill brings some. The buffer
    // is resized to full only when it is used up. At the run's end the index stays out, and the
    // heap shrinks by one.
    if (++r.next < r.items.size() || (r.items.resize(per_run), refill(r, failed))) heads.push(i);
  }
  close_all();
  if (failed) {
    error = "could not read a sorted run back: " + system_reason();
    return false;
  }
  return true;
}

template <typename Item, typename Tally>
bool finish(Sorter<Item>& s, Tally& tally, std::string& error) {
  // Without runs the buffer holds every item, so the disk is not needed.
  if (s.runs.empty()) {
    if (s.progress && s.items >= kPairsProgressRecords)
      std::fprintf(stderr, "collide_pairs: sorting %llu %s in memory\n", static_cast<unsigned long long>(s.items), s.what);
    sort_buffer(s.buffer);
    for (const Item& item : s.buffer) take(tally, item);
    std::vector<Item>().swap(s.buffer);  // frees it: "= {}" would keep its memory
    return true;
  }
  // The last, partly filled buffer becomes a run as well, so the merge has only files to read
  // from.
  if (!s.buffer.empty() && !write_run(s, error)) return false;
  std::vector<Item>().swap(s.buffer);  // room for the runs' read buffers
  return merge_runs(s, tally, error);
}

}  // namespace

// Everything but `what` is reset, so a sorter can be started again for another sort. It keeps a
// pointer to the scratch, which must outlive it.
template <typename Item>
void start_sort(Sorter<Item>& s, uint64_t memory_bytes, SortScratch& scratch, bool progress) {
  const char* what = s.what;
  s = Sorter<Item>{};
  s.what = what;
  s.memory_bytes = std::max(memory_bytes, kPairsMinMemory);
  s.scratch = &scratch;
  s.progress = progress;
  s.capacity = static_cast<size_t>(s.memory_bytes / sizeof(Item));
}

template <typename Item>
void reserve_sort_buffer(Sorter<Item>& s, uint64_t items) {
  // Capped by the capacity, so a large expected count cannot pass the budget and a small one takes
  // only what it needs.
  s.buffer.reserve(static_cast<size_t>(std::min<uint64_t>(s.capacity, items)));
}

template <typename Item>
bool add_sorted(Sorter<Item>& s, const Item& item, std::string& error) {
  // Tested before the item is added, not after: exactly `capacity` items stay in memory, and only
  // the next one causes a run to be written.
  if (s.buffer.size() == s.capacity && !write_run(s, error)) return false;
  // Without reserve_sort_buffer, grown by hand: a vector's own doubling would pass the budget.
  if (s.buffer.size() == s.buffer.capacity())
    s.buffer.reserve(std::min(s.capacity, std::max<size_t>(s.buffer.capacity() * 2, size_t{1} << 16)));
  s.buffer.push_back(item);
  ++s.items;
  return true;
}

bool finish_sort(PairsSorter& s, PairsTally& tally, std::string& error) { return finish(s, tally, error); }
bool finish_sort(KeySorter& s, CurveTally& tally, std::string& error) { return finish(s, tally, error); }

void end_sort(SortScratch& scratch) {
  if (!scratch.dir.empty()) {
    // Removed first and forgotten afterwards, so the interrupt cleanup stays registered during the
    // removal.
    remove_scratch_dir(scratch.dir);
    forget_interrupt_cleanup();
  }
  // With an empty name and a zero count, the next run written through this scratch makes a new
  // directory and numbers from 0.
  scratch.dir.clear();
  scratch.files = 0;
}

// The templates are defined in this source file, so other files can link only to the instances
// named here; a new item type needs its own lines.
template void start_sort(PairsSorter&, uint64_t, SortScratch&, bool);
template void start_sort(KeySorter&, uint64_t, SortScratch&, bool);
template void reserve_sort_buffer(PairsSorter&, uint64_t);
template void reserve_sort_buffer(KeySorter&, uint64_t);
template bool add_sorted(PairsSorter&, const SampleRecord&, std::string&);
template bool add_sorted(KeySorter&, const uint64_t&, std::string&);
