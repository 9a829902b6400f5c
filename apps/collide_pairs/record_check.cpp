/*
 * Judges each record file by its header and its last record, and prints one line for it. A file
 * that cannot be opened or has a bad header is a state to print, not a failure of the run, so only
 * a path with a line end or a failed write changes the exit status.
 */
#include "apps/collide_pairs/record_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lib/cli/exit_status.h"
#include "lib/pairs_merge/sample_file_scan.h"
#include "lib/platform/file_identity.h"
#include "lib/platform/file_io.h"

namespace {

// "STATE D" of one file.
std::string record_file_state(const std::string& path) {
  constexpr const char* kNone = "none -";
  // Only a regular file is opened: a named pipe would hold the check up.
  if (!file_identity(path).regular) return kNone;
  FILE* in = open_file(path, "rb");
  if (in == nullptr) return kNone;
  SampleHeader header;
  std::string error;
  if (!read_sample_header(in, header, error)) {
    std::fclose(in);
    return header.cut_short ? "short -" : kNone;
  }
  const FileIdentity opened = open_file_identity(in);
  const std::string bits = " " + std::to_string(header.bits);
  // Stays 0 when the file is no longer than its header, where the subtraction would wrap to a huge
  // size.
  const uint64_t record_bytes = opened.size > header.header_bytes ? opened.size - header.header_bytes : 0;
  unsigned char last[kSampleRecordBytes];
  SampleRecord record{};
  const bool read = opened.regular && record_bytes >= kSampleRecordBytes && record_bytes % kSampleRecordBytes == 0 &&
                    seek_file(in, opened.size - kSampleRecordBytes) && std::fread(last, 1, sizeof last, in) == sizeof last;
  std::fclose(in);
  if (read) decode_sample_records(last, 1, &record);
  // The mark must also carry the header's last position in h2, so an end mark of another range
  // does not count. `read` is tested first because the record is all zeros without it.
  const bool ended = read && record.position == 0 && sample_mark_kind(record) == kSampleEndMark && record.h2 == header.last;
  return (ended ? "complete" : "short") + bits;
}

}  // namespace

int check_record_files(const std::vector<std::string>& paths) {
  // All paths are checked before the first line is printed, so a refusal leaves standard output
  // empty.
  for (const std::string& path : paths)
    if (path.find_first_of("\r\n") != std::string::npos) {
      std::fprintf(stderr, "collide_pairs: a file name with a line end cannot be given its line: rename the file\n");
      return kExitFailure;
    }
  // Has to come before any output on the stream.
  std::setvbuf(stdout, nullptr, _IOFBF, size_t{1} << 16);
  errno = 0;
  for (const std::string& path : paths)
    if (std::printf("%s %s\n", record_file_state(path).c_str(), path.c_str()) < 0) break;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kExitSuccess;
  std::fprintf(stderr, "collide_pairs: cannot write the states to standard output: %s\n",
               errno != 0 ? std::strerror(errno) : "write error");
  return kExitOutputFailure;
}
