// The progress display: text of bytes read and total, and the bar, for one report.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMap>
#include <QProgressBar>
#include <QStringList>
#include <QThread>

#include "CommandLine.h"
#include "ProgressDisplay.h"
#include "TForm1.h"
#include "WindowTestSupport.h"

namespace {

class ProgressDisplay : public ::testing::Test {
  protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override {
        QLocale::setDefault(QLocale::system());
        tavrel::seams::SetProgressPause({});
    }

    QLabel* label() const { return form.findChild<QLabel*>(QStringLiteral("lbProgress")); }
    QString text() const { return form.findChild<QLabel*>(QStringLiteral("lbProgress"))->text(); }
    QProgressBar* bar() const { return form.findChild<QProgressBar*>(QStringLiteral("pb")); }

    FakeDialogs dialogs;
    TForm1 form{ReadCommandLine({}), dialogs};
};

TEST_F(ProgressDisplay, ShowsBytesReadAndTotalAndMovesTheBar) {
    const struct {
        qint64 total;
        qint64 position;
        const char* text;
        int percent;
    } cases[] = {
        {2097152, 1536, "1.5 KB/2.0 MB", 0},
        {1000, 125, "125 Bytes/1,000 Bytes", 12},  // 12.5 rounds to even
        {1000, 135, "135 Bytes/1,000 Bytes", 14},  // 13.5 rounds to even
        {300000, 131072, "128.0 KB/293.0 KB", 44},
        {300000, 300000, "293.0 KB/293.0 KB", 100},
        {1000, 1023, "1,023 Bytes/1,000 Bytes", 100},  // past the end: the bar stays full
    };
    for (const auto& c : cases) {
        form.FTotSize = c.total;
        form.DoOnReadStream(nullptr, c.position);
        EXPECT_EQ(text(), QLatin1String(c.text));
        EXPECT_EQ(bar()->value(), c.percent) << c.text;
        EXPECT_EQ(bar()->maximum(), 100) << c.text;
    }
}

TEST_F(ProgressDisplay, EmptyFileShowsNothing) {
    bar()->setValue(40);
    form.FTotSize = 0;
    form.DoOnReadStream(nullptr, 0);
    EXPECT_EQ(text(), QString());
    EXPECT_EQ(bar()->value(), 40);
}

// Which widgets get a paint event.
class PaintCounter : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++painted[watched->objectName()];
        }
        return false;
    }
    QMap<QString, int> painted;
};

// A report lays nothing out again: the label is sized once for a total, wide enough for every
// text its reports show, and keeps its place; between reports only the label, and the bar when
// its value moves, are painted, never the window behind them or its other controls.
TEST_F(ProgressDisplay, AReportRepaintsTheLabelAndTheBarAloneAndTheLabelKeepsItsSize) {
    tavrel::seams::SetProgressPause([](int) {});
    form.show();
    // The window settles first: where the system activates it a moment after it is shown (Wine),
    // the focus arrives late and repaints the control it reaches.
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    const qint64 total = 3LL * 1073741824 + 123456789;
    form.FTotSize = total;
    form.DoOnReadStream(nullptr, 0);
    const QRect sized = label()->geometry();
    PaintCounter counter;
    const QList<QWidget*> widgets = form.findChildren<QWidget*>();
    form.installEventFilter(&counter);
    for (QWidget* widget : widgets) {
        widget->installEventFilter(&counter);
    }
    // Every unit and its widest texts, up to the total.
    for (const qint64 position :
         {qint64{1}, qint64{1023}, qint64{1024}, qint64{1048575}, qint64{1048576},
          qint64{1073741823}, qint64{1073741824}, total / 2, total - 1, total}) {
        form.DoOnReadStream(nullptr, position);
        EXPECT_EQ(label()->geometry(), sized) << position;
        EXPECT_GE(label()->width(), label()->sizeHint().width()) << text().toStdString();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(text(), QStringLiteral("3.1 GB/3.1 GB"));
    EXPECT_GT(counter.painted.value(QStringLiteral("lbProgress")), 0);
    EXPECT_GT(counter.painted.value(QStringLiteral("pb")), 0);
    counter.painted.remove(QStringLiteral("lbProgress"));
    counter.painted.remove(QStringLiteral("pb"));
    // A control stacked over the label where a wide font makes it reach that far repaints where
    // they meet (under Wine, the text view's edge); none other may.
    for (QWidget* widget : widgets) {
        const QRect onForm(widget->mapTo(&form, QPoint(0, 0)), widget->size());
        if (onForm.intersects(label()->geometry()) || onForm.intersects(bar()->geometry())) {
            counter.painted.remove(widget->objectName());
        }
    }
    EXPECT_TRUE(counter.painted.isEmpty())
        << QStringList(counter.painted.keys()).join(", ").toStdString();
}

// However the label is painted, it shows what a plain label with its text shows, pixel for
// pixel: in locales with other separators or digits, in every unit, and after its font changed.
TEST_F(ProgressDisplay, TheLabelPaintsExactlyAsAPlainLabel) {
    tavrel::seams::SetProgressPause([](int) {});
    form.show();
    QCoreApplication::processEvents();
    const auto plainPainting = [this] {
        QLabel plain(&form);
        plain.setAutoFillBackground(true);
        plain.setFont(label()->font());
        plain.setFixedSize(label()->size());
        plain.setTextFormat(Qt::PlainText);
        plain.setText(label()->text());
        return plain.grab().toImage();
    };
    const struct {
        QLocale locale;
        qint64 total;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), 3LL * 1073741824 + 123456789},
        {QLocale(QLocale::English, QLocale::UnitedStates), 999999823},
        {QLocale(QLocale::French, QLocale::France), 52428800},
        {QLocale(QLocale::German, QLocale::Germany), 2000000000},
        {QLocale(QLocale::Arabic, QLocale::Egypt), 52428800},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        form.FTotSize = c.total;
        for (const qint64 position : {qint64{1}, qint64{987}, qint64{1536}, qint64{1048575},
                                      qint64{5678901}, c.total / 3, c.total}) {
            form.DoOnReadStream(nullptr, position);
            EXPECT_EQ(label()->grab().toImage(), plainPainting())
                << text().toStdString() << " in " << c.locale.name().toStdString();
        }
    }
    QFont larger = label()->font();
    larger.setPointSize(larger.pointSize() + 5);
    label()->setFont(larger);
    form.DoOnReadStream(nullptr, 123456);
    EXPECT_EQ(label()->grab().toImage(), plainPainting()) << text().toStdString();
}

}  // namespace
