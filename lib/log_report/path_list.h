// Lists of paths in a file, one path a line: a million slice logs or record
// files do not fit on one command line (collide_report --log-list,
// collide_pairs --list).
#pragma once

#include <string>
#include <vector>

// The words that name the list and what it lists in messages ("log list",
// "log").
struct PathListWords {
  const char* list;
  const char* item;
};

// Appends the paths that the file `path` names, one path a line, to `paths`.
// The list is decoded as a log is (a byte-order mark, UTF-16 as PowerShell
// writes it) and a "\r" before the line end is dropped, so a list written on
// Windows reads too. Returns false with the reason in `error` when the file
// cannot be read, names nothing, or has an empty line or "-" in it (standard
// input is given on the command line only).
bool read_path_list(const std::string& path, const PathListWords& words, std::vector<std::string>& paths,
                    std::string& error);
