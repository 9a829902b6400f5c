#include "lib/report_common/json_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kIndent = 2;

// The length of the valid UTF-8 character at text[at] that needs no escape,
// or 0 when its first byte is to be written as \xNN: a control character,
// DEL, or a byte that begins no valid character (an overlong form, a
// surrogate, a code point beyond U+10FFFF, a character cut short).
size_t plain_length(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x20 || lead == 0x7F) return 0;
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned code = 0, least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, least = 0x80, code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, least = 0x800, code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, least = 0x10000, code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if ((byte & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte & 0x3Fu);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  const bool c1_control = code >= 0x80 && code <= 0x9F;
  if (code < least || code > 0x10FFFF || surrogate || c1_control) return 0;
  return length;
}

void new_item(JsonText& json, std::string_view key) {
  if (!json.first) json.out += ',';
  json.first = false;
  if (json.depth > 0) {
    if (json.inline_depth != 0 && json.depth >= json.inline_depth) {
      if (json.out.back() == ',') json.out += ' ';
    } else {
      json.out += '\n';
      json.out.append(static_cast<size_t>(json.depth * kIndent), ' ');
    }
  }
  if (!key.empty()) json.out += json_string(key) + ": ";
}

}  // namespace

std::string json_string(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t at = 0; at < text.size();) {
    const size_t length = plain_length(text, at);
    if (length == 0) {
      const auto byte = static_cast<unsigned char>(text[at++]);
      out += "\\\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
      continue;
    }
    if (text[at] == '"' || text[at] == '\\') out += '\\';
    out.append(text, at, length);
    at += length;
  }
  return out + "\"";
}

std::string json_count(uint64_t value) { return "\"" + std::to_string(value) + "\""; }

std::string json_number(double value) {
  if (!std::isfinite(value)) return std::string(kJsonNull);
  // The fewest digits that read back as the same double: 0.99, not 0.98999999999999999.
  char buffer[40];
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  return buffer;
}

std::string json_bool(bool value) { return value ? "true" : "false"; }

void json_open(JsonText& json, std::string_view key, char bracket, bool on_one_line) {
  new_item(json, key);
  json.out += bracket;
  ++json.depth;
  json.first = true;
  if (on_one_line && json.inline_depth == 0) json.inline_depth = json.depth;
}

void json_close(JsonText& json, char bracket) {
  const bool inline_items = json.inline_depth != 0 && json.depth >= json.inline_depth;
  if (json.depth == json.inline_depth) json.inline_depth = 0;
  --json.depth;
  if (!json.first && !inline_items) {
    json.out += '\n';
    json.out.append(static_cast<size_t>(json.depth * kIndent), ' ');
  }
  json.out += bracket;
  json.first = false;
}

void json_item(JsonText& json, std::string_view key, std::string_view value) {
  new_item(json, key);
  json.out += value;
}

std::string json_finish(JsonText& json) { return std::move(json.out) + "\n"; }
