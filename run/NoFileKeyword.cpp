#include "NoFileKeyword.h"

#include <algorithm>
#include <vector>

#include "AsciiCase.h"

// The keyword is compared after ASCII upper-casing only, so no other script's letters match it
// (a Turkish dotted capital I included, whatever the locale).
bool IsNoFileKeyword(const QString& argument) {
    const bool ascii =
        std::all_of(argument.begin(), argument.end(), [](QChar c) { return c.unicode() < 0x80; });
    return ascii && tavrel::AsciiEqualIgnoringCase(argument.toLatin1().toStdString(), "NOFILE");
}

bool IsNearNoFileKeyword(const QString& argument) {
    static const QString keyword = QStringLiteral("NOFILE");
    if (argument.size() < 3 || argument.size() > keyword.size() + 2 ||
        argument.contains(QLatin1Char('/')) || argument.contains(QLatin1Char('\\')) ||
        argument.contains(QLatin1Char('.')) || argument.contains(QLatin1Char(':'))) {
        return false;
    }
    QString typed = argument;
    for (QChar& c : typed) {
        if (c >= u'a' && c <= u'z') {
            c = QChar(c.unicode() - u'a' + u'A');
        }
    }
    // Edits with adjacent swaps (optimal string alignment), row by row.
    const qsizetype n = typed.size();
    const qsizetype m = keyword.size();
    std::vector<std::vector<qsizetype>> d(n + 1, std::vector<qsizetype>(m + 1));
    for (qsizetype i = 0; i <= n; ++i) {
        d[i][0] = i;
    }
    for (qsizetype j = 0; j <= m; ++j) {
        d[0][j] = j;
    }
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            const qsizetype cost = typed[i - 1] == keyword[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && typed[i - 1] == keyword[j - 2] &&
                typed[i - 2] == keyword[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[n][m] > 0 && d[n][m] <= 2;
}
