// Text made safe inside XML and HTML markup, for the plots and the status page.
#pragma once

#include <string>
#include <string_view>

// The text with < > & " ' as entities, and every byte that XML 1.0 or HTML
// may not hold as text (a control but tab and line ends, a noncharacter, a
// byte of no valid UTF-8 character) as "\xNN", as lib/cli/printable_text.h
// shows it: whatever the bytes, the document stays well-formed UTF-8.
std::string xml_escape(const std::string& text);
// The same, appended to `out` (no copy of a long text).
void append_xml_escaped(std::string& out, std::string_view text);
