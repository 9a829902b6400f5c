// Captures what a piece of code writes to standard output (through stdio or
// straight to the descriptor), for checking exact output in-process.
#pragma once

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <process.h>

#include <atomic>
#include <filesystem>
#define capture_dup _dup
#define capture_dup2 _dup2
#define capture_close _close
#define capture_fileno _fileno
#else
#include <unistd.h>
#define capture_dup dup
#define capture_dup2 dup2
#define capture_close close
#define capture_fileno fileno
#endif

// A file that is gone once closed. The Windows runtime's tmpfile() makes its
// names in the drive's root from a counter of its own, so test processes run
// side by side pick the same name and one of them fails; this name holds the
// process id and a counter of this process ("D": deleted when closed).
inline std::FILE* capture_sink() {
#ifdef _WIN32
  static std::atomic<unsigned> next{0};
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
      ("capture-" + std::to_string(_getpid()) + "-" + std::to_string(next++) + ".tmp");
  return _wfopen(path.c_str(), L"w+bD");
#else
  return std::tmpfile();
#endif
}

template <class Body>
std::string capture_stdout(Body body) {
  std::fflush(stdout);
  std::FILE* sink = capture_sink();
  if (sink == nullptr) return "<tmpfile failed>";
  int saved = capture_dup(capture_fileno(stdout));
  capture_dup2(capture_fileno(sink), capture_fileno(stdout));
  body();
  std::fflush(stdout);
  capture_dup2(saved, capture_fileno(stdout));
  capture_close(saved);
  std::string text;
  std::rewind(sink);
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, sink)) > 0) text.append(buffer, got);
  std::fclose(sink);
  return text;
}
