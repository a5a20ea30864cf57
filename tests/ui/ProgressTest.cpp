// The progress display: text of bytes read and total, and the bar, for one report.
#include <QLabel>
#include <QLocale>
#include <QProgressBar>

#include "CommandLine.h"
#include "TForm1.h"
#include "WindowTestSupport.h"

namespace {

class ProgressDisplay : public ::testing::Test {
  protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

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

}  // namespace
