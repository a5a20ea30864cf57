#include "JsonFilePost.h"

#include <QFile>
#include <algorithm>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "AnswerRules.h"
#include "CheckedFileWrite.h"
#include "ControlEscape.h"
#include "DataFileOpen.h"
#include "HttpClient.h"
#include "JsonSourceReader.h"
#include "NextSteps.h"
#include "PathText.h"
#include "SideCopyPath.h"
#include "StopRequest.h"
#include "TraceEntries.h"
#include "TraceLog.h"
#include "TransferStop.h"
#include "UrlMasking.h"

namespace tavrel {
namespace {

// What a JSON post sends, as the words of a failure name it.
constexpr std::string_view kWhat = "the data";

std::function<void()>& BeforeSideCopy() {
    static std::function<void()> seam;
    return seam;
}

// The one-line copy: the flattened text and a CR LF; a text with nothing left in it is no line
// at all, so its copy is empty. It is written in the folder the data file was read from, held
// open since, with the data file's read and write bits. A copy's name that reaches the source
// itself through a link must not replace the data it was made from. Begun before the file is
// read, so that the copy is written while the rest is read and flattened; the wait for the disk
// and the rename into place go on beside the request.
BackgroundReplace BeginSideCopy(const QString& source, const DataFileFolder& read) {
    // Named after the file as the folder holds it, so that every spelling of its path gives the
    // one copy whatever reads it downstream expects.
    const std::filesystem::path copy =
        SideCopyPath(read.path.parent_path() / read.name, FileNamesIgnoreCase());
    const QString copyName = PathText(copy);
    std::error_code error;
    if (std::filesystem::equivalent(read.path, copy, error)) {
        throw FileError("Cannot write file \"" + copyName.toStdString() +
                        "\": it is the source file \"" + source.toStdString() +
                        "\" itself, through a link");
    }
    if (BeforeSideCopy()) {
        BeforeSideCopy()();
    }
    return BackgroundReplace(read.folder, copy.filename(), copyName, read.rights);
}

// The body goes to the copy's writer as it is flattened.
BodySink SinkInto(std::optional<BackgroundReplace>& copy) {
    if (!copy) {
        return {};
    }
    return {[&copy](std::string_view bytes) { copy->Append(bytes); },
            [&copy] { copy->WaitUntilTaken(); }, [&copy] { copy->Abandon(); }};
}

std::runtime_error TooLarge(const QString& path, const std::filesystem::path& native) {
    std::error_code ignored;
    const std::uintmax_t size = std::filesystem::file_size(native, ignored);
    return std::runtime_error("File too large to post: \"" + path.toStdString() + "\" (" +
                              std::to_string(size) + " bytes): " + MemoryNextStep(size));
}

void Show(const std::function<void(const TransferOutcome&)>& answered,
          const TransferOutcome& outcome) {
    if (answered) {
        answered(outcome);
    }
}

}  // namespace

namespace seams {

void SetBeforeSideCopy(std::function<void()> seam) {
    BeforeSideCopy() = std::move(seam);
}

}  // namespace seams

TransferOutcome PostJsonFile(const JsonPostRequest& request, const JsonPostDisplay& display) {
    const std::string title = request.title.toStdString();
    JsonSource source;
    std::string_view body;
    // Declared before the copy, which writes in the folder until it is finished.
    std::optional<DataFileFolder> read;
    std::optional<BackgroundReplace> copy;
    // From here on an older run's answer must not stand in the results file.
    MarkRunStarted("reading the data file");
    try {
        // The body and the side copy are the file's own bytes without line breaks (after a
        // mark, UTF-8 from UTF-16), so an unmarked file loses nothing to a decode and re-encode.
        QFile file;
        read.emplace(OpenDataFileInFolder(request.sourceFile, file, QIODevice::Unbuffered));
        // A copy that cannot be begun fails the post once the text is shown, as when it is
        // written after the read.
        std::optional<FileError> copyRefused;
        try {
            copy.emplace(BeginSideCopy(request.sourceFile, *read));
        } catch (const FileError& error) {
            copyRefused = error;
        }
        source = ReadJsonSource(file, request.sourceFile, SinkInto(copy));
        // A file that changed while it was read leaves the copy unfinished: the old one stays.
        RequireReadUnchanged(file, read->opened, file.pos(), request.sourceFile);
        file.close();
        // The read has ended: from here on the body is what the copy holds and what is sent.
        body =
            std::string_view(source.body.constData(), static_cast<std::size_t>(source.body.size()));
        if (copy && !body.empty()) {
            copy->Append("\r\n");
        }
        if (display.sourceRead) {
            display.sourceRead(source);
        }
        if (copyRefused) {
            throw *copyRefused;
        }
        // A copy already known to fail sends nothing; one that fails later fails the run after
        // the answer.
        copy->ThrowIfFailed();
        ThrowIfStopRequested(StopPhase::BeforeTransfer);
    } catch (const std::bad_alloc&) {
        const std::runtime_error error =
            TooLarge(request.sourceFile, read ? read->path : NativePath(request.sourceFile));
        FailTransfer(title, error, WithWhatReached(error.what(), {}, kWhat));
    } catch (const std::exception& error) {
        FailTransfer(title, error, WithWhatReached(error.what(), {}, kWhat));
    }

    MarkTransferStarted(MaskUrlUserInfo(request.url.toStdString()));
    // No more bytes for the copy. Only now: the mark would otherwise wait while the file system
    // makes the copy durable.
    copy->Start();
    HttpClient client;
    client.addHeader("Content-Type", "application/json");
    client.setCancelWhen(StopOrAbandon(request.abandoned));
    TransferOutcome outcome;
    try {
        client.post(request.url.toStdString(), body, outcome.body);
    } catch (const RequestCancelled& cancelled) {
        outcome.error = StopOf(cancelled).what();
        outcome.stopped = true;
    } catch (const std::exception& error) {
        // The client's words already tell whether an answer had been read before it failed.
        outcome.error = EscapeControls(error.what());
    }
    outcome.take(client.answer());
    if (outcome.stopped) {
        // The stop is told first, at once; the copy then ends as it may (a failure keeps the old
        // one), before the program ends: the server may have the whole body, so its copy is
        // finished.
        Show(display.answered, outcome);
        try {
            copy->Finish();
        } catch (const FileError&) {
        }
        return outcome;
    }
    bool answerNotLogged = false;
    try {
        copy->Finish();
    } catch (const FileError& error) {
        // The copy could not be made durable: the old one stays, and the run fails, answer or not.
        if (outcome.error.empty()) {
            outcome.error = outcome.statusCode != 0
                                ? FailureAfterAnswer(outcome.answeredBy, outcome.statusCode,
                                                     outcome.statusText, error.what())
                                : std::string(error.what());
            answerNotLogged = outcome.statusCode != 0;
        }
    }
    if (outcome.error.empty()) {
        Show(display.answered, outcome);
        const std::string logFailure = TraceResultsAnswer(title, AnswerLine(outcome), outcome.body);
        if (!logFailure.empty()) {
            outcome.error = FailureAfterAnswer(outcome.answeredBy, outcome.statusCode,
                                               outcome.statusText, logFailure);
            answerNotLogged = true;
        }
    }
    if (!outcome.error.empty()) {
        outcome.error = WithWhatReached(outcome.error, outcome, kWhat);
        Show(display.answered, outcome);
        try {
            outcome.failureEntry = TraceOutcomeFailure(
                title, outcome.error,
                answerNotLogged ? std::optional<std::string_view>(outcome.body) : std::nullopt);
        } catch (const FileError& logFailure) {
            // Whether the server has the data must survive a log that cannot say it.
            throw TraceLogError(NotLogged(outcome.error, logFailure.what()));
        }
    }
    // A run whose log tells of a failure is a failure, whatever status came before it.
    outcome.ok = outcome.error.empty() && outcome.statusCode == 200;
    return outcome;
}

}  // namespace tavrel
