#include "TextModel.h"

#include "TextCases.h"

#include <gtest/gtest.h>

namespace {

// Every case read back line by line and whole, both from the whole text (flattened in place)
// and from the lines as the JSON post flattens them into a separate body.
TEST(TextModel, SplitsAndJoinsLinesForEveryBreakStyleHoweverSet) {
    const struct {
        const char* name;
        void (*set)(TextModel&, const QByteArray&);
    } setters[] = {
        {"setUtf8", [](TextModel& m, const QByteArray& text) { m.setUtf8(text); }},
        {"setLines",
         [](TextModel& m, const QByteArray& text) {
             FlatLines flat = flattened(text);
             m.setLines(std::move(flat.body), std::move(flat.lines));
         }},
    };
    for (const auto& setter : setters) {
        for (const TextCase& c : textCases()) {
            SCOPED_TRACE(std::string(setter.name) + ": " + c.name);
            TextModel model;
            setter.set(model, c.input);
            ASSERT_EQ(model.lineCount(), c.lines.size());
            for (qsizetype i = 0; i < c.lines.size(); ++i) {
                EXPECT_EQ(model.lineText(i), c.lines[i]) << "line " << i;
            }
            const QString joined = c.lines.join(QLatin1Char('\n'));
            EXPECT_EQ(model.plainText(), joined);
            EXPECT_TRUE(model.lineText(-1).isEmpty());
            EXPECT_TRUE(model.lineText(model.lineCount()).isEmpty());
        }
    }
}

// Positions count each break as one byte, whatever it was in the source.
TEST(TextModel, TextBetweenPositionsGivesEachBreakAsOneLf) {
    TextModel model;
    model.setUtf8("hello world\r\nsecond line\r\n\r\nthird");
    const struct {
        qint64 begin;
        qint64 end;
        const char* text;
    } cases[] = {
        {6, 18, "world\nsecond"},
        {11, 12, "\n"},         // the break alone
        {11, 11, ""},           // empty
        {18, 6, ""},            // reversed
        {23, 30, "\n\nthird"},  // an empty line between two breaks
        {24, 25, "\n"},
        {0, 30, "hello world\nsecond line\n\nthird"},
        {27, 30, "ird"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(model.text(c.begin, c.end), QString::fromUtf8(c.text))
            << c.begin << ".." << c.end;
    }
    const struct {
        qint64 pos;
        qint64 line;
    } lines[] = {{0, 0}, {11, 0}, {12, 1}, {23, 1}, {24, 2}, {25, 3}, {30, 3}};
    for (const auto& l : lines) {
        EXPECT_EQ(model.lineOfPosition(l.pos), l.line) << l.pos;
    }
    EXPECT_EQ(model.lineEnd(0), 11);
    EXPECT_EQ(model.lineEnd(2), 24);
    EXPECT_EQ(model.lineEnd(3), 30);
}

TEST(TextModel, KeepsTheBodyItWasGivenWithoutCopying) {
    const QByteArray body = bytes("xyz\xFF\0");
    tavrel::LineIndexBuilder lines;
    lines.append(0);
    lines.append(3);  // past "xy" and a break
    TextModel model;
    model.setLines(body, lines.finish());
    EXPECT_EQ(model.body().constData(), body.constData());
    EXPECT_EQ(model.lineText(0), QStringLiteral("xy"));

    // A whole text keeps its bytes but the breaks.
    model.setUtf8(bytes("x\r\ny\rz\n\xFF\0"));
    EXPECT_EQ(model.body(), bytes("xyz\xFF\0"));
    EXPECT_EQ(model.lineCount(), 4);
}

TEST(TextModel, CharacterBoundariesStayInsideTheLine) {
    TextModel model;
    // "a€b" then "\xE2\x82\xAC" alone on the next line: positions 0..5, break, 6..9.
    model.setUtf8(
        "a\xE2\x82\xAC"
        "b\n\xE2\x82\xAC");
    const struct {
        qint64 line;
        qint64 pos;
        qint64 floor;
        qint64 boundary;
    } cases[] = {
        {0, 1, 0, 1}, {0, 2, 0, 1}, {0, 3, 0, 1},
        {0, 4, 0, 4}, {0, 3, 2, 2},                // never below the floor
        {1, 7, 6, 6}, {1, 8, 6, 6}, {1, 9, 6, 9},  // the text's end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(model.charBoundaryAtOrBefore(c.line, c.pos, c.floor), c.boundary)
            << "line " << c.line << " pos " << c.pos << " floor " << c.floor;
    }
}

}  // namespace
