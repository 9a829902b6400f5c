// Text that came from a file (a log's library path, a record file's searcher
// name, a file name, a title) as the programs show it: on a terminal, where a
// control character moves the cursor, rings or rewrites the screen, and in
// the reports' SVG and HTML, where it makes the document invalid. What may
// not be shown as it is is written as "\xNN", one escape per byte, so that a
// reader still sees which bytes were there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class LineEnds { escaped, kept };

// The length in bytes of the character at text[at] when it may be shown as
// it is, 0 when its first byte is to be escaped. Escaped are the bytes of
// the C0 controls (tab, line feed and carriage return too, unless `line_ends`
// keeps them), DEL, the C1 controls U+0080 to U+009F, the noncharacters
// (U+FDD0 to U+FDEF and the last two code points of every plane), and every
// byte that does not begin a valid UTF-8 character (overlong forms,
// surrogates and code points beyond U+10FFFF among them).
size_t printable_length(std::string_view text, size_t at, LineEnds line_ends);

// "\xNN" for the byte, in lower-case hex.
void append_byte_escape(std::string& out, unsigned char byte);

// The text with every byte that printable_length does not pass (line ends
// included) as "\xNN". Valid UTF-8 without controls comes back unchanged.
std::string printable_text(std::string_view text);
