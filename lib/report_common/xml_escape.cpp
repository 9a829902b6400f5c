/*
 * Copies text into markup in one pass, replacing the five special characters by entities and
 * handing everything else to the printable-text helpers.
 */
#include "lib/report_common/xml_escape.h"

#include "lib/cli/printable_text.h"

void append_xml_escaped(std::string& out, std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    switch (text[at]) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: {
        // Line ends and tabs stay: the status page holds the whole text report.
        const size_t length = printable_length(text, at, LineEnds::kept);
        if (length == 0) {
          append_byte_escape(out, static_cast<unsigned char>(text[at++]));
        } else {
          out.append(text, at, length);
          at += length;
        }
        // The index has already moved past what was written; the increment below serves the entity
        // cases alone.
        continue;
      }
    }
    ++at;
  }
}

std::string xml_escape(const std::string& text) {
  std::string out;
  append_xml_escaped(out, text);
  return out;
}
