/*
 * Checks the paths of all outputs, then writes them one at a time. check_outputs must run first,
 * because it fills in each OutputFile's identity, which check_input_not_output compares with an
 * input and write_output uses to choose between writing directly and renaming. Each function
 * returns false with a message in `error` when it refuses or fails.
 */
#include "lib/report_common/output_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lib/platform/file_io.h"

namespace {

// The first bytes of the file at `path`; empty when it cannot be read.
std::string head_of(const std::string& path) {
  FILE* in = open_file(path, "rb");
  if (in == nullptr) return {};
  std::string head(kOutputHeadBytes, '\0');
  // Cut to the bytes actually read, so a short file gives a short head without padding.
  head.resize(std::fread(head.data(), 1, head.size(), in));
  std::fclose(in);
  return head;
}

}  // namespace

bool check_outputs(std::vector<OutputFile>& outputs, bool force, std::string& error, std::string_view program,
                   std::string_view guess) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    OutputFile& out = outputs[i];
    out.identity = file_identity(out.path);
    // This comes before the test of `force`, which therefore does not allow two outputs in one
    // file. Comparing the paths as well catches a name given twice when no file is there yet.
    for (size_t j = 0; j < i; ++j)
      if (same_file(outputs[j].identity, out.identity) || outputs[j].path == out.path) {
        error = outputs[j].what + " and " + out.what + " would both be written to " + out.path;
        return false;
      }
    // A device or a pipe holds nothing to lose; an empty file neither.
    if (force || !out.identity.regular || out.identity.size == 0) continue;
    if (!out.written_by_us(head_of(out.path))) {
      error = "will not write " + out.what + " over " + out.path + ", which " + std::string(program) +
              " did not write (" + std::string(guess) + "); give --force to overwrite it";
      return false;
    }
  }
  return true;
}

bool check_input_not_output(const std::vector<OutputFile>& outputs, const FileIdentity& input,
                            const std::string& input_name, std::string& error) {
  for (const OutputFile& out : outputs)
    if (same_file(out.identity, input)) {
      error = input_name + " is read, and " + out.what + " would be written over it (" + out.path +
              "): give " + out.what + " a file of its own";
      return false;
    }
  return true;
}

namespace {

bool write_file(const std::string& path, const std::string& text, std::string& error) {
  FILE* out = open_file(path, "wb");
  if (out == nullptr) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  // Cleared so that a failure that sets no errno reads "write error" and not some earlier reason.
  errno = 0;
  bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
  // Closing can be what reports a failed write, so its result counts too; it runs even after a
  // failed fwrite, to release the stream.
  if (std::fclose(out) != 0) written = false;
  if (!written) error = "cannot write " + path + ": " + (errno != 0 ? std::strerror(errno) : "write error");
  return written;
}

}  // namespace

bool write_output(const OutputFile& output, const std::string& text, std::string& error) {
  // Renaming over a device or pipe would put a regular file in its place. Where nothing exists
  // yet, known is false and a `whole` output still takes the rename.
  if (!output.whole || (output.identity.known && !output.identity.regular))
    return write_file(output.path, text, error);
  // The same directory keeps both names on one file system, where a rename can replace the old
  // file in one step.
  const std::string temporary = output.path + ".partial";
  if (!write_file(temporary, text, error)) {
    remove_file(temporary);
    return false;
  }
  if (replace_file(temporary, output.path)) return true;
  // The message is built before remove_file, which could change errno.
  error = "cannot rename " + temporary + " to " + output.path + ": " + (errno != 0 ? std::strerror(errno) : "rename failed");
  remove_file(temporary);
  return false;
}
