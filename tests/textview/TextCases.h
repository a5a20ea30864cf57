#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

#include "LineFlattener.h"
#include "LineIndex.h"

// A literal with its embedded NULs, without the terminating one.
template <qsizetype N>
QByteArray bytes(const char (&s)[N]) {
    return QByteArray(s, N - 1);
}

struct TextCase {
    const char* name;
    QByteArray input;
    QStringList lines;
};

// Each input with the logical lines it must split into.
inline const std::vector<TextCase>& textCases() {
    static const std::vector<TextCase> cases = {
        {"empty", "", {}},
        {"single line", "abc", {"abc"}},
        {"lf", "a\nb", {"a", "b"}},
        {"lf final break", "a\nb\n", {"a", "b"}},
        {"crlf", "a\r\nb\r\n", {"a", "b"}},
        {"lone cr", "a\rb\r", {"a", "b"}},
        {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"only a break", "\n", {""}},
        {"empty lines crlf", "\r\n\r\n", {"", ""}},
        {"cr then crlf", "a\r\r\nb", {"a", "", "b"}},
        {"lf then cr", "\n\r", {"", ""}},
        {"blank lines between", "a\n\n\nb", {"a", "", "", "b"}},
        {"multibyte",
         "\xC3\xA9t\xC3\xA9\n\xE2\x82\xAC \xF0\x9F\x98\x80",
         {QString::fromUtf8("\xC3\xA9t\xC3\xA9"),
          QString::fromUtf8("\xE2\x82\xAC \xF0\x9F\x98\x80")}},
        {"invalid utf8",
         "a\xFF"
         "b\n\xC3",
         {QStringLiteral("a\uFFFDb"), QStringLiteral("\uFFFD")}},
        {"nul inside",
         bytes("a\0b\nc\0"),
         {QString("a") + QChar(0) + "b", QString("c") + QChar(0)}},
    };
    return cases;
}

// A text as the JSON post hands it over: flattened from the bytes read into a separate body.
struct FlatLines {
    QByteArray body;
    tavrel::LineIndex lines;
};
inline FlatLines flattened(const QByteArray& text) {
    FlatLines flat{QByteArray(text.size(), Qt::Uninitialized), {}};
    tavrel::LineFlattener flattener;
    const char* end =
        flattener.feed({text.constData(), static_cast<std::size_t>(text.size())}, flat.body.data());
    flat.body.truncate(end - flat.body.constData());
    flat.lines = flattener.finish();
    return flat;
}
