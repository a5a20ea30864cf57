#include "TraceLog.h"

#include "CheckedFileWrite.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace tavrel {
namespace {

const QString kResultsFileName = QStringLiteral("TavrelResults.log");

std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QByteArray Stamp() {
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    return (locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
            locale.toString(now.time(), QLocale::LongFormat))
        .toUtf8();
}

}  // namespace

void TraceLog(std::string_view InfoMessage, std::string_view InfoLog) {
    QByteArray body(InfoLog.data(), static_cast<qsizetype>(InfoLog.size()));
    body.replace("<br>", "\r\n");

    const QString dailyName =
        QStringLiteral("Log") + QDate::currentDate().toString(u"yyyyMMdd") + QStringLiteral(".log");

    QByteArray entry;
    entry.reserve(body.size() + static_cast<qsizetype>(InfoMessage.size()) + 160);
    entry += Stamp();
    entry += ' ';
    entry += QByteArray(26, '-');
    entry += "\r\n";
    entry += QByteArray(InfoMessage.data(), static_cast<qsizetype>(InfoMessage.size()));
    entry += "\r\n";
    entry += QByteArray(61, '-');
    entry += "\r\n";
    entry += body;
    entry += "\r\n\r\n";
    WriteFileChecked(dailyName, WriteMode::Append, {View(entry)});
    WriteFileChecked(kResultsFileName, WriteMode::Replace, {View(body), "\r\n"});
}

}  // namespace tavrel
