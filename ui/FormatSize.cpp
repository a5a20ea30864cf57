#include "FormatSize.h"

#include <cmath>

QString FormatSize(qint64 Size, const QLocale& locale) {
    constexpr qint64 KB = 1024;
    constexpr qint64 MB = 1048576;
    constexpr qint64 GB = 1073741824;

    // Sizes are always shown grouped by thousands, whatever the caller's locale options say.
    QLocale grouped = locale;
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);

    if (Size < KB) {
        return grouped.toString(Size) + QStringLiteral(" Bytes");
    }
    const auto inUnit = [&](qint64 unit, const char* suffix) {
        return grouped.toString(static_cast<double>(Size) / static_cast<double>(unit), 'f', 1) +
               QLatin1String(suffix);
    };
    if (Size < MB) {
        return inUnit(KB, " KB");
    }
    if (Size < GB) {
        return inUnit(MB, " MB");
    }
    return inUnit(GB, " GB");
}

int ProgressPercent(qint64 pos, qint64 total) {
    const double percent = static_cast<double>(pos * 100) / static_cast<double>(total);
    // Ties to even done by hand: std::nearbyint would depend on the current rounding mode.
    const double below = std::floor(percent);
    const double fraction = percent - below;
    double rounded = below;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0)) {
        rounded = below + 1.0;
    }
    return static_cast<int>(rounded);
}
