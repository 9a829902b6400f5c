// The options that choose a family of keys, --key-bytes L and --max-bits S,
// in every program's table that takes them: the searchers, collide_plugin,
// hash128 and collide_keys.
#pragma once

#include <span>
#include <string>

#include "lib/cli/command_line.h"
#include "lib/keys/key_family.h"

extern const std::span<const OptionSpec> kFamilyOptions;

// The family of `line`'s --key-bytes L and --max-bits S, each of them, when
// not given, the one of `defaults`. False, with the reason in one line in
// *reason, when they name no family a search can walk.
bool read_family_options(const CommandLine& line, const KeyFamily& defaults, KeyFamily* family, std::string* reason);

// A searcher's options also take --max-keys N in place of --max-bits: the
// most bits set that keep the family within N keys (sweep_family), as a
// sweep over lengths chooses its families.
extern const std::span<const OptionSpec> kSearchFamilyOptions;

// read_family_options with --max-keys N; refused with --max-bits beside it,
// or where even one bit set gives more than N keys.
bool read_search_family_options(const CommandLine& line, const KeyFamily& defaults, KeyFamily* family,
                                std::string* reason);

// Whether `line` gives --key-bytes or --max-bits.
bool family_options_given(const CommandLine& line);

// " --key-bytes L --max-bits S" for a family other than the searchers' own,
// to put into a command that is printed; empty for kDefaultFamily.
std::string family_options_text(const KeyFamily& family);
