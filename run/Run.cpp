// The run's events: start-up, ticks, clicks, closes, stops, errors and its last moments.
#include "Run.h"

#include "ControlEscape.h"
#include "StopRequest.h"
#include "TraceEntries.h"

namespace {
// The Upload JSON command's fixed target, set per deployment at build time.
const char* const kUploadJsonPath = "/catalogue-bien/api/catalogue-vo/vehicules/importerVehicules";
const char* const kSucceeded = "Successfully uploaded!";
const char* const kFailed = "Cannot upload file: \r\n";

// A text that holds outside pieces, with their control bytes escaped, for a label or a box.
QString Escaped(const QString& text) {
    return QString::fromStdString(tavrel::EscapeControls(text.toStdString()));
}
}  // namespace

const char* const Run::kPlaceholderUrl = "https://sync.example.com/api/synchro?site=demo";
const char* const Run::kPlaceholderMessage = "C:\\Exports\\vehicules.txt";
const char* const Run::kPlaceholderFile = "vehicules.txt";
const char* const Run::kFieldName = "FileToAttach[0]";

Run::Run(StartUpParameters parameters, TransferCalls& transfers, QObject* parent)
    : QObject(parent),
      parameters_(std::move(parameters)),
      transfers_(transfers),
      fieldName_(QLatin1String(kFieldName)),
      uploadJsonUrl_(QStringLiteral("https://") + QStringLiteral(TAVREL_TEST_ENDPOINT_HOST) +
                     QLatin1String(kUploadJsonPath)),
      uploadJsonSource_(QStringLiteral(TAVREL_TEST_SOURCE_FILE)) {
    if (!parameters_.complete) {
        // With an incomplete command line the Upload command sends the placeholders, as designed.
        parameters_.url = parameters_.shownUrl = QLatin1String(kPlaceholderUrl);
        parameters_.message = QString::fromLatin1(kPlaceholderMessage);
        parameters_.file = QLatin1String(kPlaceholderFile);
        parameters_.noFile = false;
    }
}

Run::~Run() = default;

void Run::setUploadJsonTarget(QString url, QString sourceFile) {
    uploadJsonUrl_ = std::move(url);
    uploadJsonSource_ = std::move(sourceFile);
}

bool Run::terminal() const {
    return state_ == State::Stopped || state_ == State::Ended;
}

void Run::tell(const QString& text) {
    // Nobody is to be asked anything once the run is over.
    if (abandoned()) {
        return;
    }
    emit tellUser(text);
}

void Run::start() {
    iiCpt_ = 0;
    emit ticksChanged(iiCpt_, iiCptMax_);
    // The URL shown only, escaped: the transfers take it as it came.
    emit parametersShown(Escaped(parameters_.shownUrl), fieldName_, parameters_.message,
                         parameters_.file);
    if (!parameters_.refusal.isEmpty()) {
        state_ = State::Idle;
        exitCode_ = kExitCommandLineRefused;
        // It names the file argument as it came.
        if (!abandoned()) {
            emit commandLineRefused(Escaped(parameters_.refusal));
        }
        return;
    }
    accepted_ = true;
    state_ = State::Counting;
    emit armed(QStringLiteral("ok"));
}

void Run::tick() {
    if (state_ != State::Counting && state_ != State::Transferring && state_ != State::Halted &&
        state_ != State::Countdown) {
        return;
    }
    ++iiCpt_;
    emit ticksChanged(iiCpt_, iiCptMax_);
    if (state_ == State::Counting && iiCpt_ == kTransferTick) {
        runTransfer();
    } else if (state_ == State::Countdown && iiCpt_ == iiCptMax_) {
        closeBy("the window closing at the end of the run");
    }
}

void Run::runTransfer() {
    // Exactly one transfer runs. Until it returns successfully the run counts as failed.
    state_ = State::Transferring;
    bool succeeded = false;
    try {
        succeeded = parameters_.noFile ? HttpSend(parameters_.url, parameters_.message)
                                       : UploadFileJson(parameters_.url, fieldName_,
                                                        parameters_.message, parameters_.file);
    } catch (const tavrel::StopError&) {
        return;  // answered where it came back
    } catch (const std::exception& error) {
        if (state_ == State::Transferring) {
            // The error dialog shows it; the run's outcome keeps its words.
            runWords_ = tavrel::FailureEntry(error.what());
            lastSummary_ = FailureSummary(error.what());
            state_ = State::Halted;
        }
        throw;
    }
    if (state_ != State::Transferring) {
        return;  // stopped or closed while it ran
    }
    runWords_ = lastTransferWords_;
    exitCode_ = succeeded ? kExitSuccess : kExitTransferFailed;
    iiCptMax_ = iiCpt_ + kTicksBeforeClose;
    state_ = State::Countdown;
    emit ticksChanged(iiCpt_, iiCptMax_);
}

void Run::uploadClicked() {
    if (abandoned()) {
        return;
    }
    if (UploadFile(parameters_.url, fieldName_, parameters_.message, parameters_.file)) {
        tell(QLatin1String(kSucceeded));
    } else {
        tell(QLatin1String(kFailed) + lastUploadError_);
    }
}

void Run::uploadJsonClicked() {
    if (abandoned()) {
        return;
    }
    const bool ok = UploadFileJson(uploadJsonUrl_, uploadJsonSource_, QStringLiteral("Test JSON"),
                                   uploadJsonSource_);
    // The JSON post's own outcome, not what an earlier multipart upload left behind.
    tell(ok ? QLatin1String(kSucceeded) : QLatin1String(kFailed) + lastJsonSummary_);
}

void Run::closeRequested() {
    closeBy("a close request");
}

void Run::closeBy(const std::string& by) {
    if (abandoned()) {
        return;
    }
    const bool inFlight = !frames_.empty();
    const bool beforeItsTransfer = state_ == State::Counting || state_ == State::Transferring;
    if (beforeItsTransfer || inFlight) {
        // Closed from outside before its transfer, or with work in flight: the run ends with an
        // entry that says so, never silently, and everything in flight is abandoned.
        writeEntry(by);
        if (state_ != State::Idle) {
            stopped_ = true;
            exitCode_ = kExitTransferFailed;
        }
    }
    state_ = State::Closing;
    emit windowMustClose();
}

void Run::stopRequested() {
    if (tavrel::StopRequested()) {
        stop();
    }
}

void Run::stop() {
    if (terminal()) {
        return;
    }
    writeEntry(tavrel::StopName());
    stopped_ = true;
    if (exitCode_ != kExitCommandLineRefused) {
        exitCode_ = kExitTransferFailed;
    }
    state_ = State::Stopped;
    report();
    if (stopEnd_) {
        stopEnd_();
    }
    // Without an end of its own (tests) the run ends through the window.
    emit windowMustClose();
}

bool Run::errorEscaped(const QString& message) {
    // A stop that came during the handler ends the run now, whatever the handler ended with:
    // nobody is to be asked anything any more. The error still reaches standard error.
    if (tavrel::StopRequested() && !terminal()) {
        noteFailure(message.toStdString());
        stop();
        return false;
    }
    return !abandoned();
}

void Run::errorAnswered(bool endProgram, const QString& message) {
    if (!endProgram || abandoned()) {
        return;
    }
    // Ended here, the run fails by this error, and its outcome says so.
    noteFailure(message.toStdString());
    if (exitCode_ == kExitSuccess) {
        exitCode_ = kExitTransferFailed;
    }
    if (!frames_.empty()) {
        writeEntry("the error dialog's End program");
    }
    state_ = State::Closing;
    emit windowMustClose();
}

int Run::finish() {
    const State before = state_;
    state_ = State::Ended;
    // A stop that came meanwhile still gets its entry and ends the run by its signal; from the
    // moment this decides, a stop ends the process at once and the outcome stands as logged.
    if (!tavrel::CloseStopRequests()) {
        if (before != State::Stopped) {
            writeEntry(tavrel::StopName());
            stopped_ = true;
            if (exitCode_ != kExitCommandLineRefused) {
                exitCode_ = kExitTransferFailed;
            }
        }
        report();
        if (stopEnd_) {
            stopEnd_();
        }
        return exitCode_;
    }
    report();
    return exitCode_;
}

void Run::noteFailure(const std::string& error) {
    const std::string words = tavrel::FailureEntry(error);
    if (runWords_.find(words) == std::string::npos) {
        runWords_ = FollowedBy(runWords_, words);
    }
}

void Run::report() {
    if (reported_) {
        return;
    }
    reported_ = true;
    if (report_) {
        report_(outcome());
    }
}
