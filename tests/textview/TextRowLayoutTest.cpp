#include "TextRowLayout.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

namespace {

// A font where every character shown is 10 wide.
qreal tenEach(const QString& shown) {
    return 10.0 * shown.size();
}

TEST(TextRowLayout, WrapWidthFollowsTheWidthButKeepsAReadableMinimum) {
    const struct {
        qreal usable;
        qreal charWidth;
        int bytes;
    } cases[] = {
        {400, 10, 40}, {405, 10, 40}, {160, 10, 16},
        {100, 10, 16}, {-8, 10, 16},  // a viewport narrower than its margins
        {400, 0, 400},                // a font without width counts one per character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextRowLayout::wrapBytesFor(c.usable, c.charWidth), c.bytes)
            << c.usable << " / " << c.charWidth;
    }
}

// Rows, lines and positions agree with each other all over a text: the spans of a line's rows
// join up and cover it, none longer than the wrap width nor cut more than three bytes short of
// it (these texts have no blanks), and a row's start finds it again.
void ExpectConsistent(const TextModel& model, const TextRowLayout& layout) {
    qint64 row = 0;
    for (qint64 line = 0; line < model.lineCount(); ++line) {
        SCOPED_TRACE(line);
        ASSERT_EQ(layout.firstRowOfLine(line), row);
        qint64 pos = model.lineStart(line);
        do {
            const TextRowLayout::Row ref = layout.row(row);
            ASSERT_EQ(ref.line, line);
            ASSERT_EQ(ref.sub, row - layout.firstRowOfLine(line));
            const TextRowLayout::Span span = layout.span(row);
            ASSERT_EQ(span.begin, pos);
            ASSERT_LE(span.end - span.begin, layout.wrapBytes());
            ASSERT_TRUE(span.end == model.lineEnd(line) ||
                        span.end - span.begin > layout.wrapBytes() - 4);
            ASSERT_TRUE(span.end > span.begin || span.end == model.lineEnd(line));
            EXPECT_EQ(layout.rowOfPosition(span.begin), row);
            pos = span.end;
            ++row;
        } while (pos < model.lineEnd(line));
    }
    EXPECT_EQ(layout.rowCount(), row);
}

// Long lines among short ones over several groups of the line index (which skips groups of short
// lines unread), the last line long too: lines of exactly the wrap width and one byte more.
TEST(TextRowLayout, WrapsLongLinesOnlyAndMapsRowsBothWays) {
    constexpr int kWrap = 20;
    QByteArray text;
    std::vector<qint64> rowsOfLine;
    for (int line = 0; line < 700; ++line) {
        const int length = line == 3     ? kWrap
                           : line == 4   ? kWrap + 1
                           : line == 300 ? 5 * kWrap
                           : line == 511 ? 3 * kWrap + 7  // the last of a group
                           : line == 699 ? 2 * kWrap + 1
                                         : line % 7;
        text += QByteArray(length, 'x') + (line % 2 ? "\r\n" : "\n");
        rowsOfLine.push_back(length <= kWrap ? 1 : (length + kWrap - 1) / kWrap);
    }
    TextModel model;
    model.setUtf8(text);
    TextRowLayout layout(model);
    layout.layOut(kWrap);

    qint64 rows = 0;
    for (qint64 n : rowsOfLine) {
        rows += n;
    }
    EXPECT_EQ(layout.rowCount(), rows);
    EXPECT_EQ(layout.firstRowOfLine(5), 6);
    EXPECT_EQ(layout.firstRowOfLine(301), 301 + 1 + 4);
    ExpectConsistent(model, layout);

    // Wider rows: no line wraps any more.
    layout.layOut(200);
    EXPECT_EQ(layout.rowCount(), model.lineCount());
    ExpectConsistent(model, layout);
}

// As a Windows multi-line edit: a row ends after the last blank that fits, so words and numbers
// stay whole; a word longer than the row is cut where it must; a character wider than a very
// narrow row takes the row whole.
TEST(TextRowLayout, WrapsAtWordBoundaries) {
    const struct {
        const char* name;
        QByteArray line;
        int wrap;
        QStringList rows;
    } cases[] = {
        {"a number stays whole",
         "\"marque\": \"Peugeot\", \"prix\": 18990.0,",
         24,
         {"\"marque\": \"Peugeot\", ", "\"prix\": 18990.0,"}},
        {"the blank stays at the end of its row", "aaaa bbbb cccc", 5, {"aaaa ", "bbbb ", "cccc"}},
        {"a tab is a blank too", "aaaa\tbbbb", 6, {"aaaa\t", "bbbb"}},
        {"a word longer than the row",
         "ab cdefghijklmnopqrstu",
         8,
         {"ab ", "cdefghij", "klmnopqr", "stu"}},
        {"a row of only a long word after a short one",
         "x 0123456789abcdefghij",
         16,
         {"x ", "0123456789abcdef", "ghij"}},
        {"a character wider than the row", "\xE2\x82\xAC\xE2\x82\xAC", 2, {"\u20AC", "\u20AC"}},
    };
    for (const auto& c : cases) {
        TextModel model;
        model.setUtf8(c.line);
        TextRowLayout layout(model);
        layout.layOut(c.wrap);
        QStringList rows;
        for (qint64 row = 0; row < layout.rowCount(); ++row) {
            const TextRowLayout::Span span = layout.span(row);
            rows << model.text(span.begin, span.end);
            EXPECT_EQ(layout.rowOfPosition(span.begin), row) << c.name;
        }
        EXPECT_EQ(rows, c.rows) << c.name;
    }
}

TEST(TextRowLayout, EmptyTextHasNoRows) {
    TextModel model;
    TextRowLayout layout(model);
    layout.layOut(16);
    EXPECT_EQ(layout.rowCount(), 0);
    EXPECT_EQ(layout.rowOfPosition(0), 0);
    EXPECT_EQ(layout.positionAt(0, 5, tenEach), 0);
}

// Three-byte characters at wrap widths of every remainder modulo 3: rows cut at plain byte
// counts would start some of them mid-character.
TEST(TextRowLayout, WrappedRowsNeverSplitACharacter) {
    const QByteArray euro = "\xE2\x82\xAC";
    TextModel model;
    model.setUtf8(euro.repeated(100) + "\n" + euro.repeated(7));
    TextRowLayout layout(model);
    for (const int wrap : {16, 17, 18}) {
        SCOPED_TRACE(wrap);
        layout.layOut(wrap);
        ExpectConsistent(model, layout);
        for (qint64 row = 0; row < layout.rowCount(); ++row) {
            const TextRowLayout::Span span = layout.span(row);
            const QString text = model.text(span.begin, span.end);
            EXPECT_EQ(text, QString(text.size(), QChar(0x20AC))) << "row " << row;
            // A position inside a character belongs to the row holding the character.
            EXPECT_EQ(layout.rowOfPosition(span.end - 1), row);
        }
    }
}

TEST(TextRowLayout, PositionAtTakesTheNearestCharacterBoundary) {
    TextModel model;
    // Row 0: "h\xC3\xA9llo" (6 bytes, 5 characters); rows 1 and 2 one line wrapped at 16.
    model.setUtf8("h\xC3\xA9llo\r\n0123456789abcdefXYZ");
    TextRowLayout layout(model);
    layout.layOut(16);
    ASSERT_EQ(layout.rowCount(), 3);
    const struct {
        qint64 row;
        qreal x;
        qint64 pos;
    } cases[] = {
        {0, -50, 0}, {0, 4, 0},   {0, 6, 1},
        {0, 14, 1},                // nearer the start of the two-byte character than its end
        {0, 16, 3},                // past its middle: after it, never inside
        {0, 49, 6},  {0, 500, 6},  // past the end of a line: its end, where the break is
        {1, 0, 7},   {1, 31, 10}, {1, 1000, 23},  // a wrapped row ends where the next begins
        {2, 14, 24}, {2, 16, 25}, {2, 1000, 26},
        {-1, 30, 0}, {3, 0, 26},  // above the text, below it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(layout.positionAt(c.row, c.x, tenEach), c.pos) << "row " << c.row << " x " << c.x;
    }
}

// Stray continuation bytes (invalid UTF-8) cut rows at most three bytes early, so a row can
// start inside a run of them: its start is where a point near the left lands, its end where a
// point near the right does.
TEST(TextRowLayout, PositionAtInARowThatStartsInsideInvalidBytes) {
    TextModel model;
    model.setUtf8("abcdefghijklm" + QByteArray(20, '\x80'));
    TextRowLayout layout(model);
    layout.layOut(16);
    ASSERT_EQ(layout.span(1).begin, 13);
    // Cut three bytes short of the wrap width again: 13 bytes, each shown as U+FFFD, 130 wide.
    ASSERT_EQ(layout.span(1).end, 26);
    EXPECT_EQ(layout.positionAt(1, 8, tenEach), 13);
    EXPECT_EQ(layout.positionAt(1, 128, tenEach), 26);
}

TEST(TextRowLayout, DisplayTextShowsTabsAndControlCharacters) {
    const struct {
        const char* name;
        QByteArray line;
        QString shown;
    } cases[] = {
        {"plain", "abc", QStringLiteral("abc")},
        {"tab to the next stop", "ab\tc", QStringLiteral("ab      c")},
        {"tab on a stop", "abcdefgh\tc", QStringLiteral("abcdefgh        c")},
        {"two tabs", "\t\tx", QString(16, QLatin1Char(' ')) + QLatin1Char('x')},
        {"nul and escape", QByteArray("a\0\x1B", 3), QStringLiteral("a\u2400\u241B")},
        {"delete", "\x7F", QStringLiteral("\u2421")},
        {"multibyte before a tab", "\xC3\xA9\t", QStringLiteral("\u00E9       ")},
    };
    for (const auto& c : cases) {
        TextModel model;
        model.setUtf8(c.line);
        TextRowLayout layout(model);
        layout.layOut(64);
        EXPECT_EQ(layout.displayText(0, 0, model.lineEnd(0)), c.shown) << c.name;
    }
}

}  // namespace
