/*
 * Chooses the temporary directory, creates a uniquely named one inside a parent, and later deletes
 * it together with its direct entries.
 */
#include "platform/scratch_dir.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

std::string system_temp_dir() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string dir = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

bool make_scratch_dir(const std::string& parent, const std::string& prefix, std::string& path, std::string& reason) {
  std::string pattern = (parent.empty() ? std::string(".") : parent) + "/" + prefix + "XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable copy with its own terminating NUL.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {  // mode 0700
    reason = std::strerror(errno);
    return false;
  }
  path = name.data();
  return true;
}

bool remove_scratch_dir(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir != nullptr) {
    // Names are collected before the first unlink, so the directory does not change while readdir
    // walks it.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : names) unlink((path + "/" + name).c_str());
  }
  // rmdir refuses a directory that is not empty, so a failed unlink or a subdirectory ends in
  // false here.
  return rmdir(path.c_str()) == 0;
}
