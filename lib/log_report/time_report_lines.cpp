/*
 * Matches log lines against the timer's output formats by cutting accepted pieces off the front of
 * a string_view. The take helpers advance their argument, and the line checks chain them on their
 * own copy of the view, so a caller's line stays whole. No state is kept from one line to the
 * next.
 */
#include "lib/log_report/time_report_lines.h"

#include <cstdint>

namespace {

// The labels of apps/timer/time_report.cpp's time lines and memory fields.
constexpr std::string_view kTimeLabels[] = {"Kernel  Time", "User    Time", "Process Time", "Global  Time",
                                            "Global Time "};
constexpr std::string_view kWallTimeLabels[] = {"Global  Time", "Global Time "};
constexpr std::string_view kMemoryLabels[] = {"    Virtual  Memory =", "    Physical Memory ="};

bool take(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// printf's "%Nu": blanks, then at least one digit.
bool take_padded_number(std::string_view& text) {
  while (take(text, " ")) {
  }
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  text.remove_prefix(digits);
  return digits > 0;
}

bool take_exact_digits(std::string_view& text, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  text.remove_prefix(count);
  return true;
}

// "LABEL =%6u.%03u =%5u%", then at most one memory field "=%7u MB".
bool is_time_line(std::string_view line) {
  bool labelled = false;
  // The short circuit stops at the first label that matches, so no second label is cut from what
  // follows it.
  for (std::string_view label : kTimeLabels) labelled = labelled || take(line, label);
  if (!labelled || !take(line, " =") || !take_padded_number(line) || !take(line, ".") ||
      !take_exact_digits(line, 3) || !take(line, " =") || !take_padded_number(line) || !take(line, "%"))
    return false;
  if (line.empty()) return true;
  bool memory = false;
  for (std::string_view label : kMemoryLabels) memory = memory || take(line, label);
  return memory && take_padded_number(line) && line == " MB";
}

// "Exit code: %d" with a 32-bit code, which prints negative when its top bit is set.
bool is_exit_code_line(std::string_view line) {
  if (!take(line, "Exit code: ")) return false;
  take(line, "-");
  // The empty test refuses a bare sign, and ten digits are enough for -2147483648, the longest
  // value.
  return !line.empty() && line.size() <= 10 && take_exact_digits(line, line.size());
}

}  // namespace

TimeReportLine classify_time_report_line(std::string_view line) {
  if (line.empty() || is_exit_code_line(line) || line == "GetExitCodeProcess error") return TimeReportLine::opening;
  return is_time_line(line) ? TimeReportLine::time : TimeReportLine::none;
}

bool begins_like_time_line(std::string_view line) {
  // An empty line is a prefix of each label, hence the test in the return. "Glob" passes as a
  // label cut short, a longer line by its label alone.
  for (std::string_view label : kTimeLabels)
    if (line.starts_with(label) || label.starts_with(line)) return !line.empty();
  return false;
}

bool timer_wall_seconds(std::string_view line, double& seconds) {
  // The whole format is checked first, so the three digits read after the point are there;
  // `seconds` is written only on success.
  if (!is_time_line(line)) return false;
  bool wall = false;
  for (std::string_view label : kWallTimeLabels) wall = wall || take(line, label);
  if (!wall || !take(line, " =")) return false;
  while (take(line, " ")) {
  }
  // "%6u.%03u": whole seconds, then milliseconds.
  uint64_t whole = 0;
  size_t at = 0;
  // Any 19 digits fit in uint64_t. A longer number leaves a digit at `at`, where the test for the
  // point refuses it.
  for (; at < line.size() && line[at] >= '0' && line[at] <= '9' && at < 19; ++at)
    whole = whole * 10 + static_cast<uint64_t>(line[at] - '0');
  if (at + 4 > line.size() || line[at] != '.') return false;
  const unsigned milliseconds = static_cast<unsigned>((line[at + 1] - '0') * 100 + (line[at + 2] - '0') * 10 + (line[at + 3] - '0'));
  // "Global  Time =    12.345 =  100%" gives whole 12 and milliseconds 345, so 12.345.
  seconds = static_cast<double>(whole) + milliseconds / 1000.0;
  return true;
}
