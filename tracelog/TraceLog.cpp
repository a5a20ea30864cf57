#include "TraceLog.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QString>

namespace tavrel {
namespace {

const QString kResultsFileName = QStringLiteral("TavrelResults.log");

[[noreturn]] void Fail(const char* action, const QFile& file) {
    const QString message = QStringLiteral("Cannot %1 %2: %3")
                                .arg(QLatin1String(action), file.fileName(), file.errorString());
    throw TraceLogError(message.toStdString());
}

// Writes the bytes and checks every step; on failure QFile's destructor closes the file
// while the exception leaves.
void WriteFile(const QString& name, QIODevice::OpenMode mode, const QByteArray& bytes) {
    QFile file(name);
    if (!file.open(mode)) {
        Fail("open", file);
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        Fail("write", file);
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        Fail("close", file);
    }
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
    // Append creates the file when it is absent.
    WriteFile(dailyName, QIODevice::WriteOnly | QIODevice::Append, entry);

    body += "\r\n";
    WriteFile(kResultsFileName, QIODevice::WriteOnly | QIODevice::Truncate, body);
}

}  // namespace tavrel
