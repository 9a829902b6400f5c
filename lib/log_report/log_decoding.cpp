#include "lib/log_report/log_decoding.h"
#include <algorithm>

#include <cstdint>

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16leMark = "\xFF\xFE";
constexpr std::string_view kUtf16beMark = "\xFE\xFF";
constexpr unsigned kReplacement = 0xFFFD;

void append_utf8(unsigned code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void decode_unit(LogDecoder& d, unsigned unit, std::string& out) {
  const bool high = unit >= 0xD800 && unit < 0xDC00, low = unit >= 0xDC00 && unit < 0xE000;
  if (d.high_surrogate != 0) {
    if (low) {
      append_utf8(0x10000 + ((d.high_surrogate - 0xD800) << 10) + (unit - 0xDC00), out);
      d.high_surrogate = 0;
      return;
    }
    append_utf8(kReplacement, out);
    d.high_surrogate = 0;
  }
  if (high) d.high_surrogate = unit;
  else append_utf8(low ? kReplacement : unit, out);
}

void decode_utf16(LogDecoder& d, std::string_view bytes, std::string& out) {
  const bool little = d.encoding == LogEncoding::utf16le;
  for (char c : bytes) {
    if (d.odd_byte.empty()) {
      d.odd_byte = c;
      continue;
    }
    const unsigned first = static_cast<uint8_t>(d.odd_byte[0]), second = static_cast<uint8_t>(c);
    d.odd_byte.clear();
    decode_unit(d, little ? first | (second << 8) : (first << 8) | second, out);
  }
}

// Decides the encoding once enough bytes are there: a mark needs at most
// three, and a log shorter than its mark has none.
bool decide(LogDecoder& d, bool at_end) {
  const std::string_view head = d.head;
  for (std::string_view mark : {kUtf8Mark, kUtf16leMark, kUtf16beMark}) {
    if (head.substr(0, mark.size()) == mark.substr(0, head.size()) && head.size() < mark.size() && !at_end)
      return false;  // may still become this mark
  }
  if (head.starts_with(kUtf8Mark)) {
    d.encoding = LogEncoding::utf8;
    d.head.erase(0, kUtf8Mark.size());
  } else if (head.starts_with(kUtf16leMark)) {
    d.encoding = LogEncoding::utf16le;
    d.head.erase(0, kUtf16leMark.size());
  } else if (head.starts_with(kUtf16beMark)) {
    d.encoding = LogEncoding::utf16be;
    d.head.erase(0, kUtf16beMark.size());
  } else {
    d.encoding = LogEncoding::utf8;
  }
  return true;
}

void decode_decided(LogDecoder& d, std::string_view bytes, std::string& out) {
  if (d.encoding == LogEncoding::utf8) out.append(bytes);
  else decode_utf16(d, bytes, out);
}

}  // namespace

void decode_log_bytes(LogDecoder& d, std::string_view bytes, std::string& out) {
  if (d.encoding == LogEncoding::undecided) {
    const size_t take = std::min<size_t>(bytes.size(), kUtf8Mark.size() - std::min(d.head.size(), kUtf8Mark.size()));
    d.head.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (!decide(d, false)) return;
    const std::string head = std::move(d.head);
    d.head.clear();
    decode_decided(d, head, out);
  }
  decode_decided(d, bytes, out);
}

void finish_log_decoding(LogDecoder& d, std::string& out) {
  if (d.encoding == LogEncoding::undecided) {
    decide(d, true);
    const std::string head = std::move(d.head);
    d.head.clear();
    decode_decided(d, head, out);
  }
  d.cut_in_character = !d.odd_byte.empty() || d.high_surrogate != 0;
  d.odd_byte.clear();
  d.high_surrogate = 0;
}
