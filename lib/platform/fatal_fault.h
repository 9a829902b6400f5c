// A line on standard error when the process dies of a fault while it runs a
// user's shared library, saying whether the fault lay in the library's code.
// On Linux: SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT; on Windows: an
// exception that nothing handles.
//
// The line is the signal's name (Linux) or "exception 0x" and the
// exception's code (Windows), then `in_library` when the faulting
// instruction lies in the library's code, else `elsewhere`; each text ends
// with its own line end. It is written once, in one write, by the first
// thread that faults (nothing but the write itself, safe in a signal
// handler), and the threads that fault meanwhile wait for it, since the end
// of the process would cut it off. Then the process ends as it would have
// without it: the handler that was there before runs (the signal's default:
// status 128 + N on Linux; a sanitizer's report in the sanitizer builds), on
// Windows the filter that was there before, then the system's.
//
// Not caught: a fault on a thread whose stack is exhausted (no handler can
// run there), and a process ended by the library itself (exit, a kill).
#pragma once

#include <string>

#include "lib/platform/shared_library.h"

// Installs the report for `library` before any thread that runs the
// library's code starts; a later call (another library loaded in its place)
// changes only the library and the texts.
void report_fatal_faults(const SharedLibrary& library, const std::string& in_library, const std::string& elsewhere);
