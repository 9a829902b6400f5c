#include "lib/hashes/forms_check.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

namespace {

// The parent of a search's batches: a key of its last level but one.
constexpr int kParentBits = kMaxSetBits - 1;
// The children of each parent of the first part of the check: one worker's
// first eight.
constexpr size_t kChildrenPerParent = 8;

// Written to a batch before the batch form: where it is still there
// afterwards, a key was left out, or nothing was written past the last.
constexpr Hash128 kUnwritten = {0x5a5a5a5a5a5a5a5aull, 0xa5a5a5a5a5a5a5a5ull};

using Key = std::vector<uint8_t>;

bool same(const Hash128& a, const Hash128& b) { return a.h1 == b.h1 && a.h2 == b.h2; }

void toggle(uint8_t* key, uint32_t bit) { key[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8)); }

std::string key_text(const uint8_t* key, uint64_t length) {
  std::string bits;
  for (uint64_t b = 8 * length; b-- > 0;)
    if ((key[b / 8] >> (b % 8)) & 1) bits += (bits.empty() ? "" : ",") + std::to_string(b);
  return "{" + (bits.size() > 60 ? bits.substr(0, 60) + "..." : bits) + "}";
}

bool same_twice(const HashForms& forms, const Key& key, std::string* error) {
  if (same(forms.single(key.data(), key.size()), forms.single(key.data(), key.size()))) return true;
  *error = std::string(forms.single_name) + " gives two different hashes of the same key " +
           key_text(key.data(), key.size());
  return false;
}

bool batch_agrees(const HashForms& forms, const Key& parent, const std::vector<uint32_t>& flips, std::string* error) {
  Hash128 batch[kMaxBatchKeys + 1];
  std::fill(batch, batch + flips.size() + 1, kUnwritten);
  forms.batch(parent.data(), parent.size(), flips.data(), flips.size(), batch);
  if (!same(batch[flips.size()], kUnwritten)) {
    *error = std::string(forms.batch_name) + " writes past the " + std::to_string(flips.size()) + " keys it was given";
    return false;
  }
  for (size_t i = 0; i < flips.size(); ++i) {
    if (!same(batch[i], kUnwritten)) continue;
    Key child = parent;
    toggle(child.data(), flips[i]);
    *error = std::string(forms.batch_name) + " leaves key " + std::to_string(i + 1) + " of the " +
             std::to_string(flips.size()) + " it was given unwritten, " + key_text(child.data(), child.size());
    return false;
  }
  return batch_agrees_with_single_key_form(forms, parent.data(), parent.size(), flips.data(), flips.size(), batch,
                                           error);
}

// Every eighth bit from `top` down, at most `most` of them: the order in
// which a worker's batch flips its children's bits.
std::vector<uint32_t> every_eighth_down(uint32_t top, size_t most) {
  std::vector<uint32_t> flips;
  for (int64_t b = top; b >= 0 && flips.size() < most; b -= kThreadCount) flips.push_back(static_cast<uint32_t>(b));
  return flips;
}

// Each bit position x as the lowest set bit of a parent of 1 to kParentBits
// bits (as many as fit above it), the others spread over the bits above x up
// to the top one, and the parent's first children below x.
bool check_parents_of_every_bit(const HashForms& forms, int key_bits, std::string* error) {
  for (int x = 0; x < key_bits; ++x) {
    const int room = key_bits - 1 - x;
    const int above = std::min(x % kParentBits, room);
    Key parent(static_cast<size_t>(key_bits / 8), 0);
    toggle(parent.data(), static_cast<uint32_t>(x));
    for (int i = 1; i <= above; ++i) toggle(parent.data(), static_cast<uint32_t>(x + room * i / above));
    if (!same_twice(forms, parent, error)) return false;
    if (forms.batch != nullptr && x > 0 &&
        !batch_agrees(forms, parent, every_eighth_down(x - 1, kChildrenPerParent), error))
      return false;
  }
  return true;
}

// A batch of each length n from 1 to the most a search makes: the lowest n
// children of the walk's first parent (its kParentBits top bits) in one
// class of bit positions mod 8 (n mod 8, where n of them fit below the
// parent), as the batch of a parent n * 8 bits up would flip them.
bool check_every_batch_length(const HashForms& forms, int key_bits, std::string* error) {
  Key parent(static_cast<size_t>(key_bits / 8), 0);
  for (int b = key_bits - kParentBits; b < key_bits; ++b) toggle(parent.data(), static_cast<uint32_t>(b));
  const int lowest_parent_bit = key_bits - kParentBits;
  const size_t most = static_cast<size_t>(key_bits + kThreadCount - 1) / kThreadCount;
  for (size_t n = 1; n <= most; ++n) {
    uint32_t first = static_cast<uint32_t>(n % kThreadCount);
    uint32_t top = first + static_cast<uint32_t>(kThreadCount * (n - 1));
    if (top >= static_cast<uint32_t>(lowest_parent_bit)) top -= first;
    if (!batch_agrees(forms, parent, every_eighth_down(top, n), error)) return false;
  }
  return true;
}

// The eight workers' batches of a parent with about half its bits set:
// every bit position flipped once, about half of the toggles clearing a bit.
bool check_dense_parent(const HashForms& forms, int key_bits, std::string* error) {
  Key parent(static_cast<size_t>(key_bits / 8));
  for (size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<uint8_t>(i * 37 + 11);
  if (!same_twice(forms, parent, error)) return false;
  for (int worker = 0; worker < kThreadCount; ++worker)
    if (!batch_agrees(forms, parent, every_eighth_down(static_cast<uint32_t>(key_bits - 1 - worker), kMaxBatchKeys),
                      error))
      return false;
  return true;
}

}  // namespace

bool batch_agrees_with_single_key_form(const HashForms& forms, const uint8_t* parent, uint64_t length,
                                       const uint32_t* flip_bits, size_t count, const Hash128* batch,
                                       std::string* error) {
  uint8_t key[kKeyBytes];
  std::copy(parent, parent + length, key);
  for (size_t i = 0; i < count; ++i) {
    toggle(key, flip_bits[i]);
    const Hash128 one = forms.single(key, length);
    if (!same(one, batch[i])) {
      char text[160];
      std::snprintf(text, sizeof text, " gives %016" PRIx64 " %016" PRIx64 " where %s gives %016" PRIx64 " %016" PRIx64,
                    batch[i].h1, batch[i].h2, forms.single_name, one.h1, one.h2);
      *error = std::string(forms.batch_name) + " of the key " + key_text(key, length) + text;
      return false;
    }
    toggle(key, flip_bits[i]);
  }
  return true;
}

bool check_hash_forms(const HashForms& forms, int key_bits, std::string* error) {
  if (!check_parents_of_every_bit(forms, key_bits, error)) return false;
  if (forms.batch == nullptr) return true;
  return check_every_batch_length(forms, key_bits, error) && check_dense_parent(forms, key_bits, error);
}
