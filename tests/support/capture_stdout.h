// Captures what a piece of code writes to standard output (through stdio or
// straight to the descriptor), for checking exact output in-process.
#pragma once

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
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

template <class Body>
std::string capture_stdout(Body body) {
  std::fflush(stdout);
  std::FILE* sink = std::tmpfile();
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
