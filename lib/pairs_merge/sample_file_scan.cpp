/*
 * Checks a record file while it is read and works out which keys it proves hashed. The header is
 * parsed first, and its slice, family and sampled bits become the limits for what follows.
 * start_sample_scan takes that header, scan_sample_record takes the records and marks one by one
 * in file order, and finish_sample_scan turns the marks into coverage; SampleScan carries the
 * state between them. The last two functions convert records from and to their bytes.
 */
#include "lib/pairs_merge/sample_file_scan.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "lib/cli/number.h"
#include "lib/keys/family_line.h"
#include "lib/keys/key_position.h"

namespace {

constexpr std::string_view kSearcherPrefix = "searcher ";
constexpr std::string_view kBitsPrefix = "bits ";

// "slice K/N keys FIRST to LAST of TOTAL".
bool parse_slice_line(std::string_view line, SampleHeader& h) {
  constexpr std::string_view kSlice = "slice ", kKeys = " keys ", kTo = " to ", kOf = " of ";
  if (!line.starts_with(kSlice)) return false;
  line.remove_prefix(kSlice.size());
  // Reads the number before `until` and drops both from the line, so the calls must follow the
  // line's order: on "2/8 keys 5 to 9 of 40" the first takes 2 and leaves "8 keys 5 to 9 of 40".
  // An empty `until` takes all that is left, so TOTAL must fill the line to its end.
  auto take = [&](std::string_view until, uint64_t& value) {
    const size_t at = until.empty() ? line.size() : line.find(until);
    if (at == std::string_view::npos || !parse_decimal(line.substr(0, at), value)) return false;
    line.remove_prefix(at + until.size());
    return true;
  };
  return take("/", h.k) && take(kKeys, h.n) && take(kTo, h.first) && take(kOf, h.last) && take("", h.total);
}

}  // namespace

bool valid_searcher_name(std::string_view name) {
  // Spaces, control characters and path separators are refused. Without the cast, bytes from 0x80
  // up would be negative where char is signed, and would count as below a space.
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '\\';
  });
}

bool parse_sample_header(const std::string& head, SampleHeader& h, std::string& error) {
  h = SampleHeader{};
  const std::string_view magic = kSampleMagicLine;
  if (!head.starts_with(magic)) {
    // A head that is a proper prefix of the magic line, even an empty one, is a file cut short;
    // one that differs is another kind of file.
    h.cut_short = magic.starts_with(head);
    error = h.cut_short ? "the header is cut short (the file ends in its first line)"
                        : "not a sampled-pairs file (it does not begin with \"collide128 pairs 1\")";
    return false;
  }
  size_t at = magic.size();
  int line_number = 1;
  // The next line without its "\n"; false when the text ends before one.
  auto next_line = [&](std::string_view& line) {
    const size_t end = head.find('\n', at);
    if (end == std::string::npos) return false;
    line = std::string_view(head).substr(at, end - at);
    at = end + 1;
    ++line_number;
    return true;
  };
  auto cut_short = [&] {
    // A head below the limit means that the file ended early; one at the limit means that the
    // reader gave up looking for the "records" line.
    h.cut_short = head.size() < kSampleMaxHeaderBytes;
    error = h.cut_short
                ? "the header is cut short after line " + std::to_string(line_number)
                : "the header has no \"records\" line in its first " + std::to_string(kSampleMaxHeaderBytes) + " bytes";
    return false;
  };
  auto bad_line = [&](const std::string& what) {
    error = "line " + std::to_string(line_number) + " of the header is not " + what;
    return false;
  };
  std::string_view line;
  if (!next_line(line)) return cut_short();
  if (!line.starts_with(kSearcherPrefix) || !valid_searcher_name(line.substr(kSearcherPrefix.size())))
    return bad_line("\"searcher NAME\"");
  h.searcher = std::string(line.substr(kSearcherPrefix.size()));
  if (!next_line(line)) return cut_short();
  h.has_plugin = match_plugin_line(line, h.plugin) == LogLineMatch::full;
  if (const std::string misfit = plugin_line_misfit(h.searcher, h.has_plugin); !misfit.empty()) {
    error = "line " + std::to_string(line_number) + " of the header: " + misfit;
    return false;
  }
  // The plugin line is optional: a line that is not one stays in `line` and is tried next as the
  // family's, then as the slice's.
  if (h.has_plugin && !next_line(line)) return cut_short();
  LogLineFields family;
  if (match_log_line(kFamilyLinePattern, line, family) == LogLineMatch::full) {
    if (!family_of_line(family, &h.family))
      return bad_line("a family's line (another family than the searchers' own, with its number of keys)");
    h.family_known = true;
    if (!next_line(line)) return cut_short();
  }
  if (!parse_slice_line(line, h)) return bad_line("\"slice K/N keys FIRST to LAST of TOTAL\"");
  // Also reached without a family line; the family is then the one that SampleHeader{} set.
  h.family_known = true;
  // K counts from 0, so 0/8 is the first slice of eight and 7/8 the last. With N above TOTAL some
  // slices would have no key.
  if (h.n == 0 || h.k >= h.n || h.total == 0 || h.n > h.total)
    return bad_line("a slice of the search (K below N, N at most TOTAL)");
  if (h.total != family_key_count(h.family))
    return bad_line("a slice of the " + family_text(h.family) + ": TOTAL is " +
                    std::to_string(family_key_count(h.family)) + ", not " + std::to_string(h.total) +
                    (h.family == kDefaultFamily ? " (the header of another family names it in a line of its own)" : ""));
  // The range is worked out again from K, N and TOTAL and must match the line exactly, since the
  // scan later uses first and last as the bounds for each record.
  const SliceRange range = slice_range(h.k, h.n, h.total);
  if (h.first != range.first || h.last != range.last)
    return bad_line("slice " + std::to_string(h.k) + "/" + std::to_string(h.n) + "'s range, keys " +
                    std::to_string(range.first) + " to " + std::to_string(range.last));
  if (!next_line(line)) return cut_short();
  uint64_t bits = 0;
  if (!line.starts_with(kBitsPrefix) || !parse_decimal(line.substr(kBitsPrefix.size()), bits) ||
      bits < kPairsMinBits || bits > kPairsMaxBits)
    return bad_line("\"bits D\" with D from " + std::to_string(kPairsMinBits) + " to " + std::to_string(kPairsMaxBits));
  h.bits = static_cast<int>(bits);
  if (!next_line(line)) return cut_short();
  // next_line dropped the line's end, which kSampleRecordsLine includes.
  if (std::string(line) + "\n" != kSampleRecordsLine) return bad_line("\"records\"");
  // next_line has moved `at` past the "records" line, so this is the offset of the first record.
  h.header_bytes = at;
  return true;
}

bool read_sample_header(FILE* in, SampleHeader& header, std::string& error) {
  // The header is read line by line so that the file stays at the first
  // record, whatever the buffer's size.
  std::string head;
  // An int, so that EOF stays distinct from the byte 0xFF.
  int c;
  bool records_line = false;
  while (head.size() < kSampleMaxHeaderBytes && (c = std::fgetc(in)) != EOF) {
    head += static_cast<char>(c);
    // The leading line break makes this match a whole line, not the tail of a longer one.
    if (c == '\n' && head.ends_with(std::string("\n") + kSampleRecordsLine)) {
      records_line = true;
      break;
    }
    // Not the magic line: no need to read a garbage file's first 64 KiB.
    if (head.size() <= std::strlen(kSampleMagicLine) && !std::string_view(kSampleMagicLine).starts_with(head)) break;
  }
  // Asked before parsing, which would otherwise report a failed read as a header cut short.
  if (std::ferror(in)) {
    error = std::string("could not read the header: ") + std::strerror(errno);
    return false;
  }
  if (!parse_sample_header(head, header, error)) return false;
  if (!records_line) {  // parsed, yet no "records" line: cannot happen, but never read records from it
    error = "the header has no \"records\" line";
    return false;
  }
  return true;
}

void start_sample_scan(SampleScan& scan, const SampleHeader& header) {
  scan.header = header;
  scan.mask = sample_mask(header.bits);
  scan.coverage = SampleCoverage{};
  scan.record_index = 0;
  for (int t = 0; t < kThreadCount; ++t) {
    scan.worker_records[t] = 0;
    // No record has position 0, which denotes a mark, so a worker's first record is always after
    // this.
    scan.worker_last[t] = 0;
    scan.covered[t] = 0;
    // Never read beyond the records counted: no need to clear it per file.
    scan.recent[t].resize(kSampleRecentPositions);
  }
}

bool scan_sample_record(SampleScan& scan, const SampleRecord& r, std::string& error) {
  SampleCoverage& c = scan.coverage;
  const SampleHeader& h = scan.header;
  // Counted from 1, marks included, so the number in a message is the place in the file.
  const uint64_t index = ++scan.record_index;
  auto refuse = [&](const std::string& why) {
    error = "record " + std::to_string(index) + " " + why;
    return false;
  };
  if (c.complete) return refuse("comes after the end mark");
  if (r.position != 0) {
    if (r.position < h.first || r.position > h.last)
      return refuse("is at position " + std::to_string(r.position) + ", outside the file's keys " +
                    std::to_string(h.first) + " to " + std::to_string(h.last));
    if (!is_sampled({r.h1, r.h2}, scan.mask))
      return refuse("has a hash whose top " + std::to_string(h.bits) + " bits of h1 are not all zero: it is not sampled");
    // Only the records of one worker must rise. The workers' records may interleave, so one
    // worker's 300 may follow another's 900.
    const int t = worker_of_position(r.position);
    if (r.position <= scan.worker_last[t])
      return refuse("is at position " + std::to_string(r.position) + ", not after its worker's previous record at " +
                    std::to_string(scan.worker_last[t]) + " (a record repeated, or not in walk order)");
    scan.worker_last[t] = r.position;
    // A ring of the worker's latest positions: the newest overwrites the oldest once it is full. A
    // later mark looks back through it.
    scan.recent[t][scan.worker_records[t] % kSampleRecentPositions] = r.position;
    ++scan.worker_records[t];
    ++c.records;
    return true;
  }
  const uint64_t kind = sample_mark_kind(r);
  if (kind == kSampleEndMark) {
    if (r.h2 != h.last) return refuse("is an end mark at " + std::to_string(r.h2) + ", not at the range's end");
    c.complete = true;
    return true;
  }
  if (kind != kSampleWorkerMark) return refuse("is a mark of an unknown kind " + std::to_string(kind));
  // Compared at full width before the cast to int, so that a huge number cannot turn into a
  // negative index.
  const uint64_t worker = r.h1 >> 32;
  if (worker >= kThreadCount) return refuse("is a mark of worker " + std::to_string(worker) + ", which no searcher has");
  if (r.h2 > h.last) return refuse("is a mark beyond the range's end");
  const int t = static_cast<int>(worker);
  // A mark may repeat the earlier one but not retreat, since coverage never shrinks.
  if (r.h2 < c.worker_mark[t]) return refuse("is a mark of worker " + std::to_string(t) + " behind its earlier one");
  c.worker_mark[t] = r.h2;
  // The records of t beyond the mark are the latest ones.
  const uint64_t seen = scan.worker_records[t];
  uint64_t beyond = 0;
  // Walks back from the newest record to the first at or before the mark. For a worker's records
  // at 10, 20, 30, 40 and 50 and a mark at 35, two are beyond and three are covered; a record
  // exactly at the mark is covered.
  while (beyond < seen && scan.recent[t][(seen - 1 - beyond) % kSampleRecentPositions] > r.h2) {
    if (++beyond == kSampleRecentPositions)
      return refuse("is a mark of worker " + std::to_string(t) + " with more than " +
                    std::to_string(kSampleRecentPositions) + " of its records beyond it");
  }
  // Replaces the earlier count instead of adding to it, because `seen` runs from the start of the
  // file.
  scan.covered[t] = seen - beyond;
  return true;
}

void finish_sample_scan(SampleScan& scan, uint64_t torn_bytes) {
  SampleCoverage& c = scan.coverage;
  const SampleHeader& h = scan.header;
  c.torn_bytes = torn_bytes;
  // The end mark vouches for the whole range, so all records count and the workers' marks are not
  // needed. Without it, each worker counts only as far as its own last mark, and records beyond
  // that are left out.
  if (c.complete) {
    c.covered_records = c.records;
    // Both ends belong to the range: keys 5 to 9 are 5 keys.
    c.keys_covered = h.last - h.first + 1;
    return;
  }
  c.keys_covered = 0;
  c.covered_records = 0;
  for (int t = 0; t < kThreadCount; ++t) {
    c.covered_records += scan.covered[t];
    // A worker with no mark, or one before the first key, has proved nothing in this range.
    if (c.worker_mark[t] >= h.first) c.keys_covered += worker_key_count(h.first, c.worker_mark[t], t);
  }
}

void decode_sample_records(const unsigned char* bytes, size_t count, SampleRecord* out) {
  // Lowest byte first, built by shifts so that the machine's own byte order does not matter: bytes
  // 1, 2 and six zeros give 2 * 256 + 1 = 513.
  auto word = [](const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
  };
  for (size_t i = 0; i < count; ++i, bytes += kSampleRecordBytes)
    out[i] = {word(bytes), word(bytes + 8), word(bytes + 16)};
}

// The inverse of decode_sample_records, with the same order of position, h1, h2. `out` must have
// room for count * kSampleRecordBytes bytes.
void encode_sample_records(const SampleRecord* records, size_t count, unsigned char* out) {
  auto put = [](unsigned char* p, uint64_t v) {
    for (int i = 0; i < 8; ++i, v >>= 8) p[i] = static_cast<unsigned char>(v);
  };
  for (size_t i = 0; i < count; ++i, out += kSampleRecordBytes) {
    put(out, records[i].position);
    put(out + 8, records[i].h1);
    put(out + 16, records[i].h2);
  }
}
