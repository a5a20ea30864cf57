#include <QFile>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "FileError.h"
#include "HttpClient.h"
#include "JsonBody.h"
#include "TForm1.h"
#include "TraceLog.h"
#include "ui_TForm1.h"

namespace {

std::filesystem::path ToPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

QString FromPath(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

QByteArray ReadWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw tavrel::FileError("open", file);
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw tavrel::FileError("read", file);
    }
    return bytes;
}

// The one-line copy: the flattened text and a CR LF; a text with nothing left in it is no line
// at all, so its copy is empty.
void WriteSideCopy(const QString& path, std::string_view oneLine) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw tavrel::FileError("create", file);
    }
    if (file.write(oneLine.data(), static_cast<qint64>(oneLine.size())) !=
            static_cast<qint64>(oneLine.size()) ||
        (!oneLine.empty() && file.write("\r\n", 2) != 2) || !file.flush()) {
        throw tavrel::FileError("write", file);
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        throw tavrel::FileError("write", file);
    }
}

}  // namespace

bool TForm1::UploadFileJson(const QString& AURL, const QString& /*AFieldName*/,
                            const QString& AMessage, const QString& ASrcFileName) {
    const std::string title = AMessage.toStdString();
    tavrel::HttpClient client;
    std::string TxtJson;
    try {
        const QByteArray source = ReadWholeFile(ASrcFileName);
        const std::string_view bytes(source.constData(), static_cast<std::size_t>(source.size()));
        setLabelText(ui->LbParam2, ASrcFileName + QStringLiteral(" - ") +
                                       QString::number(tavrel::LinesTextLength(bytes)));
        // The view shares the bytes; it decodes only what it shows.
        ui->Memo1->setUtf8(source);
        client.addHeader("Content-Type", "application/json");
        // The body and the side copy are the file's own bytes without line breaks, whatever
        // the encoding, so nothing is lost in a decode and re-encode.
        TxtJson = tavrel::RemoveLineBreaks(bytes);
        WriteSideCopy(FromPath(tavrel::SideCopyPath(ToPath(ASrcFileName))), TxtJson);
    } catch (const std::exception& error) {
        traceFailure(title, error);
        throw;
    }

    std::string Response;
    try {
        client.post(AURL.toStdString(), TxtJson, Response);
        const QString results = QStringLiteral("Results: ") +
                                QString::fromStdString(client.statusText()) +
                                QStringLiteral(" - ") + QString::number(client.statusCode());
        ui->Edit1->setText(results);
        const std::string resultsLine = results.toStdString();
        tavrel::TraceLog(title, resultsLine);
        tavrel::TraceLog(title, "Response Text: ");
        tavrel::TraceLog(title, Response);
    } catch (const std::exception& error) {
        const QString text =
            QStringLiteral("Something bad happened: ") + QString::fromUtf8(error.what());
        ui->Edit1->setText(text);
        tavrel::TraceLog(title, text.toStdString());
    }
    return client.statusCode() == 200;
}
