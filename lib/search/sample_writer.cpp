/*
 * Writes a file of header text followed by raw SampleRecords. open_sample_writer allocates a
 * buffer per worker, creates the file, writes the header and sets up the record lock, so it must
 * succeed before a worker appends. Workers fill their own buffers without a lock;
 * write_sample_buffer takes the lock only to hand records to the shared file. finish_sample_file
 * then drains what is left, adds the end mark, closes the file and frees the buffers. An opening
 * failure is undone and returned, while a later write failure ends the process.
 */
#include "lib/search/sample_writer.h"

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "lib/formats/log_lines.h"
#include "lib/formats/slice_file_name.h"
#include "lib/keys/family_line.h"
#include "lib/platform/file_io.h"
#include "lib/platform/platform.h"

// The records are the in-memory SampleRecord, written as they are.
static_assert(std::endian::native == std::endian::little, "records are little-endian words");

namespace {

// Called with the record lock held, which it never leaves: no worker writes
// after the failed write, and the log says no more than the file holds.
[[noreturn]] void stop_on_record_failure(const SampleWriter& writer, int error_number) {
  // An error number of 0 is shown as EIO, so a failure is never reported with the text for
  // success.
  std::fprintf(stderr, "%s: could not write the record file %s (%s): search stopped\n", writer.searcher.c_str(),
               writer.path.c_str(), std::strerror(error_number != 0 ? error_number : EIO));
  exit_process_now(kExitOutputFailure);
}

// The file is unbuffered: one fwrite is one write of the system, so a
// stopped search leaves at most one torn record, the last.
void write_records_locked(SampleWriter& writer, const SampleRecord* records, size_t count) {
  // Cleared so that an older error cannot be named as the cause of this write's failure.
  errno = 0;
  if (count != 0 && (std::fwrite(records, kSampleRecordBytes, count, writer.file) != count || std::ferror(writer.file)))
    stop_on_record_failure(writer, errno);
}

// Resetting each buffer to null and zero makes this fit a partly allocated set, and a second call.
void free_buffers(SampleWriter& writer) {
  for (SampleBuffer& buffer : writer.buffers) {
    std::free(buffer.records);
    buffer = {};
  }
}

}  // namespace

// An empty `dir` gives a bare file name; a separator is added only where `dir` lacks one, and k
// and n count only for a slice.
std::string sample_file_path(const std::string& dir, const std::string& searcher, bool slice, uint64_t k, uint64_t n) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return path + (slice ? slice_file_name(searcher, k, n, kPairsFileSuffix) : searcher + kPairsFileSuffix);
}

std::string sample_header_text(const SampleFileHeader& header) {
  std::string text = kSampleMagicLine;
  text += "searcher " + header.searcher + "\n";
  if (!header.plugin_line.empty()) text += header.plugin_line + "\n";
  if (header.family != kDefaultFamily)
    text += family_line(header.family) + "\n";
  text += "slice " + std::to_string(header.k) + "/" + std::to_string(header.n) + " keys " +
          std::to_string(header.range.first) + " to " + std::to_string(header.range.last) + " of " +
          std::to_string(header.total) + "\n";
  text += "bits " + std::to_string(header.bits) + "\n";
  return text + kSampleRecordsLine;
}

bool open_sample_writer(SampleWriter& writer, const std::string& path, const SampleFileHeader& header,
                       std::string* error) {
  writer.path = path;
  writer.searcher = header.searcher;
  writer.mask = sample_mask(header.bits);
  writer.last = header.range.last;
  for (SampleBuffer& buffer : writer.buffers) {
    // append_sample_record empties the buffer on reaching 4096, so at most 4095 records wait when
    // a mark arrives, and the mark always fits.
    buffer.records = static_cast<SampleRecord*>(std::malloc((kSampleBufferRecords + 1) * sizeof(SampleRecord)));
    buffer.count = 0;
    if (buffer.records == nullptr) {
      *error = "no memory for the record buffers";
      free_buffers(writer);
      return false;
    }
  }
  errno = 0;
  writer.file = open_file(path, "wb");  // binary: the same bytes on both builds
  if (writer.file == nullptr) {
    *error = "cannot create " + path + " (" + std::strerror(errno != 0 ? errno : EIO) + ")";
    free_buffers(writer);
    return false;
  }
  // Must come before the stream's first write, here the header.
  std::setvbuf(writer.file, nullptr, _IONBF, 0);
  const std::string text = sample_header_text(header);
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), writer.file) != text.size() || std::ferror(writer.file)) {
    *error = "cannot write " + path + " (" + std::strerror(errno != 0 ? errno : EIO) + ")";
    std::fclose(writer.file);
    writer.file = nullptr;
    free_buffers(writer);
    return false;
  }
  record_lock_init();
  return true;
}

void write_sample_buffer(SampleWriter& writer, int thread) {
  SampleBuffer& buffer = writer.buffers[thread];
  record_lock_enter();
  write_records_locked(writer, buffer.records, buffer.count);
  record_lock_leave();
  // Reset outside the lock, because the buffer belongs to this worker alone.
  buffer.count = 0;
}

void write_sample_worker_mark(SampleWriter& writer, int thread, uint64_t covered) {
  SampleBuffer& buffer = writer.buffers[thread];
  // Position 0 tells a mark from a key, since positions start at 1. The index is widened before
  // the shift: thread 3 contributes 0x300000000.
  buffer.records[buffer.count++] = {0, (static_cast<uint64_t>(thread) << 32) | kSampleWorkerMark, covered};
  write_sample_buffer(writer, thread);
}

void finish_sample_file(SampleWriter& writer) {
  // Each call takes the record lock itself, so the lock for the end mark is entered only after the
  // loop.
  for (int t = 0; t < kThreadCount; ++t) write_sample_buffer(writer, t);
  const SampleRecord end{0, kSampleEndMark, writer.last};
  record_lock_enter();
  write_records_locked(writer, &end, 1);
  errno = 0;
  // Closing can still report a failed write, so it is checked like one.
  if (std::fclose(writer.file) != 0) stop_on_record_failure(writer, errno);
  writer.file = nullptr;
  record_lock_leave();
  free_buffers(writer);
}
