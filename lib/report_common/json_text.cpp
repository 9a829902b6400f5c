/*
 * Builds indented JSON by appending to one string. json_open and json_item both go through
 * new_item, which writes the comma, line break, indentation and key due before an item, going by
 * the depth and flags in JsonText. Each json_open needs its json_close, because those fields are
 * only right while the calls nest.
 */
#include "lib/report_common/json_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "lib/cli/printable_text.h"

namespace {

constexpr int kIndent = 2;

void new_item(JsonText& json, std::string_view key) {
  if (!json.first) json.out += ',';
  json.first = false;
  if (json.depth > 0) {
    if (json.inline_depth != 0 && json.depth >= json.inline_depth) {
      // The first item follows its bracket directly and later ones get a space: [1, 2].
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
  std::string out = "\"";
  for (size_t at = 0; at < text.size();) {
    const size_t length = printable_length(text, at, LineEnds::escaped);
    if (length == 0) {
      // printable_text's \xNN, its backslash escaped for JSON.
      out += '\\';
      append_byte_escape(out, static_cast<unsigned char>(text[at++]));
      continue;
    }
    // Only the byte at `at` is tested, so this relies on printable_length covering one character
    // at a time.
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
  // Seventeen digits are enough for any double, so the last pass leaves a right value: 0.1 stops
  // at 15, while 0.1 + 0.2 needs all 17.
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
  // Only the outermost one-line bracket sets this, so closing a nested one does not end the
  // one-line layout.
  if (on_one_line && json.inline_depth == 0) json.inline_depth = json.depth;
}

void json_close(JsonText& json, char bracket) {
  // Taken before the reset below, or a one-line array would put its closing bracket on a new line.
  const bool inline_items = json.inline_depth != 0 && json.depth >= json.inline_depth;
  if (json.depth == json.inline_depth) json.inline_depth = 0;
  --json.depth;
  if (!json.first && !inline_items) {
    json.out += '\n';
    json.out.append(static_cast<size_t>(json.depth * kIndent), ' ');
  }
  json.out += bracket;
  // The closed object or array is itself an item of the one around it, so the next item there
  // needs a comma.
  json.first = false;
}

void json_item(JsonText& json, std::string_view key, std::string_view value) {
  new_item(json, key);
  json.out += value;
}

std::string json_finish(JsonText& json) { return std::move(json.out) + "\n"; }
