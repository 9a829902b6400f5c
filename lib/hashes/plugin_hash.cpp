#include "lib/hashes/plugin_hash.h"

#include <xxhash.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "collide128/hash_plugin.h"
#include "lib/formats/log_lines.h"
#include "lib/hashes/registry.h"
#include "lib/kernels/batch_limits.h"
#include "lib/kernels/children_key_by_key.h"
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

bool same(const Hash128& a, const Hash128& b) { return a.h1 == b.h1 && a.h2 == b.h2; }

std::string key_text(const std::vector<uint8_t>& key) {
  std::string bits;
  for (size_t b = 8 * key.size(); b-- > 0;)
    if ((key[b / 8] >> (b % 8)) & 1) bits += (bits.empty() ? "" : ",") + std::to_string(b);
  return "{" + (bits.size() > 60 ? bits.substr(0, 60) + "..." : bits) + "}";
}

// Parents of the walk's last level and a dense one, each with the children
// one worker hashes of it (every eighth bit, as the walk batches them), and
// a full batch of 400 at the key's every-eighth bit: the same key twice must
// give the same hash, and the batch form, key for key, the single-key form.
bool check_hash(std::string* error) {
  std::vector<std::vector<uint8_t>> parents(3, std::vector<uint8_t>(kKeyBytes, 0));
  parents[0][kKeyBytes - 1] = 0x80;                                     // {3199}, the first key
  parents[1][kKeyBytes - 1] = 0xF0;                                     // {3199, 3198, 3197, 3196}
  for (size_t i = 0; i < kKeyBytes; ++i) parents[2][i] = static_cast<uint8_t>(i * 37 + 11);  // dense
  for (const std::vector<uint8_t>& parent : parents) {
    Hash128 first = plugin_hash_key(parent.data(), kKeyBytes), again = plugin_hash_key(parent.data(), kKeyBytes);
    if (!same(first, again)) {
      *error = "collide128_hash gives two different hashes of the same key " + key_text(parent);
      return false;
    }
    if (g_children == nullptr) continue;
    for (int worker = 0; worker < kThreadCount; ++worker) {
      uint32_t flips[kMaxBatchKeys];
      size_t count = 0;
      for (int b = kKeyBits - 1 - worker; b >= 0; b -= kThreadCount) flips[count++] = static_cast<uint32_t>(b);
      Hash128 batch[kMaxBatchKeys + 1];
      batch[count] = {0x5a5a5a5a5a5a5a5aull, 0xa5a5a5a5a5a5a5a5ull};
      plugin_hash_key_batch(parent.data(), kKeyBytes, flips, count, batch);
      if (batch[count].h1 != 0x5a5a5a5a5a5a5a5aull || batch[count].h2 != 0xa5a5a5a5a5a5a5a5ull) {
        *error = "collide128_hash_children writes past the keys it was given";
        return false;
      }
      std::vector<uint8_t> key = parent;
      for (size_t i = 0; i < count; ++i) {
        key[flips[i] / 8] ^= static_cast<uint8_t>(1u << (flips[i] % 8));
        const Hash128 one = plugin_hash_key(key.data(), kKeyBytes);
        if (!same(one, batch[i])) {
          char text[160];
          std::snprintf(text, sizeof text,
                        " gives %016" PRIx64 " %016" PRIx64 " where collide128_hash gives %016" PRIx64
                        " %016" PRIx64,
                        batch[i].h1, batch[i].h2, one.h1, one.h2);
          *error = "collide128_hash_children of the key " + key_text(key) + text;
          return false;
        }
        key[flips[i] / 8] ^= static_cast<uint8_t>(1u << (flips[i] % 8));
      }
    }
  }
  return true;
}

}  // namespace

bool load_plugin_hash(const std::string& path, std::string* error) {
  auto refuse = [&](const std::string& why) {
    *error = path + ": " + why;
    return false;
  };
  if (!printable_path(path)) return refuse("a library path with a control character in it cannot go into a log");
  SharedLibrary library;
  std::string reason;
  if (!load_shared_library(path, &library, &reason)) return refuse("cannot be loaded: " + reason);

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

  if (!check_hash(&reason)) return refuse(reason);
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
