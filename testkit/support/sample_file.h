// A small reader of the sampled-pairs file (lib/formats/sample_file_format.h) for the
// tests of its writer: the header's lines as they stand, then the records,
// a last partial record dropped as a reader must.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/formats/sample_file_format.h"

struct SampleFile {
  bool read = false;                 // the file could be opened and its header ends in "records"
  std::vector<std::string> header;   // the header's lines without their '\n', "records" last
  std::vector<SampleRecord> records;  // every whole record in file order, marks among them
  size_t torn_bytes = 0;             // bytes of a last partial record, dropped
};

inline SampleFile parse_sample_bytes(const std::string& bytes) {
  SampleFile file;
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t end = bytes.find('\n', at);
    if (end == std::string::npos) return file;
    file.header.push_back(bytes.substr(at, end - at));
    at = end + 1;
    if (file.header.back() == "records") break;
  }
  if (file.header.empty() || file.header.back() != "records") return file;
  file.read = true;
  const size_t whole = (bytes.size() - at) / kSampleRecordBytes;
  file.records.resize(whole);
  if (whole != 0) std::memcpy(file.records.data(), bytes.data() + at, whole * kSampleRecordBytes);
  file.torn_bytes = bytes.size() - at - whole * kSampleRecordBytes;
  return file;
}

inline std::string read_file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline SampleFile read_sample_file(const std::string& path) { return parse_sample_bytes(read_file_bytes(path)); }

inline bool is_sample_mark(const SampleRecord& r) { return r.position == 0; }
inline int sample_mark_worker(const SampleRecord& r) { return static_cast<int>(r.h1 >> 32); }
