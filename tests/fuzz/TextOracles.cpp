#include "TextOracles.h"

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace tavrel::fuzz {
namespace {

bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

// The line's end and where the next line begins, from a line that starts at `i`.
std::pair<std::size_t, std::size_t> LineFrom(std::string_view text, std::size_t i) {
    std::size_t end = i;
    while (end < text.size() && !IsBreak(text[end])) {
        ++end;
    }
    std::size_t next = end;
    if (next < text.size()) {
        next += text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n' ? 2 : 1;
    }
    return {end, next};
}

}  // namespace

std::vector<qint64> LineStarts(std::string_view text) {
    std::vector<qint64> starts;
    qint64 pos = 0;
    for (std::size_t i = 0; i < text.size();) {
        starts.push_back(pos);
        const auto [end, next] = LineFrom(text, i);
        pos += static_cast<qint64>(end - i) + (next > end ? 1 : 0);
        i = next;
    }
    return starts;
}

std::string JoinedLines(std::string_view text) {
    std::string joined;
    for (std::size_t i = 0; i < text.size();) {
        const auto [end, next] = LineFrom(text, i);
        joined.append(text.substr(i, end - i));
        if (next < text.size()) {
            joined += '\n';
        }
        i = next;
    }
    return joined;
}

Utf16Reading QtReadsUtf16(std::string_view bytes, bool bigEndian) {
    const auto units = static_cast<qsizetype>(bytes.size() / 2);
    // A mark after the one already taken is a character (U+FEFF), not a second mark.
    QStringDecoder decoder(
        bigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE,
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(QByteArrayView(bytes.data(), units * 2));
    Q_ASSERT(text.size() == units);
    // Whether Qt refuses the first `count` units on their own (a high surrogate at their end
    // counts as lone there).
    auto refused = [&](qsizetype count) {
        QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        const QByteArray ignored = encoder.encode(QStringView(text).first(count));
        return encoder.hasError();
    };
    auto utf8Of = [&](qsizetype count) {
        return QStringView(text).first(count).toUtf8().toStdString();
    };
    if (!refused(units)) {
        if (bytes.size() % 2 != 0) {
            return {utf8Of(units), static_cast<std::uint64_t>(units) * 2};
        }
        return {utf8Of(units), std::nullopt};
    }
    // The first lone unit L: for k < L the units up to k (and k + 1) are refused only when they
    // end in the high half of a pair, never both; from L on every prefix past L is refused.
    qsizetype low = 0;
    qsizetype high = units - 1;
    auto loneBy = [&](qsizetype k) { return refused(k + 1) && (k + 1 == units || refused(k + 2)); };
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        if (loneBy(mid)) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return {utf8Of(low), static_cast<std::uint64_t>(low) * 2};
}

}  // namespace tavrel::fuzz
