// The files collide_report writes beside its report on standard output (the
// plot, and any other page it is asked for). Every one goes through the same
// checks, made before the first log is read so that a refusal writes nothing:
// an output is never one of the inputs (compared as files, not by name: a
// link or another spelling of the path is the same file), and a file that is
// already there is overwritten only if this program wrote it, or if asked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/platform/file_identity.h"

struct OutputFile {
  std::string path;
  std::string what;                     // for messages: "the plot"
  bool (*written_by_us)(std::string_view head);  // the first bytes of a file this program wrote
  // Written under another name beside it, then renamed over it, so that a
  // reader (a browser reloading the page as slices end) never sees half of
  // it; a device or a pipe is written as it is.
  bool whole;
  FileIdentity identity;  // of the file already there (known = false: none)
};

// How many first bytes of an existing file written_by_us is shown.
inline constexpr size_t kOutputHeadBytes = 512;

// Looks at what is already at each output's path. Refuses (false, with the
// reason) an existing regular file that is not empty and not one of ours,
// unless `force`; and two outputs that are one file. `program` and `guess`
// are for the message: who writes the outputs, and what the file may be.
bool check_outputs(std::vector<OutputFile>& outputs, bool force, std::string& error,
                   std::string_view program = "collide_report", std::string_view guess = "is it a log?");

// Refuses (false, with the reason) an input that is one of the outputs.
bool check_input_not_output(const std::vector<OutputFile>& outputs, const FileIdentity& input,
                            const std::string& input_name, std::string& error);

// Writes the whole text to the file; false with the reason in `error`.
bool write_output(const OutputFile& output, const std::string& text, std::string& error);
