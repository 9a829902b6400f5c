/*
 * Opens a file for reading and turns down directories, whether the open itself fails on one or the
 * opened file proves to be one.
 */
#include "lib/report_common/input_file.h"

#include <cerrno>
#include <cstring>

#include "lib/platform/file_io.h"

namespace {

constexpr const char* kDirectory = "a directory, not a file";

}  // namespace

FILE* open_input(const std::string& path, FileIdentity& identity, std::string& reason) {
  FILE* in = open_file(path, "rb");
  if (in == nullptr) {
    // Saved first, since the file_identity call may change errno.
    const int error = errno;
    reason = file_identity(path).directory ? kDirectory : std::strerror(error);
    return nullptr;
  }
  identity = open_file_identity(in);
  if (identity.directory) {
    std::fclose(in);
    reason = kDirectory;
    return nullptr;
  }
  return in;
}
