#include "MultipartUpload.h"

#include <QFile>
#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "AnswerRules.h"
#include "ControlEscape.h"
#include "DataFileOpen.h"
#include "HttpClient.h"
#include "LargeBuffer.h"
#include "MultipartBody.h"
#include "NextSteps.h"
#include "ShownAnswer.h"
#include "StopRequest.h"
#include "TraceEntries.h"
#include "TraceLog.h"
#include "TransferStop.h"
#include "UrlMasking.h"

namespace tavrel {
namespace {

constexpr qint64 kBlockSize = 131072;
// What an upload sends, as the words of a failure name it.
constexpr std::string_view kWhat = "the file";

// The request body, built once at its final size.
struct Body {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::string_view view() const { return {bytes.get(), size}; }
};

// How far ahead of the reading the body's memory is made ready: well beyond a block, and the
// pauses after each report leave all the time it takes.
constexpr std::size_t kPrepareAhead = std::size_t{64} << 20;

// The data file, read through the progress stream, and what it was when it was opened.
struct Source {
    std::unique_ptr<TUploadStream> stream;
    const QFile* file = nullptr;  // owned by the stream
    std::optional<FileSnapshot> opened;
};

// Head, the whole file read through the progress stream in blocks (one report each), tail. A
// file that changed while it was read is not sent.
Body BuildBody(const Source& source, qint64 fileSize, const std::string& head,
               const std::string& tail, const QString& path,
               const std::function<bool()>& abandoned) {
    TUploadStream& stream = *source.stream;
    Body body;
    body.size = head.size() + static_cast<std::size_t>(fileSize) + tail.size();
    try {
        // Every byte is written below, the file's straight from the read; the memory is made
        // ready beside the reading, during the pauses that follow each report.
        body.bytes = AllocateLargeBuffer(body.size, false);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("File too large to upload: \"" + path.toStdString() + "\" (" +
                                 std::to_string(fileSize) +
                                 " bytes): " + MemoryNextStep(body.size));
    }
    MemoryPreparer prepare(body.bytes.get(), body.size, kPrepareAhead);
    char* out = std::copy(head.begin(), head.end(), body.bytes.get());
    stream.Seek(0, TUploadStream::SeekOrigin::Begin);
    qint64 done = 0;
    while (done < fileSize) {
        ThrowIfStopRequested(StopPhase::BeforeTransfer);
        if (abandoned && abandoned()) {
            throw MakeStopError(StopPhase::BeforeTransfer, "the window's close");
        }
        const qint64 got = stream.Read(out, std::min(kBlockSize, fileSize - done));
        if (got == 0) {
            // Its end came before the size it had: it was cut short meanwhile.
            RequireReadUnchanged(*source.file, source.opened, done, path);
        }
        if (got <= 0) {
            throw std::runtime_error("Cannot read file \"" + path.toStdString() + "\"");
        }
        done += got;
        out += got;
        prepare.Filled(static_cast<std::size_t>(out - body.bytes.get()));
    }
    RequireReadUnchanged(*source.file, source.opened, done, path);
    std::copy(tail.begin(), tail.end(), out);
    return body;
}

Source OpenSource(const QString& path) {
    auto file = std::make_unique<QFile>();
    Source source;
    try {
        source.opened = OpenDataFile(path, *file);
    } catch (const FileError& error) {
        throw FileError(WithWhatReached(error.what(), {}, kWhat));
    }
    source.file = file.get();
    source.stream = std::make_unique<TUploadStream>(std::move(file));
    return source;
}

// Ok, or why not: the word "Erreur" in the answer, or an error status without it.
void Judge(TransferOutcome& outcome) {
    if (AnswerReportsError(outcome.body)) {
        // Said to a person: the body itself stays in the outcome and the log.
        outcome.error = ShownAnswer(outcome.body);
    } else if (outcome.statusCode < 200 || outcome.statusCode > 299) {
        outcome.error = AnswerLine(outcome);
    } else {
        outcome.ok = true;
    }
}

}  // namespace

TransferOutcome UploadMultipart(const MultipartRequest& request, const UploadProgress& progress) {
    const std::string title = request.title.toStdString();
    // A file that cannot be opened leaves the logs as they were: nothing of this upload began.
    Source source = OpenSource(request.sourceFile);
    std::unique_ptr<TUploadStream>& US = source.stream;
    // From here on an older run's answer must not stand in the results file.
    MarkRunStarted("reading the data file");
    const qint64 total = US->Size();
    if (progress.sizeKnown) {
        progress.sizeKnown(total);
    }
    if (progress.blockRead) {
        US->OnReadStream = [&progress, total](TUploadStream* sender, qint64 position) {
            progress.blockRead(sender, position, total);
        };
    }

    HttpClient client;
    client.setFollowRedirects(true);
    client.setCancelWhen(StopOrAbandon(request.abandoned));
    TransferOutcome outcome;
    try {
        const std::string boundary = MultipartBoundary(RandomBoundaryNumber());
        const std::string fileName = FileNamePart(request.sourceFile.toStdString());
        const Body body = BuildBody(
            source, total, MultipartHead(boundary, request.fieldName.toStdString(), fileName),
            MultipartTail(boundary), request.sourceFile, request.abandoned);
        client.addHeader("Content-Type", MultipartContentType(boundary));
        MarkTransferStarted(MaskUrlUserInfo(request.url.toStdString()));
        client.post(request.url.toStdString(), body.view(), outcome.body);
    } catch (const RequestCancelled& cancelled) {
        outcome.error = StopOf(cancelled).what();
        outcome.stopped = true;
    } catch (const StopError& error) {
        // Stopped while the body was read: nothing of it went out.
        outcome.error = error.what();
        outcome.stopped = true;
    } catch (const std::exception& error) {
        // A file's name or a server's words may be in it: said with their control bytes escaped.
        outcome.error = EscapeControls(error.what());
    }
    US.reset();  // closes the file before the answer is logged
    outcome.take(client.answer());
    if (outcome.stopped) {
        return outcome;
    }
    if (!outcome.error.empty()) {
        // Its answer decides, which a failure leaves unknown.
        outcome.error = WithWhatReached(outcome.error, outcome, kWhat, Verdict::ByAnswer);
    }

    bool answerNotLogged = false;
    if (const std::string logFailure = TraceAnswer(title, {outcome.body}); !logFailure.empty()) {
        outcome.error =
            outcome.error.empty()
                ? WithWhatReached(FailureAfterAnswer(outcome.answeredBy, outcome.statusCode,
                                                     outcome.statusText, logFailure),
                                  outcome, kWhat)
                : outcome.error;
        answerNotLogged = true;
    }
    if (!outcome.error.empty()) {
        // Whatever part of an answer came is logged above; this says the upload did not end
        // well, so the log never passes for that of a completed upload.
        try {
            outcome.failureEntry = TraceOutcomeFailure(
                title, outcome.error,
                answerNotLogged ? std::optional<std::string_view>(outcome.body) : std::nullopt);
        } catch (const FileError& logFailure) {
            throw TraceLogError(NotLogged(outcome.error, logFailure.what()));
        }
    }
    if (outcome.error.empty()) {
        Judge(outcome);
    }
    return outcome;
}

}  // namespace tavrel
