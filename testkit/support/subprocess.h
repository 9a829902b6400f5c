// Runs one of the project's built programs from a test and captures what it
// prints. The same calls work natively and in the Windows build under Wine.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

struct ProcessResult {
  bool started = false;    // false: the program could not be started at all
  unsigned exit_status = 0;  // all 32 bits on Windows; on Linux the exit code, or 128 + signal
  std::string out;         // everything written to standard output
  std::string err;         // everything written to standard error (why, when not started)
};

// A path as the build gives it (a host path under Wine) turned into one that
// the running program can open: "/a/b.exe" becomes "Z:\a\b.exe" on Windows.
std::string native_path(const std::string& build_path);

// Runs args[0] (a native path) with the other args, feeds `input` to its
// standard input and waits for it to end. Arguments reach the program
// unchanged (quoted by the platform's rules where needed).
ProcessResult run_program(const std::vector<std::string>& args, const std::string& input = "");

// What a test waits for in a running program's output: true once the output
// so far holds it.
using OutputCheck = std::function<bool(const std::string& out)>;

// Starts the program and collects its standard output until `has_come(out)`
// holds, then kills it (that process only) and returns what it printed so far.
// A program that is slow to print, on a busy machine or in a sanitizer build,
// is given up to `longest_milliseconds`; one that ends by itself ends the wait.
ProcessResult run_until(const std::vector<std::string>& args, int longest_milliseconds, const OutputCheck& has_come);

#ifdef _WIN32
// Runs a raw Windows command line exactly as given to CreateProcessW.
ProcessResult run_command_line(const std::wstring& command_line, const std::string& input = "");
#endif

// A program's output as its lines, without their "\n".
inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}
