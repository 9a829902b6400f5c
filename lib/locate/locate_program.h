// collide_keys: from a searcher's collision line to the colliding keys.
//
// The program is one command line over a list of searchers, each a plan of
// lib/search/worker.h instantiated in lib/locate/locate_collisions.h; the built-in
// program lists the three searchers, test programs their own hashes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/cli/exit_status.h"
#include "lib/keys/key_family.h"

// The default window. The earlier key of a pair is the last one stored in
// its slot, on average 2^28 keys back, so 2^34 keys back miss it with odds
// of about e^-64; workers drift apart, so the earlier key in time may also
// stand ahead of the finder in the order. A run whose workers drifted
// further needs a wider window: collide_report --keys gives one from the
// run's log.
inline constexpr uint64_t kDefaultKeysBefore = uint64_t{1} << 34;
inline constexpr uint64_t kDefaultKeysAfter = uint64_t{1} << 30;


// One locate run, checked by collide_keys_main before it starts.
struct LocateRequest {
  const char* searcher;      // the name as given
  KeyFamily family;          // the keys the searcher walked
  // hash128's options for this searcher's hash and family ("--hash spooky"), shell-quoted; or empty
  std::string hash128_hash;
  uint64_t counter;          // N of the collision line: a positive multiple of 8
  uint64_t keys_before;      // the window: keys walked before the first candidate
  uint64_t keys_after;       // and after the last
  int thread_count;
};

struct KeysSearcher {
  const char* name;
  const char* hash128_name;  // hash128's --hash NAME, or null
  KeyFamily family;          // the family of `locate`'s plan, the searcher's own
  int (*locate)(const LocateRequest& request);
  // The same on the request's family (g_run_time_family), for
  // --key-bytes and --max-bits; null for a searcher of its own family only.
  int (*locate_family)(const LocateRequest& request);
};

// The searcher of --hash-library LIBRARY: load(library, family, error) loads
// and checks the library, at the family's length too (false with the reason
// in *error), then `searcher` locates with it.
struct KeysLibrarySearcher {
  bool (*load)(const std::string& library, const KeyFamily& family, std::string* error);
  KeysSearcher searcher;
};

// `status`, or kExitOutputFailure (with a line on standard error) when
// standard output could not be written: lines were lost.
int output_status(int status);

// Reads `collide_keys SEARCHER N [--window KEYS]` and `collide_keys
// --hash-library LIBRARY N [--window KEYS]` (where `library` is given), each
// with --key-bytes L and --max-bits S for another family than the
// searcher's own (and -h, --help, --version), by the rules of
// lib/cli/command_line.h, refuses bad
// input with a reason and a hint on stderr (status kExitUsage, a refused
// library too), and runs the searcher's locate.
// Returns the process's exit status.
int collide_keys_main(int argc, char** argv, const KeysSearcher* searchers, size_t searcher_count,
                      const KeysLibrarySearcher* library = nullptr);
