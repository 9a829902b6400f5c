#include "lib/pairs_merge/pairs_set.h"

#include <algorithm>

namespace {

std::string slice_text(const PairsHeader& h) {
  return h.n == 1 ? std::string("a whole search") : "slice " + std::to_string(h.k) + "/" + std::to_string(h.n);
}

std::string tested_text(const PairsHeader& h) {
  if (!h.has_plugin) return h.searcher;
  return "the hash " + h.plugin.name + " of the library " + h.plugin.path + " (XXH3-128 of the file " +
         h.plugin.digest + ")";
}

}  // namespace

bool check_pairs_set(const std::vector<std::string>& sources, const std::vector<PairsHeader>& headers,
                     std::vector<size_t>& order, std::string& error) {
  if (headers.empty()) {
    error = "no record file";
    return false;
  }
  const PairsHeader& a = headers.front();
  const std::string& first = sources.front();
  for (size_t i = 1; i < headers.size(); ++i) {
    const PairsHeader& b = headers[i];
    const std::string& other = sources[i];
    if (a.searcher != b.searcher || a.has_plugin != b.has_plugin ||
        (a.has_plugin && (a.plugin.name != b.plugin.name || a.plugin.digest != b.plugin.digest))) {
      error = first + " is of " + tested_text(a) + ", " + other + " of " + tested_text(b) +
              ": one search is the files of one searcher";
      return false;
    }
    if ((a.n == 1) != (b.n == 1)) {
      const std::string& whole = a.n == 1 ? first : other;
      const std::string& slice = a.n == 1 ? other : first;
      error = slice + " is a slice's record file, " + whole +
              " that of a whole search: merge them one at a time";
      return false;
    }
    if (a.n == 1) {
      error = first + " and " + other +
              " are both record files of a whole search: a search is one file, or the files of its slices";
      return false;
    }
    if (a.total != b.total) {
      error = first + " counts " + std::to_string(a.total) + " keys in the whole search, " + other + " " +
              std::to_string(b.total) + ": they are not slices of one search";
      return false;
    }
    if (a.n != b.n) {
      error = first + " is " + slice_text(a) + ", " + other + " " + slice_text(b) +
              ": one search is cut into one number of slices";
      return false;
    }
    if (a.bits != b.bits) {
      error = first + " samples keys by " + std::to_string(a.bits) + " bits, " + other + " by " +
              std::to_string(b.bits) + ": one merge takes one D (--pairs-bits)";
      return false;
    }
  }
  order.resize(headers.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return headers[x].k < headers[y].k; });
  for (size_t i = 1; i < order.size(); ++i)
    if (headers[order[i]].k == headers[order[i - 1]].k) {
      error = sources[order[i - 1]] + " and " + sources[order[i]] + " are both " + slice_text(headers[order[i]]) +
              ": give each slice's record file once";
      return false;
    }
  return true;
}

PairsResult pairs_result_for(const PairsHeader& h) {
  PairsResult r;
  r.searcher = h.searcher;
  r.has_plugin = h.has_plugin;
  r.plugin = h.plugin;
  r.n = h.n;
  r.total = h.total;
  r.bits = h.bits;
  return r;
}

uint64_t keys_covered(const PairsResult& r) {
  uint64_t keys = 0;
  for (const PairsFileSummary& f : r.files) keys += f.coverage.keys_covered;
  return keys;
}

uint64_t covered_records(const PairsResult& r) {
  uint64_t records = 0;
  for (const PairsFileSummary& f : r.files) records += f.coverage.covered_records;
  return records;
}

uint64_t all_records(const PairsResult& r) {
  uint64_t records = 0;
  for (const PairsFileSummary& f : r.files) records += f.coverage.records;
  return records;
}
