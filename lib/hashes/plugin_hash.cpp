#include "lib/hashes/plugin_hash.h"

#include <xxhash.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "collide128/hash_plugin.h"
#include "lib/formats/log_lines.h"
#include "lib/hashes/plugin_check.h"
#include "lib/hashes/registry.h"
#include "lib/kernels/batch_limits.h"
#include "lib/kernels/children_key_by_key.h"
#include "lib/platform/fatal_fault.h"
#include "lib/platform/file_io.h"
#include "lib/platform/shared_library.h"

namespace {

using VersionFn = uint32_t (*)();
using NameFn = const char* (*)();
using HashFn = void (*)(const void*, uint64_t, uint64_t*, uint64_t*);
using ChildrenFn = void (*)(const void*, uint64_t, const uint32_t*, uint64_t, uint64_t*);

// The batch form writes h1, h2 of key i to out[2i], out[2i + 1]: a Hash128 array.
static_assert(sizeof(Hash128) == 2 * sizeof(uint64_t) && std::is_standard_layout_v<Hash128>);
static_assert(COLLIDE128_MAX_CHILDREN >= kMaxBatchKeys && COLLIDE128_KEY_BYTES == kKeyBytes);

constexpr size_t kMaxNameBytes = 64;

PluginHash g_plugin;
HashFn g_hash = nullptr;
ChildrenFn g_children = nullptr;

template <class Fn>
Fn symbol(const SharedLibrary& library, const char* name) {
  return reinterpret_cast<Fn>(shared_library_symbol(library, name));
}

bool valid_name(const char* name) {
  if (name == nullptr) return false;
  const size_t n = std::strlen(name);
  if (n == 0 || n > kMaxNameBytes) return false;
  for (size_t i = 0; i < n; ++i) {
    const char c = name[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '.' || c == '+' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The path goes into one line of the log.
bool printable_path(const std::string& path) {
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

bool file_digest(const std::string& path, std::string* digest, std::string* error) {
  FILE* file = open_file(library_load_path(path), "rb");
  if (file == nullptr) {
    *error = "cannot read the library file for its digest";
    return false;
  }
  XXH3_state_t* state = XXH3_createState();
  XXH3_128bits_reset(state);
  std::vector<char> buffer(size_t{1} << 16);
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) != 0) XXH3_128bits_update(state, buffer.data(), n);
  const bool read_error = std::ferror(file) != 0;
  std::fclose(file);
  const XXH128_hash_t h = XXH3_128bits_digest(state);
  XXH3_freeState(state);
  if (read_error) {
    *error = "cannot read the library file for its digest";
    return false;
  }
  char text[33];
  std::snprintf(text, sizeof text, "%016" PRIx64 "%016" PRIx64, h.high64, h.low64);
  *digest = text;
  return true;
}

}  // namespace

bool load_plugin_hash(const std::string& path, const KeyFamily& family, std::string* error) {
  auto refuse = [&](const std::string& why) {
    *error = path + ": " + why;
    return false;
  };
  if (!printable_path(path)) return refuse("a library path with a control character in it cannot go into a log");
  SharedLibrary library;
  std::string reason;
  if (!load_shared_library(path, &library, &reason)) return refuse("cannot be loaded: " + reason);
  // From here on its code runs in this process, the checks below first.
  report_fatal_faults(library, " in the code of the plug-in library " + path + ": the library crashed\n",
                      " outside the code of the plug-in library " + path +
                          ", which this process runs: the library may still be the cause (memory it overwrote, "
                          "a bad pointer it passed)\n");

  const VersionFn version = symbol<VersionFn>(library, "collide128_plugin_version");
  const NameFn name = symbol<NameFn>(library, "collide128_hash_name");
  g_hash = symbol<HashFn>(library, "collide128_hash");
  for (const auto& [fn, symbol_name] : {std::pair<bool, const char*>{version != nullptr, "collide128_plugin_version"},
                                        {name != nullptr, "collide128_hash_name"},
                                        {g_hash != nullptr, "collide128_hash"}})
    if (!fn) return refuse(std::string("lacks the required function ") + symbol_name + " (collide128/hash_plugin.h)");
  const uint32_t got = version();
  if (got != COLLIDE128_PLUGIN_INTERFACE_VERSION)
    return refuse("has interface version " + std::to_string(got) + "; this program takes version " +
                  std::to_string(COLLIDE128_PLUGIN_INTERFACE_VERSION));
  const char* hash_name = name();
  if (!valid_name(hash_name))
    return refuse("collide128_hash_name must give 1 to 64 of the characters A-Z a-z 0-9 _ . + -");
  g_children = symbol<ChildrenFn>(library, "collide128_hash_children");

  if (!check_plugin_forms(family_key_bits(family), g_children != nullptr, &reason))
    return refuse(family.key_bytes == kKeyBytes ? reason
                                                : reason + " (keys of " + std::to_string(family.key_bytes) + " bytes)");
  std::string digest;
  if (!file_digest(path, &digest, &reason)) return refuse(reason);
  g_plugin = {path, hash_name, digest, g_children != nullptr};
  return true;
}

const PluginHash& plugin_hash() { return g_plugin; }

// One call through the library per key: its cost beside an inlined hash is
// an indirect call and the two result words through memory.
Hash128 plugin_hash_key(const uint8_t* key, uint64_t length) {
  Hash128 h{0, 0};
  g_hash(key, length, &h.h1, &h.h2);
  return h;
}

void plugin_hash_key_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                           Hash128* out) {
  check_batch_limits(length, count);
  if (count == 0) return;
  if (g_children != nullptr) {
    g_children(parent, length, flip_bits, static_cast<uint64_t>(count), reinterpret_cast<uint64_t*>(out));
    return;
  }
  hash_children_key_by_key(plugin_hash_key, parent, length, flip_bits, count, out);
}

void prepare_plugin_hash_key() {}

const RegisteredHash& plugin_registered_hash() {
  static RegisteredHash entry;
  entry = RegisteredHash{};
  entry.name = g_plugin.name.c_str();
  entry.searcher = kPluginSearcherName;
  entry.summary = "";
  entry.hash_key = plugin_hash_key;
  entry.hash_key_batch = plugin_hash_key_batch;
  entry.prepare_hash_key = prepare_plugin_hash_key;
  entry.batch_kernel = [] { return g_children != nullptr ? "library batch" : "library single-key"; };
  return entry;
}

std::string plugin_log_line() { return plugin_line_text(g_plugin.name, g_plugin.digest, g_plugin.path); }
