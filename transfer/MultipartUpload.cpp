#include <QFile>
#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>

#include "FileError.h"
#include "HttpClient.h"
#include "LargeBuffer.h"
#include "MultipartBody.h"
#include "TForm1.h"
#include "TraceLog.h"
#include "ui_TForm1.h"

namespace {

constexpr qint64 kBlockSize = 131072;

// The request body, built once at its final size.
struct Body {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::string_view view() const { return {bytes.get(), size}; }
};

// Head, the whole file read through the progress stream in blocks (one report each), tail.
Body BuildBody(TUploadStream& stream, qint64 fileSize, const std::string& head,
               const std::string& tail, const QString& path) {
    Body body;
    body.size = head.size() + static_cast<std::size_t>(fileSize) + tail.size();
    try {
        // Every byte is written below, the file's straight from the read.
        body.bytes = tavrel::AllocateLargeBuffer(body.size);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("File too large to upload: \"" + path.toStdString() + "\" (" +
                                 std::to_string(fileSize) + " bytes)");
    }
    char* out = std::copy(head.begin(), head.end(), body.bytes.get());
    stream.Seek(0, TUploadStream::SeekOrigin::Begin);
    for (qint64 done = 0; done < fileSize;) {
        const qint64 got = stream.Read(out, std::min(kBlockSize, fileSize - done));
        if (got <= 0) {
            throw std::runtime_error("Cannot read file \"" + path.toStdString() + "\"");
        }
        done += got;
        out += got;
    }
    std::copy(tail.begin(), tail.end(), out);
    return body;
}

}  // namespace

bool TForm1::UploadFile(const QString& AURL, const QString& AFieldName, const QString& AMessage,
                        const QString& ASrcFileName) {
    bool result = false;
    const std::string title = AMessage.toStdString();
    const std::string ADstFileName = tavrel::FileNamePart(ASrcFileName.toStdString());
    std::string SS;
    tavrel::HttpClient HttpClient;
    HttpClient.setFollowRedirects(true);

    auto file = std::make_unique<QFile>(ASrcFileName);
    if (!file->open(QIODevice::ReadOnly)) {
        const std::runtime_error error = tavrel::FileError("open", *file);
        setLabelText(ui->Label1, QString());
        traceFailure(title, error);
        throw error;
    }
    auto US = std::make_unique<TUploadStream>(std::move(file));
    const qint64 total = US->Size();
    FTotSize = total;
    // A nested upload, started from a click during a progress report, changes FTotSize;
    // each report puts this upload's own total back first.
    US->OnReadStream = [this, total](TUploadStream* sender, qint64 position) {
        FTotSize = total;
        DoOnReadStream(sender, position);
    };

    bool failed = false;
    try {
        const std::string boundary = tavrel::MultipartBoundary(tavrel::RandomBoundaryNumber());
        const Body body = BuildBody(
            *US, total, tavrel::MultipartHead(boundary, AFieldName.toStdString(), ADstFileName),
            tavrel::MultipartTail(boundary), ASrcFileName);
        HttpClient.addHeader("Content-Type", tavrel::MultipartContentType(boundary));
        HttpClient.post(AURL.toStdString(), body.view(), SS);
    } catch (const std::exception& error) {
        ErrMsg = QString::fromUtf8(error.what());
        failed = true;
    }
    US.reset();

    tavrel::TraceLog(title, SS);
    if (!failed) {
        const int status = HttpClient.statusCode();
        if (SS.find("Erreur") != std::string::npos) {
            ErrMsg = QString::fromStdString(SS);
        } else if (status < 200 || status > 299) {
            // An error status is a failure even when its page does not say "Erreur".
            ErrMsg = QStringLiteral("Results: ") + QString::fromStdString(HttpClient.statusText()) +
                     QStringLiteral(" - ") + QString::number(status);
        } else {
            result = true;
        }
    }
    setLabelText(ui->Label1, QString::fromStdString(SS));
    return result;
}
