#include "lib/report_common/xml_escape.h"

void append_xml_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Other control characters have no place in XML 1.0 text; line ends
        // and tabs do (the status page holds the whole text report).
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
    }
  }
}

std::string xml_escape(const std::string& text) {
  std::string out;
  append_xml_escaped(out, text);
  return out;
}
