// JSON as the reports write it (--json): one object, written item by item
// into a text, valid whatever bytes its strings come from.
//
// - Strings: what printable_text shows (lib/cli/printable_text.h), with '"'
//   and '\' escaped: valid UTF-8 stays as it is, and every control
//   character and every byte that begins no valid UTF-8 character becomes
//   the four characters \xNN (in JSON "\\xNN"), so that the JSON string
//   reads like the text report's.
// - Counts and positions, which can exceed 2^53 (where a double, and so
//   many JSON readers, stops holding every integer), are strings of decimal
//   digits: "2791840427095840".
// - Other numbers are JSON numbers with the fewest significant digits (15
//   to 17) that read back as the same double; one that is not finite is null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct JsonText {
  std::string out;
  int depth = 0;
  bool first = true;      // no item yet in the innermost object or array
  int inline_depth = 0;   // from this depth on, items go on one line (0: none)
};

// Opens an object ('{') or an array ('['), as the item `key` of the object
// it is in, or with an empty key as an item of an array or the whole text.
// With `on_one_line`, it and everything in it take one line.
void json_open(JsonText& json, std::string_view key, char bracket, bool on_one_line = false);
void json_close(JsonText& json, char bracket);
// An item whose value is JSON text already (json_string, json_count, ...).
void json_item(JsonText& json, std::string_view key, std::string_view value);
// Ends the text with its line end; the outermost object must be closed.
std::string json_finish(JsonText& json);

std::string json_string(std::string_view text);
std::string json_count(uint64_t value);
std::string json_number(double value);
std::string json_bool(bool value);
inline constexpr std::string_view kJsonNull = "null";
