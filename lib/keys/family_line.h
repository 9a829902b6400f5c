// The first line of a search of another family than the searchers' own
// (kFamilyLineFormat of lib/formats/log_lines.h), for the readers of logs,
// record files and partial results, and for the writers.
#pragma once

#include <string>

#include "lib/formats/log_lines.h"
#include "lib/keys/key_family.h"

// The line, without its line end, naming `family` and its number of keys.
std::string family_line(const KeyFamily& family);

// The numbers of a line matched against kFamilyLinePattern as a family:
// false when no searcher prints them, that is for a family that is none,
// for kDefaultFamily (whose logs have no such line), or for a wrong
// number of keys.
bool family_of_line(const LogLineFields& fields, KeyFamily* family);
