// The record files of one merge as one search: the same checks as
// collide_report makes of logs (one searcher and library, one cut into N, no
// slice twice, a whole search alone), plus one D; and what the merge found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/pairs_merge/sample_file_scan.h"
#include "lib/pairs_merge/pairs_tally.h"

struct SampleFileSummary {
  std::string source;
  uint64_t k = 0, first = 0, last = 0;
  SampleCoverage coverage;
  bool header_cut_short = false;  // the file ends inside its header: nothing covered
};

// What a merge, or the sum of all buckets of one, found.
struct PairsResult {
  std::string searcher;
  bool has_plugin = false;
  PluginLine plugin;
  KeyFamily family = kDefaultFamily;
  uint64_t n = 0, total = 0;
  int bits = 0;
  std::vector<SampleFileSummary> files;  // by slice number
  PairsTally tally;
};

// A header cut short (SampleHeader::cut_short) is the slice its file's name
// gives, SEARCHER.slice-K-of-N.pairs, as collide_report places an empty log:
// its searcher, K and N from the name. False with the reason (`error`, the
// parse's) when the name gives no slice, or another than the lines read.
bool place_cut_header(const std::string& source, const std::string& error_in_header, SampleHeader& header,
                      std::string& error);

// The first header that is whole: the search's fields come from it.
// headers.size() when there is none.
size_t first_whole_header(const std::vector<SampleHeader>& headers);

// Refuses (false, with the reason) headers that are not of one search, or
// none of which is whole; a header cut short is checked in what it and its
// name say, and gets the search's key count and its slice's range.
// `order` gets the files' indexes by slice number.
bool check_pairs_set(const std::vector<std::string>& sources, std::vector<SampleHeader>& headers,
                     std::vector<size_t>& order, std::string& error);

// The result's fields from the first header, before the files are read.
PairsResult pairs_result_for(const SampleHeader& header);

// The keys of the whole search that the marks prove covered, the records
// among them, all records.
uint64_t keys_covered(const PairsResult& result);
uint64_t covered_records(const PairsResult& result);
uint64_t all_records(const PairsResult& result);
