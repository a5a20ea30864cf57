#pragma once

// Outside text (a server's answer, a redirect target, a reason phrase, a message typed on a
// command line) quoted in the program's own words: every control byte is written as a visible
// escape, so it can neither move a terminal's cursor, recolour it, retitle it, nor start a new
// line in a log or the journal.
//
// The form: CR, LF, FF, VT, BS, BEL and NUL as \r \n \f \v \b \a \0; every other C0 control
// and DEL as \xHH; a C1 control (U+0080 to U+009F, two bytes in UTF-8) as \u0080 to \u009F, and
// a lone byte 0x80 to 0x9F that starts no UTF-8 sequence as \xHH (8-bit terminals read it as a
// C1 control). TAB and every other byte pass unchanged, backslashes included: a Windows path
// stays as it is typed.

#include <string>
#include <string_view>

namespace tavrel {

std::string EscapeControls(std::string_view text);

// Whether the text holds a byte EscapeControls would escape.
bool HoldsControls(std::string_view text);

}  // namespace tavrel
