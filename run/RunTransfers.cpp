// The three transfers as the run makes them: each is a frame of the run while it is in flight,
// with how far it had got, and shows its outcome through the run's signals.
#include "AnswerRules.h"
#include "Run.h"
#include "ShownAnswer.h"
#include "StopRequest.h"

// A transfer in flight for as long as it runs, however it ends. Frames are found by index: a
// nested transfer may grow the list meanwhile.
class Run::InFlight {
  public:
    InFlight(Run& run, Kind kind, const QString& title) : run_(run), index_(run.frames_.size()) {
        run.frames_.push_back({kind, title.toStdString(), {}});
    }
    ~InFlight() { run_.frames_.pop_back(); }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

    std::size_t index() const { return index_; }
    void sent(const tavrel::SentSoFar& sent) { run_.frames_[index_].sent = sent; }

  private:
    Run& run_;
    std::size_t index_;
};

void Run::transferStopped() {
    // Abandoned by the run's own close, whose entry is written, the transfer only unwinds.
    if (tavrel::StopRequested()) {
        stop();
    }
}

bool Run::HttpSend(const QString& AURL, const QString& AMessage) {
    if (abandoned()) {
        return false;
    }
    InFlight flight(*this, Kind::Notification, AMessage);
    logsTouched_ = true;
    tavrel::TransferOutcome outcome;
    try {
        outcome = transfers_.notify({AURL, AMessage, [this] { return abandoned(); }});
    } catch (const std::exception& error) {
        outcomeLogged_ = true;
        lastSummary_ = FailureSummary(error.what());
        throw;
    }
    flight.sent(outcome.sent);
    if (outcome.stopped) {
        transferStopped();
        return false;
    }
    outcomeLogged_ = true;
    lastTransferWords_ = NotificationWords(outcome);
    lastSummary_ = NotificationSummary(outcome);
    return outcome.ok;
}

bool Run::UploadFileJson(const QString& AURL, const QString& /*AFieldName*/,
                         const QString& AMessage, const QString& ASrcFileName) {
    if (abandoned()) {
        return false;
    }
    InFlight flight(*this, Kind::JsonPost, AMessage);
    logsTouched_ = true;
    tavrel::JsonPostDisplay display;
    display.sourceRead = [this, &ASrcFileName](const tavrel::JsonSource& source) {
        // Intended: the next Upload sends this text as its form field name.
        fieldName_ = ASrcFileName + QStringLiteral(" - ") + QString::number(source.linesTextLength);
        emit fieldNameChanged(fieldName_);
        emit sourceShown(source);
    };
    display.answered = [this, &flight](const tavrel::TransferOutcome& outcome) {
        if (outcome.stopped) {
            flight.sent(outcome.sent);
            // The stop's entry at once, before the copy is finished.
            if (tavrel::StopRequested()) {
                writeEntry(tavrel::StopName());
            }
        }
        lastJsonSummary_ = QString::fromStdString(
            outcome.stopped && !entryWords_.empty() ? entryWords_ : tavrel::SummaryLine(outcome));
        emit jsonAnswered(lastJsonSummary_);
    };
    tavrel::TransferOutcome outcome;
    try {
        outcome = transfers_.postJson(
            {AURL, AMessage, ASrcFileName, [this] { return abandoned(); }}, display);
    } catch (const tavrel::StopError&) {
        // Stopped while it read the file: nothing was sent.
        transferStopped();
        return false;
    } catch (const std::exception& error) {
        outcomeLogged_ = true;
        lastSummary_ = FailureSummary(error.what());
        throw;
    }
    flight.sent(outcome.sent);
    if (outcome.stopped) {
        transferStopped();
        return false;
    }
    outcomeLogged_ = true;
    lastTransferWords_ = JsonPostWords(outcome);
    lastSummary_ = JsonPostSummary(outcome);
    return outcome.ok;
}

bool Run::UploadFile(const QString& AURL, const QString& AFieldName, const QString& AMessage,
                     const QString& ASrcFileName) {
    if (abandoned()) {
        return false;
    }
    InFlight flight(*this, Kind::Upload, AMessage);
    tavrel::UploadProgress progress;
    progress.sizeKnown = [this](qint64 total) {
        // The file is open: from now on the upload writes in the logs.
        logsTouched_ = true;
        emit uploadSizeKnown(total);
    };
    progress.blockRead = [this](TUploadStream* stream, qint64 position, qint64 total) {
        emit uploadRead(stream, position, total);
    };
    tavrel::TransferOutcome outcome;
    try {
        outcome = transfers_.upload(
            {AURL, AFieldName, AMessage, ASrcFileName, [this] { return abandoned(); }}, progress);
    } catch (const std::exception& error) {
        if (logsTouched_) {
            outcomeLogged_ = true;
            lastSummary_ = FailureSummary(error.what());
        }
        emit uploadAnswered(QString());
        throw;
    }
    flight.sent(outcome.sent);
    if (outcome.stopped) {
        transferStopped();
        return false;
    }
    outcomeLogged_ = true;
    lastSummary_ = UploadSummary(outcome);
    if (!outcome.ok) {
        lastUploadError_ = QString::fromStdString(outcome.error);
        emit uploadFailed(lastUploadError_);
    }
    // A screenful, escaped: the daily log has the whole answer as it came.
    emit uploadAnswered(QString::fromStdString(tavrel::ShownAnswer(outcome.body)));
    return outcome.ok;
}
