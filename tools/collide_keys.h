// collide_keys: from a searcher's collision line to the colliding keys.
//
// The program is one command line over a list of searchers, each a plan of
// core/worker.h instantiated in tools/locate_collisions.h; the shipped
// program lists the three searchers, test programs their own hashes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One locate run, checked by collide_keys_main before it starts.
struct LocateRequest {
  const char* searcher;      // the name as given
  std::string hash128_hash;  // hash128's option for this searcher's hash ("--hash spooky"), or empty
  uint64_t counter;          // N of the collision line: a positive multiple of 8
  uint64_t keys_before;      // the window: keys walked before the first candidate
  uint64_t keys_after;       // and after the last
  int thread_count;
};

struct KeysSearcher {
  const char* name;
  const char* hash128_name;  // hash128's --hash NAME, or null
  int key_bits;  // the plan's kKeyBits
  int (*locate)(const LocateRequest& request);
};

// The searcher of --hash-library LIBRARY: load(library, error) loads and
// checks the library (false with the reason in *error), then `searcher`
// locates with it.
struct KeysLibrarySearcher {
  bool (*load)(const std::string& library, std::string* error);
  KeysSearcher searcher;
};

// Parses `collide_keys SEARCHER N [--window KEYS]` and `collide_keys
// --hash-library LIBRARY N [--window KEYS]` (where `library` is given; and
// --help, --version), rejects bad input with a reason and the usage on
// stderr (status 2, a refused library too), and runs the searcher's locate.
// Returns the process's exit status.
int collide_keys_main(int argc, char** argv, const KeysSearcher* searchers, size_t searcher_count,
                      const KeysLibrarySearcher* library = nullptr);
