#include <dlfcn.h>

#include "lib/platform/shared_library.h"

std::string library_load_path(const std::string& utf8_path) {
  if (utf8_path.empty() || utf8_path.find('/') != std::string::npos) return utf8_path;
  return "./" + utf8_path;  // dlopen would search LD_LIBRARY_PATH and the system for a bare name
}

bool load_shared_library(const std::string& utf8_path, SharedLibrary* library, std::string* error) {
  const std::string path = library_load_path(utf8_path);
  if (path.empty()) {
    *error = "no library named";
    return false;
  }
  // RTLD_LOCAL: its symbols stay its own and never stand in for ours.
  library->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library->handle == nullptr) {
    const char* reason = dlerror();
    *error = reason != nullptr ? reason : "dlopen failed";
    return false;
  }
  return true;
}

void* shared_library_symbol(const SharedLibrary& library, const char* name) {
  return dlsym(library.handle, name);
}
