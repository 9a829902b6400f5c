#include <windows.h>

#include <string>

#include "lib/platform/file_io.h"
#include "lib/platform/shared_library.h"

namespace {

bool has_directory_part(const std::string& path) {
  return path.find('/') != std::string::npos || path.find('\\') != std::string::npos ||
         path.find(':') != std::string::npos;
}

std::string system_message(DWORD code) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n != 0 && text != nullptr ? std::string(text, n) : "";
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  return "Windows error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

}  // namespace

std::string library_load_path(const std::string& utf8_path) {
  if (utf8_path.empty() || has_directory_part(utf8_path)) return utf8_path;
  return ".\\" + utf8_path;  // LoadLibrary would search the system's directories and PATH for a bare name
}

bool load_shared_library(const std::string& utf8_path, SharedLibrary* library, std::string* error) {
  const std::string path = library_load_path(utf8_path);
  if (path.empty()) {
    *error = "no library named";
    return false;
  }
  // A full path, and the library's own directory searched first for what it
  // needs in turn (LOAD_WITH_ALTERED_SEARCH_PATH takes effect only on a full path).
  const std::wstring wide = utf8_to_wide(path);
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n >= full.size()) {
    full.resize(n);
    n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (n == 0 || n >= full.size()) {
    *error = system_message(GetLastError());
    return false;
  }
  full.resize(n);
  // No dialog box for a library that cannot be loaded: the reason goes to the caller.
  const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  const DWORD code = GetLastError();
  SetErrorMode(old_mode);
  if (module == nullptr) {
    *error = system_message(code);
    return false;
  }
  library->handle = reinterpret_cast<void*>(module);
  return true;
}

void* shared_library_symbol(const SharedLibrary& library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library.handle), name));
}
