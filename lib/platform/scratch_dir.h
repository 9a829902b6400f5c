// A directory of a program's own for files it needs only while it runs
// (sorted runs of records), made where no other run can choose the same
// name, and removed with everything in it.
#pragma once

#include <string>

// The system's place for temporary files: TMPDIR (else /tmp) on Linux,
// GetTempPathW on Windows; without a trailing separator.
std::string system_temp_dir();

// Makes a new, empty directory inside `parent`, named from `prefix` and a
// part that no other directory there has, readable by this user only where
// the system allows. False with the system's reason in `reason`.
bool make_scratch_dir(const std::string& parent, const std::string& prefix, std::string& path, std::string& reason);

// Removes the files directly inside `path`, then the directory itself.
bool remove_scratch_dir(const std::string& path);

// Until forget_interrupt_cleanup: a stop from outside (SIGINT, SIGTERM or
// SIGHUP; on Windows Ctrl-C, Ctrl-Break or the console closing) first
// removes the files FILE_PREFIX0 .. FILE_PREFIX(max_files - 1) in `dir`, and
// `dir`, then ends the process as the stop would have. So a merge stopped by
// hand or by the batch system leaves no runs behind.
void clean_up_on_interrupt(const std::string& dir, const std::string& file_prefix, size_t max_files);
void forget_interrupt_cleanup();
