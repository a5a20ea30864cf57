#include "TraceLog.h"

#include "CheckedFileWrite.h"
#include "ControlEscape.h"
#include "NativeFile.h"
#include "TraceClock.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace tavrel {
namespace {

const QString kResultsFileName = QStringLiteral("TavrelResults.log");

std::function<QDateTime()>& Clock() {
    static std::function<QDateTime()> clock;
    return clock;
}

QDateTime Now() {
    return Clock() ? Clock()() : QDateTime::currentDateTime();
}

std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QByteArray Stamp(const QDateTime& now) {
    const QLocale locale = QLocale::system();
    return (locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
            locale.toString(now.time(), QLocale::LongFormat))
        .toUtf8();
}

}  // namespace

namespace seams {

void SetClock(std::function<QDateTime()> clock) {
    Clock() = std::move(clock);
}

}  // namespace seams

namespace {

// A write's text (`before`, the body as the files take it, `after`) a piece at a time, so that
// an answer of any size is written without a copy: long stretches of the body without "<br>" as
// they are, each tag as CR LF. Everything else is gathered first, so that a short entry is one
// write and a body full of tags is not written a few bytes at a time.
class LoggedPieces {
  public:
    LoggedPieces(std::string_view before, std::string_view body, std::string_view after)
        : before_(before), rest_(body), after_(after) {}

    std::optional<std::string_view> next() {
        gathered_.clear();
        if (!beforeTaken_) {
            gathered_.append(before_);
            beforeTaken_ = true;
        }
        while (!rest_.empty()) {
            const std::size_t tag = rest_.find("<br>");
            const std::size_t length = std::min(tag, rest_.size());
            if (length >= kGathered) {
                if (!gathered_.empty()) {
                    return gathered_;  // the long stretch comes next, as it is
                }
                const std::string_view stretch = rest_.substr(0, length);
                rest_.remove_prefix(length);
                return stretch;
            }
            gathered_.append(rest_.data(), length);
            rest_.remove_prefix(length);
            if (tag != std::string_view::npos) {
                gathered_ += "\r\n";
                rest_.remove_prefix(4);
            }
            if (gathered_.size() >= kGathered) {
                return gathered_;
            }
        }
        if (!afterTaken_) {
            gathered_.append(after_);
            afterTaken_ = true;
        }
        if (!gathered_.empty()) {
            return gathered_;
        }
        return std::nullopt;
    }

  private:
    static constexpr std::size_t kGathered = 64 * 1024;
    std::string_view before_;
    std::string_view rest_;
    std::string_view after_;
    bool beforeTaken_ = false;
    bool afterTaken_ = false;
    std::string gathered_;
};

PieceSource Pieces(std::string_view before, std::string_view body, std::string_view after) {
    return
        [pieces = std::make_shared<LoggedPieces>(before, body, after)] { return pieces->next(); };
}

}  // namespace

QByteArray BodyAsLogged(std::string_view InfoLog) {
    QByteArray body;
    LoggedPieces logged({}, InfoLog, {});
    while (const std::optional<std::string_view> piece = logged.next()) {
        body.append(piece->data(), static_cast<qsizetype>(piece->size()));
    }
    return body;
}

namespace {

QByteArray EntryHead(const QByteArray& stamp, std::string_view InfoMessage) {
    // The title is one line whatever the message holds: a CR LF in it could otherwise write a
    // whole entry of its own making in front of the real one.
    const std::string title = EscapeControls(InfoMessage);
    QByteArray head;
    head += stamp;
    head += ' ';
    head += QByteArray(26, '-');
    head += "\r\n";
    head += QByteArray(title.data(), static_cast<qsizetype>(title.size()));
    head += "\r\n";
    head += QByteArray(61, '-');
    head += "\r\n";
    return head;
}

// Each write is tried with the whole body, then with the shorter one; the first error is the one
// reported when both fail.
template <typename Write>
std::optional<FileError> WriteEither(const Write& write, std::string_view body,
                                     std::string_view shorter) {
    try {
        write(body);
        return std::nullopt;
    } catch (const FileError& error) {
        if (shorter.empty()) {
            return error;
        }
        try {
            write(shorter);
            return std::nullopt;
        } catch (const FileError&) {
            return error;
        }
    }
}

// What this run last wrote to the results file, since it marked its start or its transfer: a
// stop after the outcome keeps it there when the daily log, which holds it otherwise, cannot.
// A large answer is kept in part only, so that it never costs its size twice.
std::optional<std::string> resultsWritten;
constexpr std::size_t kResultsKeptWhole = 1 << 20;
constexpr std::size_t kResultsKeptInPart = 64 * 1024;

std::string Kept(std::string_view body) {
    if (body.size() <= kResultsKeptWhole) {
        return BodyAsLogged(body).toStdString();
    }
    return BodyAsLogged(body.substr(0, kResultsKeptInPart)).toStdString() + "\r\n[... " +
           std::to_string(body.size()) + " bytes in all]";
}

void ReplaceResults(std::string_view body) {
    resultsWritten.reset();
    WriteFileChecked(kResultsFileName, WriteMode::Replace, Pieces({}, body, "\r\n"));
    resultsWritten = Kept(body);
}

}  // namespace

TraceLogFailures TraceLogEach(std::string_view InfoMessage, std::string_view InfoLog,
                              std::string_view shorterLog) {
    // One reading of the clock, so that at midnight the entry's stamp and the day of the file
    // it lands in still agree.
    const QDateTime now = Now();
    const QString dailyName =
        QStringLiteral("Log") + now.date().toString(u"yyyyMMdd") + QStringLiteral(".log");
    const QByteArray stamp = Stamp(now);

    TraceLogFailures failures;
    // Whoever reads the results file must not take an older run's answer for this one's, so it
    // is replaced even when the daily log failed.
    const QByteArray head = EntryHead(stamp, InfoMessage);
    failures.dailyLog = WriteEither(
        [&](std::string_view body) {
            WriteFileChecked(dailyName, WriteMode::Append, Pieces(View(head), body, "\r\n\r\n"));
        },
        InfoLog, shorterLog);
    failures.resultsFile = WriteEither(ReplaceResults, InfoLog, shorterLog);
    if (failures.resultsFile) {
        // An older answer left there would pass for this run's.
        EmptyOrRemoveQuietly(Folder(), kResultsFileName.toStdU16String());
    }
    return failures;
}

void TraceLog(std::string_view InfoMessage, std::string_view InfoLog, std::string_view shorterLog) {
    const TraceLogFailures failures = TraceLogEach(InfoMessage, InfoLog, shorterLog);
    // The daily log's failure is the one reported when both failed.
    if (failures.dailyLog) {
        throw *failures.dailyLog;
    }
    if (failures.resultsFile) {
        throw *failures.resultsFile;
    }
}

std::optional<std::string> ResultsWritten() {
    return resultsWritten;
}

void ReplaceResultsFile(std::string_view body) {
    try {
        ReplaceResults(body);
    } catch (const FileError&) {
        EmptyOrRemoveQuietly(Folder(), kResultsFileName.toStdU16String());
        throw;
    }
}

namespace {

// A one-line note in the results file, written without waiting for the disk: its job is to
// outlast a kill, which the system's cache does; the outcome's entry replaces it durably.
void MarkResults(const QByteArray& line) {
    resultsWritten.reset();
    try {
        WriteFileChecked(kResultsFileName, WriteMode::ReplaceWithoutWaiting, {View(line), "\r\n"});
    } catch (const FileError&) {
        // The run goes ahead; what it ends with is written, or fails to be, afterwards.
        EmptyOrRemoveQuietly(Folder(), kResultsFileName.toStdU16String());
    }
}

}  // namespace

void MarkRunStarted(std::string_view doing) {
    const QByteArray what =
        doing.empty() ? QByteArray()
                      : QByteArray(doing.data(), static_cast<qsizetype>(doing.size())) + "; ";
    MarkResults(Stamp(Now()) + " Run started: " + what + "nothing has been sent yet.");
}

void MarkTransferStarted(std::string_view maskedUrl) {
    // Waiting for the disk here would hold the request up behind a large side copy being
    // flushed at the same moment.
    const std::string shown = EscapeControls(maskedUrl);
    MarkResults(Stamp(Now()) + " Transfer started to " +
                QByteArray(shown.data(), static_cast<qsizetype>(shown.size())) +
                ": no answer has come yet.");
}

}  // namespace tavrel
