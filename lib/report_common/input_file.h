// Opening what collide_report reads (logs, the log list) with a reason for
// every failure, the same on both builds.
#pragma once

#include <cstdio>
#include <string>

#include "lib/platform/file_identity.h"

// Opens `path` to read bytes, and gives the identity of the file opened.
// On failure returns nullptr with `reason`: "a directory, not a file" (which
// Linux opens and Windows refuses), else the system's reason.
FILE* open_input(const std::string& path, FileIdentity& identity, std::string& reason);
