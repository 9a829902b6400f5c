// A hash under test from a user's shared library (collide128/hash_plugin.h):
// loaded from the one path given, its interface checked, and called as the
// plan's hash_key, hash_key_batch and prepare_hash_key (lib/search/search.h).
//
// One library per process, loaded once before any worker starts and never
// unloaded; the functions below may then be called from every thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/formats/log_lines.h"
#include "lib/hashes/plugin_check.h"
#include "lib/search/builtin_plan.h"
#include "lib/search/search.h"

struct PluginHash {
  std::string path;    // as given
  std::string name;    // collide128_hash_name()
  std::string digest;  // XXH3-128 of the library file, 32 hex digits, high64 first
  bool has_children = false;  // collide128_hash_children is exported
};

// Loads the library at `path` and checks it: the required symbols, the
// interface version, the name, and its two forms on keys of `family`'s
// length, the plan's (check_plugin_forms, lib/hashes/plugin_check.h). False,
// with the reason in one line in *error, for a library that fails any of
// these. From its load on, a fatal fault of the process names the library on
// standard error (lib/platform/fatal_fault.h).
bool load_plugin_hash(const std::string& path, const KeyFamily& family, std::string* error);

// The library load_plugin_hash accepted.
const PluginHash& plugin_hash();

Hash128 plugin_hash_key(const uint8_t* key, uint64_t length);
void plugin_hash_key_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                           Hash128* out);
void prepare_plugin_hash_key();

// A search's plans, of a family fixed when the program is built or chosen
// at run time: their batches sampled against the single-key form.
template <KeyFamily kFamily>
using PluginPlan = BuiltinPlan<kFamily, plugin_hash_key, sampled_plugin_hash_key_batch, prepare_plugin_hash_key>;
using PluginFamilyPlan = RunTimeFamilyPlan<plugin_hash_key, sampled_plugin_hash_key_batch, prepare_plugin_hash_key>;

// The loaded library as an entry of the registry's form (lib/hashes/registry.h),
// for the tools that take any hash: its name, no seeds, no known answers.
const struct RegisteredHash& plugin_registered_hash();

// "plugin hash NAME, ..." naming the library, its hash and its digest: the
// first line of every log of kPluginSearcherName (lib/formats/log_lines.h).
std::string plugin_log_line();
