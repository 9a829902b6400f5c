/*
 * Decides which bytes of a text may be shown and escapes the rest. printable_text asks
 * printable_length at each position, which decodes one UTF-8 character and then turns down
 * controls and noncharacters. A length of 0 escapes a single byte and moves on by one, so the walk
 * advances on malformed input too.
 */
#include "lib/cli/printable_text.h"

namespace {

constexpr unsigned kLastCodePoint = 0x10FFFF;
constexpr unsigned kFirstC1 = 0x80, kLastC1 = 0x9F, kDelete = 0x7F;
constexpr unsigned kFirstSurrogate = 0xD800, kLastSurrogate = 0xDFFF;
constexpr unsigned kFirstNoncharacterRun = 0xFDD0, kLastNoncharacterRun = 0xFDEF;

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The code point of the valid UTF-8 character at text[at] and its length;
// 0 for a byte that begins none.
size_t decode_utf8(std::string_view text, size_t at, unsigned& code_point) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  unsigned min = 0;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  // Leads 0x80 to 0xC1 and 0xF5 upward match no branch: they are continuation bytes, leads of
  // overlong forms, or leads beyond U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    min = 0x80;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    min = 0x800;
    code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    min = 0x10000;
    code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[at + i]);
    if (!continuation(byte)) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code_point = code_point << 6 | (byte & 0x3F);
  }
  // `min` catches the overlong forms that the lead byte lets through: E0 80 80 decodes to 0, below
  // 0x800.
  if (code_point < min || code_point > kLastCodePoint ||
      (code_point >= kFirstSurrogate && code_point <= kLastSurrogate))
    return 0;
  return length;
}

bool noncharacter(unsigned code_point) {
  // The mask drops the plane and the lowest bit, so U+FFFE, U+FFFF and U+1FFFE all match.
  return (code_point >= kFirstNoncharacterRun && code_point <= kLastNoncharacterRun) || (code_point & 0xFFFE) == 0xFFFE;
}

}  // namespace

size_t printable_length(std::string_view text, size_t at, LineEnds line_ends) {
  unsigned code_point = 0;
  const size_t length = decode_utf8(text, at, code_point);
  if (length == 0) return 0;
  if (code_point < 0x20)
    return line_ends == LineEnds::kept && (code_point == '\t' || code_point == '\n' || code_point == '\r') ? 1 : 0;
  // U+0085 is the bytes C2 85: 0 escapes C2, then 85 fails as a lone continuation byte, which
  // gives \xc2\x85.
  if (code_point == kDelete || (code_point >= kFirstC1 && code_point <= kLastC1) || noncharacter(code_point)) return 0;
  return length;
}

void append_byte_escape(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

std::string printable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const size_t length = printable_length(text, at, LineEnds::escaped);
    if (length == 0) {
      append_byte_escape(out, static_cast<unsigned char>(text[at++]));
      continue;
    }
    out.append(text, at, length);
    at += length;
  }
  return out;
}
