// The exit statuses of every program and script of the project, one table
// for all: a status means the same wherever it is given. timer is the one
// exception: it ends with its child's status, or 999 when the child cannot be
// started or its status cannot be read (apps/timer/time_report.h), so that
// nothing of its own stands between a caller and the child's status.
//
// Each status is one line `inline constexpr int NAME = VALUE;`, so that a
// script can read the table as it stands.
#pragma once

// The work is done: a search to "all done", every input hashed, a key
// found; a verdict: like an ideal hash.
inline constexpr int kExitSuccess = 0;
// The work could not be done: a searcher's table, workers or record file
// could not be set up, or its hash fails its known answers; COLLIDE128_CPU_CAP
// names no level (every program that chooses a kernel); an input of
// hash128 could not be read (the others were still hashed); collide_keys'
// walk could not run; a report's input cannot be read or is refused, or it
// reaches no verdict.
inline constexpr int kExitFailure = 1;
// A verdict: far more collisions than an ideal hash.
inline constexpr int kExitFarFromIdeal = 2;
// Standard output or an output file could not be written: lines were lost.
inline constexpr int kExitOutputFailure = 3;
// The slice scripts: a slice is cut short, missing or not started, and the
// verdict so far is like an ideal hash.
inline constexpr int kExitIncomplete = 4;
// collide_keys: no key of the window agrees with a candidate.
inline constexpr int kExitNotFound = 4;
// A hash library failed a check during the search: its batch form gave
// another hash than its single-key form (collide_plugin, collide_keys
// --hash-library). The search stopped at once; what it printed or recorded
// is not to be trusted.
inline constexpr int kExitPluginMismatch = 5;
// A bad command line, or a hash library that is refused: nothing was done.
inline constexpr int kExitUsage = 64;
// A slice script: the slice's log is another searcher's (it holds the lock)
// or the slice is complete already, so it was left alone.
inline constexpr int kExitSliceLeftAlone = 75;
