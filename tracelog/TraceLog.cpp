#include "TraceLog.h"

#include "CheckedFileWrite.h"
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

void TraceLog(std::string_view InfoMessage, std::string_view InfoLog) {
    const QByteArray body = BodyAsLogged(InfoLog);

    // One reading of the clock, so that at midnight the entry's stamp and the day of the file
    // it lands in still agree.
    const QDateTime now = Now();
    const QString dailyName =
        QStringLiteral("Log") + now.date().toString(u"yyyyMMdd") + QStringLiteral(".log");

    QByteArray entry;
    entry.reserve(body.size() + static_cast<qsizetype>(InfoMessage.size()) + 160);
    entry += Stamp(now);
    entry += ' ';
    entry += QByteArray(26, '-');
    entry += "\r\n";
    entry += QByteArray(InfoMessage.data(), static_cast<qsizetype>(InfoMessage.size()));
    entry += "\r\n";
    entry += QByteArray(61, '-');
    entry += "\r\n";
    entry += body;
    entry += "\r\n\r\n";
    // Whoever reads the results file must not take an older run's answer for this one's, so it
    // is replaced even when the daily log failed; that failure stays the one reported.
    std::exception_ptr dailyLogFailure;
    try {
        WriteFileChecked(dailyName, WriteMode::Append, {View(entry)});
    } catch (const FileError&) {
        dailyLogFailure = std::current_exception();
    }
    try {
        WriteFileChecked(kResultsFileName, WriteMode::Replace, {View(body), "\r\n"});
    } catch (const FileError&) {
        // An older answer left there would pass for this run's.
        EmptyOrRemoveQuietly(Folder(), kResultsFileName.toStdU16String());
        if (!dailyLogFailure) {
            throw;
        }
    }
    if (dailyLogFailure) {
        std::rethrow_exception(dailyLogFailure);
    }
}

void MarkTransferStarted(std::string_view maskedUrl) {
    const QByteArray line = Stamp(Now()) + " Transfer started to " +
                            QByteArray(maskedUrl.data(), static_cast<qsizetype>(maskedUrl.size())) +
                            ": no answer has come yet.";
    try {
        // Its job is to outlast a kill during the transfer, which the system's cache does; the
        // outcome's entry replaces it durably. Waiting for the disk here would hold the request
        // up behind a large side copy being flushed at the same moment.
        WriteFileChecked(kResultsFileName, WriteMode::ReplaceWithoutWaiting, {View(line), "\r\n"});
    } catch (const FileError&) {
        // The transfer goes ahead; what it ends with is written, or fails to be, afterwards.
        EmptyOrRemoveQuietly(Folder(), kResultsFileName.toStdU16String());
    }
}

}  // namespace tavrel
