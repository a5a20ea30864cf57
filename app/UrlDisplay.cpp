#include "UrlDisplay.h"

QString MaskUrlPassword(const QString& url) {
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    if (schemeEnd < 0) {
        return url;
    }
    const qsizetype authorityStart = schemeEnd + 3;
    qsizetype authorityEnd = url.size();
    for (const QChar end : {QChar('/'), QChar('?'), QChar('#')}) {
        const qsizetype at = url.indexOf(end, authorityStart);
        if (at >= 0 && at < authorityEnd) {
            authorityEnd = at;
        }
    }
    // The user info ends at the last '@' of the authority; its password follows the first ':'.
    const qsizetype userInfoEnd = url.lastIndexOf(QChar('@'), authorityEnd - 1);
    if (userInfoEnd < authorityStart) {
        return url;
    }
    const qsizetype colon = url.indexOf(QChar(':'), authorityStart);
    if (colon < 0 || colon > userInfoEnd) {
        return url;
    }
    QString masked = url;
    masked.replace(colon + 1, userInfoEnd - colon - 1, QStringLiteral("****"));
    return masked;
}
