// The report that `timer` appends when the command it ran ends: a user who
// runs `timer collide_aes > log` and stops the search gets it at the end of
// the log. It is recognised so that it can be left out of the verdict.
#pragma once

#include <string_view>

enum class TimeReportLine {
  none,     // not a line of the timer's report
  opening,  // a line that can begin it: the empty line, "Exit code: N", "GetExitCodeProcess error"
  time,     // a time line, with its memory field if it has one
};

TimeReportLine classify_time_report_line(std::string_view line);

// A time line, or the start of one that was cut short.
bool begins_like_time_line(std::string_view line);

// The wall-clock time of a whole time line of the run, "Global  Time" (or
// the tick count's "Global Time "), in seconds; false for any other line.
bool timer_wall_seconds(std::string_view line, double& seconds);
