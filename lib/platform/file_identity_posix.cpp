#include "lib/platform/file_identity.h"

#include <sys/stat.h>

namespace {

FileIdentity identity_of(const struct stat& st) {
  FileIdentity id;
  id.known = true;
  id.directory = S_ISDIR(st.st_mode);
  id.regular = S_ISREG(st.st_mode);
  id.device = static_cast<uint64_t>(st.st_dev);
  id.index = static_cast<uint64_t>(st.st_ino);
  id.size = id.regular ? static_cast<uint64_t>(st.st_size) : 0;
  return id;
}

}  // namespace

FileIdentity file_identity(const std::string& utf8_path) {
  struct stat st;
  return stat(utf8_path.c_str(), &st) == 0 ? identity_of(st) : FileIdentity{};
}

FileIdentity open_file_identity(FILE* file) {
  struct stat st;
  return fstat(fileno(file), &st) == 0 ? identity_of(st) : FileIdentity{};
}
