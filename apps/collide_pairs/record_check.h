// collide_pairs --check: the state of each record file, for the slice
// scripts, which judge by it whether a slice's record file is complete
// (lib/formats/sample_file_format.h). One line a file, in the order given:
//   complete D PATH   a whole header of D sampled bits, whole records, and
//                     the end mark of its range last: its search finished
//   short D PATH      a whole header of D bits but no end mark last (the
//                     search was stopped or failed), or a torn last record
//   short - PATH      a header cut short (its searcher was stopped at once,
//                     or found its disk full): collide_pairs counts it as
//                     its slice cut short, as its name places it
//   none - PATH       no such regular file, or no valid header
// Only the header and the last record of each file are read, so that a
// million files are judged in moments; a merge checks every record.
#pragma once

#include <string>
#include <vector>

// Prints the lines on standard output; returns the exit status (an output
// failure, or success).
int check_record_files(const std::vector<std::string>& paths);
