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
