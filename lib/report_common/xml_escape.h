// Text made safe inside XML and HTML markup, for the plots and the status page.
#pragma once

#include <string>
#include <string_view>

// The text with < > & " ' as entities, and the control characters that XML
// 1.0 text may not hold left out (tabs and line ends stay).
std::string xml_escape(const std::string& text);
// The same, appended to `out` (no copy of a long text).
void append_xml_escaped(std::string& out, std::string_view text);
