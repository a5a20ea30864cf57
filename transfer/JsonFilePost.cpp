#include "JsonFilePost.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "AnswerRules.h"
#include "CheckedFileWrite.h"
#include "DataFileOpen.h"
#include "HttpClient.h"
#include "LargeBuffer.h"
#include "LineFlattener.h"
#include "SideCopyPath.h"
#include "TraceLog.h"

namespace tavrel {
namespace {

// Small enough to stay in the cache between the read and the flattening.
constexpr qint64 kReadPiece = 256 * 1024;
// How far ahead of the flattened bytes the body's memory is made ready.
constexpr qint64 kPrepareAhead = 32 << 20;

// The file read in pieces, each flattened into the body as it comes: one pass over the bytes,
// and the line breaks never take room in memory.
JsonSource ReadFlattened(const QString& path) {
    QFile file;
    OpenDataFile(path, file, QIODevice::Unbuffered);
    // Room for the whole file as it is now; one that grows while it is read is read whole too.
    QByteArray body(std::max<qint64>(file.size(), 0), Qt::Uninitialized);
    const auto piece = std::make_unique_for_overwrite<char[]>(kReadPiece);
    LineFlattener flattener;
    qint64 prepared = 0;
    for (;;) {
        const qint64 got = file.read(piece.get(), kReadPiece);
        if (got < 0) {
            throw MakeFileError("read", file);
        }
        if (got == 0) {
            break;
        }
        const qint64 kept = flattener.flatSize();
        if (body.size() - kept < got) {
            body.resize(std::max(kept + got, 2 * body.size()));
        }
        if (kept + got > prepared) {
            const qint64 until = std::min(kept + got + kPrepareAhead, body.size());
            PrepareLargeRange(body.data() + prepared, static_cast<std::size_t>(until - prepared));
            prepared = until;
        }
        flattener.feed({piece.get(), static_cast<std::size_t>(got)}, body.data() + kept);
    }
    body.resize(flattener.flatSize());  // keeps the allocation: no copy
    JsonSource source;
    source.linesTextLength = flattener.linesTextLength();
    source.lines = flattener.finish();
    source.body = std::move(body);
    return source;
}

std::filesystem::path ToPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

// The one-line copy: the flattened text and a CR LF; a text with nothing left in it is no line
// at all, so its copy is empty. A copy's name that reaches the source itself through a link
// must not replace the data it was made from.
void WriteSideCopy(const QString& source, std::string_view oneLine) {
    const std::filesystem::path copy = SideCopyPath(ToPath(source));
    const QString copyName = QString::fromStdU16String(copy.u16string());
    std::error_code error;
    if (std::filesystem::equivalent(ToPath(source), copy, error)) {
        throw FileError("Cannot write file \"" + copyName.toStdString() +
                        "\": it is the source file \"" + source.toStdString() +
                        "\" itself, through a link");
    }
    WriteFileChecked(copyName, WriteMode::Replace,
                     {oneLine, oneLine.empty() ? std::string_view() : "\r\n"});
}

std::runtime_error TooLarge(const QString& path) {
    return std::runtime_error("File too large to post: \"" + path.toStdString() + "\" (" +
                              std::to_string(QFileInfo(path).size()) + " bytes)");
}

void Show(const std::function<void(const TransferOutcome&)>& answered,
          const TransferOutcome& outcome) {
    if (answered) {
        answered(outcome);
    }
}

}  // namespace

TransferOutcome PostJsonFile(const JsonPostRequest& request, const JsonPostDisplay& display) {
    const std::string title = request.title.toStdString();
    JsonSource source;
    std::string_view body;
    try {
        // The body and the side copy are the file's own bytes without line breaks, whatever
        // the encoding, so nothing is lost in a decode and re-encode.
        source = ReadFlattened(request.sourceFile);
        body =
            std::string_view(source.body.constData(), static_cast<std::size_t>(source.body.size()));
        if (display.sourceRead) {
            display.sourceRead(source);
        }
        WriteSideCopy(request.sourceFile, body);
    } catch (const std::bad_alloc&) {
        const std::runtime_error error = TooLarge(request.sourceFile);
        TraceFailure(title, error);
        throw error;
    } catch (const std::exception& error) {
        TraceFailure(title, error);
        throw;
    }

    HttpClient client;
    client.addHeader("Content-Type", "application/json");
    TransferOutcome outcome;
    try {
        client.post(request.url.toStdString(), body, outcome.body);
    } catch (const std::exception& error) {
        // The client's words already tell whether an answer had been read before it failed.
        outcome.error = error.what();
    }
    outcome.statusCode = client.statusCode();
    outcome.statusText = client.statusText();
    if (outcome.error.empty()) {
        try {
            Show(display.answered, outcome);
            TraceLog(title, ResultsLine(outcome.statusText, outcome.statusCode));
            TraceLog(title, "Response Text: ");
            TraceLog(title, outcome.body);
        } catch (const std::exception& error) {
            outcome.error =
                FailureAfterAnswer(outcome.statusCode, outcome.statusText, error.what());
        }
    }
    if (!outcome.error.empty()) {
        Show(display.answered, outcome);
        TraceLog(title, FailureText(outcome.error));
    }
    // A run whose log tells of a failure is a failure, whatever status came before it.
    outcome.ok = outcome.error.empty() && outcome.statusCode == 200;
    return outcome;
}

}  // namespace tavrel
