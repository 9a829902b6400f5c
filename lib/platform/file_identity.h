// Which file a path or an open stream is, so that a program can tell that
// two names are one file (a hard link, a symbolic link, "./x" and "x"): the
// device and inode on Linux, the volume serial number and file index on
// Windows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct FileIdentity {
  bool known = false;  // false: no such file, or it could not be queried
  bool directory = false;
  bool regular = false;  // a plain file (not a directory, device or pipe)
  uint64_t device = 0, index = 0;
  uint64_t size = 0;  // of a regular file
};

// Follows symbolic links. Never creates or changes the file.
FileIdentity file_identity(const std::string& utf8_path);
FileIdentity open_file_identity(FILE* file);

// Both known and the same file.
inline bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.index == b.index;
}
