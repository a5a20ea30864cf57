#include "TextView.h"

#include "TextCases.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Same geometry as the main window's Memo1.
constexpr int kWidth = 392;
constexpr int kHeight = 472;

class TextViewTest : public ::testing::Test {
  protected:
    TextViewTest() {
        // Shown, so that resizing reaches the view at once as it does in the window.
        view.resize(kWidth, kHeight);
        view.show();
    }

    // Centre of the character cell at (column, row) of an ASCII text, in viewport coordinates.
    QPoint cell(int column, int row) const {
        const QFontMetricsF fm(view.font());
        const qreal rowHeight = std::ceil(fm.lineSpacing());
        const qreal x = 4 + fm.horizontalAdvance(QString(column, QLatin1Char('x')));
        return QPoint(qRound(x), qRound(row * rowHeight + rowHeight / 2));
    }

    void drag(QPoint from, QPoint to) {
        QWidget* vp = view.viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
    }

    // True when anything other than the background was painted.
    bool paintsSomething() {
        const QImage image = view.grab().toImage();
        const QRgb background = view.palette().base().color().rgb();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != background) {
                    return true;
                }
            }
        }
        return false;
    }

    TextView view;
};

// The text as the JSON post hands it over: the bytes without breaks and the line index.
void SetFlattened(TextView& view, const QByteArray& text) {
    FlatLines flat = flattened(text);
    view.setLines(std::move(flat.body), std::move(flat.lines));
}

// Selections by mouse, the break after a line included, and wrapped rows, scrolled to the top
// and to the end: the same whether the view got the original bytes or the lines without breaks.
TEST_F(TextViewTest, LinesGivenWithoutBreaksSelectAndWrapAsTheOriginal) {
    const QByteArray text = "hello world\r\nsecond line\r\n\r\nthird\n" + QByteArray(3000, 'w') +
                            "\r\n" + QByteArray(600, 'v') + "\rlast";
    const QPoint belowText(cell(0, 0).x(), view.viewport()->height() + 5);
    const struct {
        QPoint from;
        QPoint to;
    } drags[] = {
        {cell(6, 1), cell(6, 0)}, {cell(7, 0), cell(30, 0)}, {cell(7, 0), cell(0, 1)},
        {cell(3, 1), cell(0, 3)}, {cell(0, 2), cell(5, 3)},  {cell(2, 4), cell(9, 9)},
        {cell(0, 0), belowText},
    };
    auto selections = [&] {
        std::vector<QString> selected;
        for (const bool atEnd : {false, true}) {
            QTest::keyClick(&view, atEnd ? Qt::Key_End : Qt::Key_Home, Qt::ControlModifier);
            for (const auto& d : drags) {
                drag(d.from, d.to);
                selected.push_back(view.selectedText());
            }
        }
        return selected;
    };
    view.setUtf8(text);
    const qint64 rows = view.displayRowCount();
    const std::vector<QString> expected = selections();
    ASSERT_TRUE(expected.back().endsWith(QStringLiteral("v\nlast")));

    SetFlattened(view, text);
    EXPECT_EQ(view.displayRowCount(), rows);
    EXPECT_GT(rows, view.lineCount() + 60);
    EXPECT_EQ(selections(), expected);
    EXPECT_TRUE(paintsSomething());
}

TEST_F(TextViewTest, SelectAllSelectsExactlyThePlainText) {
    for (const TextCase& c : textCases()) {
        SCOPED_TRACE(c.name);
        view.setUtf8(c.input);
        EXPECT_FALSE(view.hasSelection());
        view.selectAll();
        EXPECT_EQ(view.selectedText(), view.toPlainText());
    }
}

TEST_F(TextViewTest, PlainTextPropertyAsUsedByTheForm) {
    view.setUtf8("old\ntext");
    view.selectAll();
    ASSERT_TRUE(view.setProperty("plainText", QStringLiteral("Memo1")));
    EXPECT_EQ(view.property("plainText").toString(), QStringLiteral("Memo1"));
    EXPECT_EQ(view.model().body(), QByteArray("Memo1"));
    EXPECT_EQ(view.lineCount(), 1);
    EXPECT_FALSE(view.hasSelection());  // a new text drops the old selection
}

TEST_F(TextViewTest, WrapsAVeryLongLineIntoRowsAndPaintsIt) {
    const QByteArray line(5 * 1024 * 1024, 'a');
    view.setUtf8(line + "\nshort\n");
    ASSERT_EQ(view.lineCount(), 2);
    const int wrap = view.wrapBytes();
    ASSERT_GT(wrap, 0);
    EXPECT_EQ(view.displayRowCount(), (line.size() + wrap - 1) / wrap + 1);
    EXPECT_TRUE(paintsSomething());

    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_GT(view.topRow(), 0);
    EXPECT_TRUE(paintsSomething());

    // A narrower view wraps into more rows and keeps the scroll position inside the text.
    view.resize(kWidth / 2, kHeight);
    EXPECT_LT(view.wrapBytes(), wrap);
    EXPECT_EQ(view.displayRowCount(), (line.size() + view.wrapBytes() - 1) / view.wrapBytes() + 1);
    EXPECT_GT(view.topRow(), 0);
    EXPECT_LT(view.topRow(), view.displayRowCount());
}

TEST_F(TextViewTest, WrappedRowsNeverSplitACharacter) {
    // Three-byte characters, tried with row widths of every remainder modulo 3: cutting rows at
    // plain byte counts would start some of them mid-character.
    const QString euro = QString::fromUtf8("\xE2\x82\xAC");
    view.setPlainText(euro.repeated(3000));
    QSet<int> remainders;
    for (int width = kWidth; width < kWidth + 200 && remainders.size() < 3; ++width) {
        view.resize(width, kHeight);
        const int wrap = view.wrapBytes();
        if (remainders.contains(wrap % 3)) {
            continue;
        }
        remainders.insert(wrap % 3);
        SCOPED_TRACE(wrap);
        ASSERT_GT(view.displayRowCount(), 4);

        const int far = view.viewport()->width() - 1;
        for (int row = 0; row < 4; ++row) {
            SCOPED_TRACE(row);
            drag(QPoint(0, cell(0, row).y()), QPoint(far, cell(0, row).y()));
            const QString text = view.selectedText();
            ASSERT_FALSE(text.isEmpty());
            EXPECT_EQ(text, euro.repeated(text.size()));
        }
        // Consecutive rows join up without gaps.
        drag(QPoint(0, cell(0, 0).y()), QPoint(far, cell(0, 3).y()));
        const QString rows = view.selectedText();
        EXPECT_EQ(rows, euro.repeated(rows.size()));
        EXPECT_LE(rows.size() * 3, 4 * wrap);
        EXPECT_GT(rows.size() * 3, 4 * (wrap - 3));
    }
    EXPECT_EQ(remainders.size(), 3);
}

TEST_F(TextViewTest, MouseSelectsBetweenPressAndRelease) {
    view.setUtf8("hello world\r\nsecond line\r\nthird");

    // Dragging backwards selects the same span as forwards.
    drag(cell(6, 1), cell(6, 0));
    EXPECT_EQ(view.selectedText(), QStringLiteral("world\nsecond"));
    drag(cell(6, 0), cell(6, 1));
    EXPECT_EQ(view.selectedText(), QStringLiteral("world\nsecond"));

    // Shift-click extends from the original anchor.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, cell(3, 2));
    EXPECT_EQ(view.selectedText(), QStringLiteral("world\nsecond line\nthi"));

    // Past the end of a line the selection takes the whole line and its break.
    drag(cell(7, 0), cell(30, 0));
    EXPECT_EQ(view.selectedText(), QStringLiteral("orld"));
    drag(cell(7, 0), cell(0, 1));
    EXPECT_EQ(view.selectedText(), QStringLiteral("orld\n"));

    // Below the last row means the end of the text.
    drag(cell(0, 2), QPoint(cell(0, 2).x(), kHeight - 30));
    EXPECT_EQ(view.selectedText(), QStringLiteral("third"));

    // A plain click clears the selection.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell(2, 0));
    EXPECT_FALSE(view.hasSelection());
    EXPECT_TRUE(view.selectedText().isEmpty());
    EXPECT_TRUE(paintsSomething());
}

TEST_F(TextViewTest, CopyPutsTheSelectionOnTheClipboard) {
    QClipboard* clipboard = QApplication::clipboard();
    view.setUtf8("one\r\ntwo\rthree\n");

    clipboard->setText(QStringLiteral("untouched"));
    view.copy();  // nothing selected
    EXPECT_EQ(clipboard->text(), QStringLiteral("untouched"));

    drag(cell(1, 0), cell(2, 1));
    view.copy();
    EXPECT_EQ(clipboard->text(), QStringLiteral("ne\ntw"));

    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("one\ntwo\nthree"));
}

TEST_F(TextViewTest, KeyboardScrollsThroughMillionsOfRows) {
    constexpr int kLines = 3'000'000;
    view.setUtf8(QByteArray("0123456789\n").repeated(kLines));
    ASSERT_EQ(view.lineCount(), kLines);
    ASSERT_EQ(view.displayRowCount(), kLines);
    EXPECT_EQ(view.lineText(kLines - 1), QStringLiteral("0123456789"));

    QScrollBar* bar = view.verticalScrollBar();
    const int page = bar->pageStep();
    ASSERT_GT(page, 1);
    EXPECT_EQ(bar->maximum(), kLines - page);

    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        qint64 expectedTop;
    };
    const Step steps[] = {
        {Qt::Key_Up, {}, 0},
        {Qt::Key_Down, {}, 1},
        {Qt::Key_PageDown, {}, 1 + page},
        {Qt::Key_PageUp, {}, 1},
        {Qt::Key_PageUp, {}, 0},
        {Qt::Key_End, Qt::ControlModifier, kLines - page},
        {Qt::Key_Down, {}, kLines - page},
        {Qt::Key_Home, Qt::ControlModifier, 0},
    };
    for (const Step& s : steps) {
        QTest::keyClick(&view, s.key, s.modifiers);
        EXPECT_EQ(view.topRow(), s.expectedTop) << "key " << s.key;
        EXPECT_EQ(bar->value(), s.expectedTop);
    }

    // Moving the bar (as the wheel does) moves the view.
    bar->setValue(1'234'567);
    EXPECT_EQ(view.topRow(), 1'234'567);
    drag(cell(0, 0), cell(4, 0));
    EXPECT_EQ(view.selectedText(), QStringLiteral("0123"));
    EXPECT_TRUE(paintsSomething());
}

// Where the keyboard's focus is, the view shows a caret, as an edit box does; without the focus,
// none. An empty text: nothing but the caret is drawn at the start of the first row.
TEST_F(TextViewTest, ShowsACaretOnlyWithTheFocus) {
    view.setPlainText(QString());
    const QPoint start = cell(0, 0);
    auto caretShown = [&] {
        const QImage image = view.viewport()->grab().toImage();
        return image.pixel(start) != view.palette().base().color().rgb();
    };
    // Once the window is active, which gives its widget the focus.
    view.activateWindow();
    QApplication::processEvents();
    view.clearFocus();
    EXPECT_FALSE(caretShown());
    view.setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(view.hasFocus());
    EXPECT_TRUE(caretShown());
    view.clearFocus();
    QApplication::processEvents();
    EXPECT_FALSE(caretShown());
}

// The frame's right and bottom lines are drawn at every scale; at 125 % and 150 % the viewport
// used to paint over them (the suite runs this again at those scales).
TEST_F(TextViewTest, TheFrameIsWholeAtEveryScale) {
    const QImage image = view.grab().toImage();
    const int w = image.width();
    const int h = image.height();
    const QRgb line = image.pixel(0, h / 2);
    ASSERT_NE(line, view.palette().base().color().rgb());
    EXPECT_TRUE(image.pixel(w - 1, h / 2) == line || image.pixel(w - 2, h / 2) == line)
        << "right line missing at scale " << image.devicePixelRatio();
    EXPECT_TRUE(image.pixel(w / 2, h - 1) == line || image.pixel(w / 2, h - 2) == line)
        << "bottom line missing at scale " << image.devicePixelRatio();
    EXPECT_EQ(image.pixel(w / 2, 0), line);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
