/*
 * Decides whether a list of record files can be merged as one search, and sums what a finished
 * merge covered. A header that ended early first takes its searcher and slice from the file's name
 * in place_cut_header, because check_pairs_set compares those fields without any exemption for cut
 * headers. check_pairs_set then holds every other header against the first whole one, puts the
 * files in slice order and fills in what the cut headers still lack. The sums at the end read only
 * the result's `files`, so they are zero until that list is filled.
 */
#include "lib/pairs_merge/pairs_set.h"

#include <algorithm>

#include "lib/cli/printable_text.h"
#include "lib/formats/slice_file_name.h"
#include "lib/keys/key_position.h"

namespace {

std::string slice_text(const SampleHeader& h) {
  return h.n == 1 ? std::string("a whole search") : "slice " + std::to_string(h.k) + "/" + std::to_string(h.n);
}

std::string tested_text(const SampleHeader& h) {
  if (!h.has_plugin) return printable_text(h.searcher);
  // The digest is printed beside the path because the check compares digests: two different
  // libraries can have the same path and name.
  return "the hash " + h.plugin.name + " of the library " + printable_text(h.plugin.path) +
         " (XXH3-128 of the file " + h.plugin.digest + ")";
}

}  // namespace

bool place_cut_header(const std::string& source, const std::string& error_in_header, SampleHeader& h,
                      std::string& error) {
  SliceFileName name;
  if (!parse_slice_file_name(source, kPairsFileSuffix, name)) {
    error = source + ": " + error_in_header + ", and the file's name does not say which slice it is (SEARCHER.slice-K-of-N" +
            kPairsFileSuffix + ")";
    return false;
  }
  // An empty searcher means the header ended before giving one; only a value that was read can
  // contradict the name.
  if (!h.searcher.empty() && h.searcher != name.searcher) {
    error = source + ": its header is of " + printable_text(h.searcher) + ", its name of " +
            printable_text(name.searcher);
    return false;
  }
  // Here n == 0 means the slice was not read. A header read as slice 3/8 in a file named
  // slice-4-of-8 is refused.
  if (h.n != 0 && (h.k != name.k || h.n != name.n)) {
    error = source + ": its header is of slice " + std::to_string(h.k) + "/" + std::to_string(h.n) +
            ", its name of slice " + std::to_string(name.k) + "/" + std::to_string(name.n);
    return false;
  }
  // Reached only when nothing contradicts the name, so a refusal leaves the header as it was.
  h.searcher = name.searcher;
  h.k = name.k;
  h.n = name.n;
  return true;
}

size_t first_whole_header(const std::vector<SampleHeader>& headers) {
  return static_cast<size_t>(
      std::find_if(headers.begin(), headers.end(), [](const SampleHeader& h) { return !h.cut_short; }) -
      headers.begin());
}

bool check_pairs_set(const std::vector<std::string>& sources, std::vector<SampleHeader>& headers,
                     std::vector<size_t>& order, std::string& error) {
  if (headers.empty()) {
    error = "no record file";
    return false;
  }
  // The reference must be whole: its fields are used below without asking whether they are known,
  // while those of the other header are.
  const size_t reference = first_whole_header(headers);
  if (reference == headers.size()) {
    error = "none of the record files has a whole header";
    return false;
  }
  const SampleHeader& a = headers[reference];
  const std::string& first = sources[reference];
  for (size_t i = 0; i < headers.size(); ++i) {
    if (i == reference) continue;
    const SampleHeader& b = headers[i];
    const std::string& other = sources[i];
    // A header cut short says only what its whole lines and its name say.
    const bool plugin_known = !b.cut_short || b.has_plugin;
    // A library is compared by name and digest, not by path, so copies of one library in two
    // places still count as one.
    if (a.searcher != b.searcher || (plugin_known && a.has_plugin != b.has_plugin) ||
        (plugin_known && a.has_plugin && (a.plugin.name != b.plugin.name || a.plugin.digest != b.plugin.digest))) {
      error = first + " is of " + tested_text(a) + ", " + other + " of " + tested_text(b) +
              ": one search is the files of one searcher";
      return false;
    }
    // Only separates whole searches from slices: 1 against 4 stops here, while 4 against 8 slices
    // goes on to the later check of n.
    if ((a.n == 1) != (b.n == 1)) {
      const std::string& whole = a.n == 1 ? first : other;
      const std::string& slice = a.n == 1 ? other : first;
      error = slice + " is a slice's record file, " + whole +
              " that of a whole search: merge them one at a time";
      return false;
    }
    // Both are whole searches by now, so even files that agree in everything cannot be merged.
    if (a.n == 1) {
      error = first + " and " + other +
              " are both record files of a whole search: a search is one file, or the files of its slices";
      return false;
    }
    if (b.family_known && a.family != b.family) {
      error = first + " is of the " + family_text(a.family) + ", " + other + " of the " + family_text(b.family) +
              ": one search is the files of one family";
      return false;
    }
    // A zero total, like a zero `bits` below, is taken as not read and is not compared.
    if (b.total != 0 && a.total != b.total) {
      error = first + " counts " + std::to_string(a.total) + " keys in the whole search, " + other + " " +
              std::to_string(b.total) + ": they are not slices of one search";
      return false;
    }
    if (a.n != b.n) {
      error = first + " is " + slice_text(a) + ", " + other + " " + slice_text(b) +
              ": one search is cut into one number of slices";
      return false;
    }
    if (b.bits != 0 && a.bits != b.bits) {
      error = first + " samples keys by " + std::to_string(a.bits) + " bits, " + other + " by " +
              std::to_string(b.bits) + ": one merge takes one D (--pairs-bits)";
      return false;
    }
  }
  order.resize(headers.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Headers of slices 3, 1, 2 give the order 1, 2, 0. Sorting brings equal slice numbers together,
  // so the loop below finds a duplicate by comparing neighbours. A gap is no error: slices 1 and 3
  // of 4 pass.
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return headers[x].k < headers[y].k; });
  for (size_t i = 1; i < order.size(); ++i)
    if (headers[order[i]].k == headers[order[i - 1]].k) {
      error = sources[order[i - 1]] + " and " + sources[order[i]] + " are both " + slice_text(headers[order[i]]) +
              ": give each slice's record file once";
      return false;
    }
  // Done only after every check has passed, so a refused set keeps its headers unchanged. The
  // total must be set before slice_range, which computes the slice's first and last key from it.
  for (SampleHeader& h : headers)
    if (h.cut_short) {
      h.family = a.family;
      h.total = a.total;
      const SliceRange range = slice_range(h.k, h.n, h.total);
      h.first = range.first;
      h.last = range.last;
    }
  return true;
}

// Copies only what holds for the whole search; `files` and `tally` stay at their defaults for the
// merge to fill.
PairsResult pairs_result_for(const SampleHeader& h) {
  PairsResult r;
  r.searcher = h.searcher;
  r.has_plugin = h.has_plugin;
  r.plugin = h.plugin;
  r.family = h.family;
  r.n = h.n;
  r.total = h.total;
  r.bits = h.bits;
  return r;
}

// A plain sum counts no key twice as long as the files passed check_pairs_set, which refuses a
// slice given twice.
uint64_t keys_covered(const PairsResult& r) {
  uint64_t keys = 0;
  for (const SampleFileSummary& f : r.files) keys += f.coverage.keys_covered;
  return keys;
}

uint64_t covered_records(const PairsResult& r) {
  uint64_t records = 0;
  for (const SampleFileSummary& f : r.files) records += f.coverage.covered_records;
  return records;
}

uint64_t all_records(const PairsResult& r) {
  uint64_t records = 0;
  for (const SampleFileSummary& f : r.files) records += f.coverage.records;
  return records;
}
