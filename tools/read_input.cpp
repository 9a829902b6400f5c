#include "tools/read_input.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>
#endif

namespace {

constexpr size_t kFirstCapacity = size_t{1} << 16;
constexpr size_t kReadChunk = size_t{1} << 20;

#ifdef _WIN32
std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string narrow(const wchar_t* wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string utf8(static_cast<size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
  return utf8;
}
#endif

FILE* open_for_reading(const std::string& name) {
#ifdef _WIN32
  return _wfopen(widen(name).c_str(), L"rb");
#else
  return std::fopen(name.c_str(), "rb");
#endif
}

// Reads `file` to its end into `input`, growing the buffer geometrically.
bool read_stream(FILE* file, InputBytes& input, std::string& error) {
  // Matches the buffer only because read_whole_input has just emptied `input`.
  size_t capacity = 0;
  for (;;) {
    if (capacity - input.size < kReadChunk) {
      size_t wanted = capacity == 0 ? kFirstCapacity : capacity * 2;
      // Guarantees room for a full chunk: 1 MiB at first, then 2 MiB, then 4 MiB.
      if (wanted < input.size + kReadChunk) wanted = input.size + kReadChunk;
      // On failure the old block stays allocated, so input.data must keep pointing to it.
      void* bigger = std::realloc(input.data, wanted);
      if (bigger == nullptr) {
        error = "out of memory after " + std::to_string(input.size) + " bytes";
        return false;
      }
      input.data = static_cast<uint8_t*>(bigger);
      capacity = wanted;
    }
    errno = 0;
    const size_t got = std::fread(input.data + input.size, 1, kReadChunk, file);
    input.size += got;
    // A short count means end of file or an error; ferror tells which.
    if (got < kReadChunk) {
      if (std::ferror(file)) {
        error = errno != 0 ? std::strerror(errno) : "read error";
        return false;
      }
      return true;
    }
  }
}

}  // namespace

void free_input(InputBytes& input) {
  std::free(input.data);
  // Nulling the pointer makes a repeated call harmless.
  input = {};
}

bool read_whole_input(const std::string& name, InputBytes& input, std::string& error) {
  free_input(input);
  if (name == "-") return read_stream(stdin, input, error);
  errno = 0;
  FILE* file = open_for_reading(name);
  if (file == nullptr) {
    error = errno != 0 ? std::strerror(errno) : "cannot open";
    return false;
  }
  const bool ok = read_stream(file, input, error);
  std::fclose(file);
  return ok;
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  std::vector<std::string> args;
#ifdef _WIN32
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr) {
    for (int i = 1; i < count; ++i) args.push_back(narrow(wide[i]));
    LocalFree(wide);
    return args;
  }
  // Without the wide command line, the runtime's own split still holds
  // every name that the code page can spell.
#endif
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

void use_binary_standard_streams() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}
