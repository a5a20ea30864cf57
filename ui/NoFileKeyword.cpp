#include "NoFileKeyword.h"

#include <algorithm>

#include "AsciiCase.h"

// The keyword is compared after ASCII upper-casing only, so no other script's letters match it
// (a Turkish dotted capital I included, whatever the locale).
bool IsNoFileKeyword(const QString& argument) {
    const bool ascii =
        std::all_of(argument.begin(), argument.end(), [](QChar c) { return c.unicode() < 0x80; });
    return ascii && tavrel::AsciiEqualIgnoringCase(argument.toLatin1().toStdString(), "NOFILE");
}
