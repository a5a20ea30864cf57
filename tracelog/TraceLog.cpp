#include "TraceLog.h"

#include "CheckedFileWrite.h"
#include "ControlEscape.h"
#include "NativeFile.h"
#include "TestSeams.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <exception>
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

QByteArray BodyAsLogged(std::string_view InfoLog) {
    QByteArray body(InfoLog.data(), static_cast<qsizetype>(InfoLog.size()));
    body.replace("<br>", "\r\n");
    return body;
}

namespace {

QByteArray Entry(const QByteArray& stamp, std::string_view InfoMessage, const QByteArray& body) {
    // The title is one line whatever the message holds: a CR LF in it could otherwise write a
    // whole entry of its own making in front of the real one.
    const std::string title = EscapeControls(InfoMessage);
    QByteArray entry;
    entry.reserve(body.size() + static_cast<qsizetype>(InfoMessage.size()) + 160);
    entry += stamp;
    entry += ' ';
    entry += QByteArray(26, '-');
    entry += "\r\n";
    entry += QByteArray(title.data(), static_cast<qsizetype>(title.size()));
    entry += "\r\n";
    entry += QByteArray(61, '-');
    entry += "\r\n";
    entry += body;
    entry += "\r\n\r\n";
    return entry;
}

// Each write is tried with the whole body, then with the shorter one; the first error is the one
// reported when both fail.
template <typename Write>
std::optional<FileError> WriteEither(const Write& write, const QByteArray& body,
                                     const std::optional<QByteArray>& shorter) {
    try {
        write(body);
        return std::nullopt;
    } catch (const FileError& error) {
        if (!shorter) {
            return error;
        }
        try {
            write(*shorter);
            return std::nullopt;
        } catch (const FileError&) {
            return error;
        }
    }
}

// What this run last wrote to the results file, since it marked its start or its transfer: a
// stop after the outcome keeps it there when the daily log, which holds it otherwise, cannot.
std::optional<std::string> resultsWritten;

void ReplaceResults(const QByteArray& body) {
    resultsWritten.reset();
    WriteFileChecked(kResultsFileName, WriteMode::Replace, {View(body), "\r\n"});
    resultsWritten = body.toStdString();
}

}  // namespace

TraceLogFailures TraceLogEach(std::string_view InfoMessage, std::string_view InfoLog,
                              std::string_view shorterLog) {
    const QByteArray body = BodyAsLogged(InfoLog);
    std::optional<QByteArray> shorter;
    if (!shorterLog.empty()) {
        shorter = BodyAsLogged(shorterLog);
    }

    // One reading of the clock, so that at midnight the entry's stamp and the day of the file
    // it lands in still agree.
    const QDateTime now = Now();
    const QString dailyName =
        QStringLiteral("Log") + now.date().toString(u"yyyyMMdd") + QStringLiteral(".log");
    const QByteArray stamp = Stamp(now);

    TraceLogFailures failures;
    // Whoever reads the results file must not take an older run's answer for this one's, so it
    // is replaced even when the daily log failed.
    failures.dailyLog = WriteEither(
        [&](const QByteArray& text) {
            const QByteArray entry = Entry(stamp, InfoMessage, text);
            WriteFileChecked(dailyName, WriteMode::Append, {View(entry)});
        },
        body, shorter);
    failures.resultsFile = WriteEither(ReplaceResults, body, shorter);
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
        ReplaceResults(BodyAsLogged(body));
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

void MarkRunStarted() {
    MarkResults(Stamp(Now()) + " Run started: reading the data file; nothing has been sent yet.");
}

void MarkTransferStarted(std::string_view maskedUrl) {
    // Waiting for the disk here would hold the request up behind a large side copy being
    // flushed at the same moment.
    MarkResults(Stamp(Now()) + " Transfer started to " +
                QByteArray(maskedUrl.data(), static_cast<qsizetype>(maskedUrl.size())) +
                ": no answer has come yet.");
}

}  // namespace tavrel
