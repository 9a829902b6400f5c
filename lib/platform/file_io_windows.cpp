#include "lib/platform/file_io.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

std::string wide_to_utf8(const wchar_t* wide) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return {};
  std::string out(static_cast<size_t>(bytes - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::wstring utf8_to_wide(const std::string& utf8) {
  const int chars = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  if (chars <= 1) return {};
  std::wstring out(static_cast<size_t>(chars - 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), chars);
  return out;
}

// The narrow argv is in the ANSI code page, which cannot hold every file
// name or title; the wide command line can.
std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(wide_to_utf8(wide[i]));
  LocalFree(wide);
  return out;
}

FILE* open_file(const std::string& utf8_path, const char* mode) {
  return _wfopen(utf8_to_wide(utf8_path).c_str(), utf8_to_wide(mode).c_str());
}

// rename() on Windows refuses an existing target.
bool replace_file(const std::string& from_utf8, const std::string& to_utf8) {
  return MoveFileExW(utf8_to_wide(from_utf8).c_str(), utf8_to_wide(to_utf8).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool remove_file(const std::string& utf8_path) { return _wremove(utf8_to_wide(utf8_path).c_str()) == 0; }

bool seek_file(FILE* file, uint64_t offset) { return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0; }

// Line ends are handled by the reader; text mode would also stop at a ^Z.
void use_binary_stdin() { _setmode(_fileno(stdin), _O_BINARY); }

void use_binary_stdout() { _setmode(_fileno(stdout), _O_BINARY); }
