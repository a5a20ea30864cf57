#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "JsonSourceReader.h"
#include "RunOutcome.h"
#include "StartUpParameters.h"
#include "TransferCalls.h"
#include "TransferOutcome.h"
#include "UploadStream.h"

// One run of the program, from the command line to the exit code: its one state, its ticks, the
// transfers in flight (nested ones too, each with how far it had got), the exit code and the
// outcome's words for the logs and the places administrators look. It is the only writer of a
// stop's entry. It is told of ticks, clicks, close requests and stop requests, decides each by
// its state, and says what to show through its signals; it knows nothing of widgets.
//
// Transfers nest only where the window lets events through: at the progress reports of an
// Upload while it reads its file, and while a box is open. So whenever the run hears of an event,
// every transfer in flight is an Upload that has sent nothing yet; a transfer that has sent
// something is one that has just come back stopped.
//
// State table (state x event -> what the run does). "Entry" is the stop's one entry, written once
// per run, whose phase is that of the outermost transfer in flight that had sent anything
// ("during the transfer: ..."), else "after the transfer had ended" once some transfer's outcome
// is in the logs, else "before the transfer"; it names the transfers it abandoned. "Abandon":
// every transfer in flight stops at its next check and sends nothing more.
//
// clang-format off
//   Idle: the command line was refused or is absent (the idle window)
//     tick                nothing
//     click               the command
//     close from outside  -> Closing, exit 2; transfers in flight: abandon, entry
//     stop                -> Stopped; an entry only if a transfer had written in the logs;
//                         the stop's end
//   Counting: armed, before the 5th tick
//     tick                count; the 5th -> Transferring (the one transfer)
//     click               the command
//     close from outside  -> Closing, entry, exit 1
//     stop                -> Stopped, entry, exit 1, the stop's end
//   Transferring: the 5th tick's transfer is in flight
//     tick, click         count; the command (where the window lets them through)
//     close from outside  -> Closing, entry, exit 1
//     stop                -> Stopped, entry, exit 1, the stop's end
//   Halted: an error left the transfer (exit 1)
//     tick                count, never close
//     click               the command
//     close from outside  -> Closing; transfers in flight: abandon, entry
//     stop                -> Stopped, entry, the stop's end
//   Countdown: the transfer has returned; its outcome set the exit code
//     tick                count; the 15th closes as a close from outside would
//     click               the command
//     close from outside  -> Closing, the outcome stands; transfers in flight: abandon,
//                         entry, exit 1
//     stop                -> Stopped, entry, exit 1, the stop's end
//   Closing: the window closes and what was in flight unwinds
//     tick, click, close  nothing
//     stop                -> Stopped, entry unless written, the stop's end
//   Stopped               nothing more
//   Ended: finish() ran   a late stop gets its entry, then the stop's end
// clang-format on
//
//   Other events: the 5th tick's transfer returning -> Countdown (its outcome sets the exit code),
//   or, when an error left it, -> Halted (exit 1, ticks count on and never close). An error that
//   escapes any handler asks for the error dialog unless the run is closing or stopped; "End
//   program" there -> Closing, exit 1 (2 when Idle), abandoning what is in flight with an entry.
//   A box is shown only outside Closing, Stopped and Ended; one open when the run gets there is
//   dismissed (windowMustClose). finish(), once the window has gone: -> Ended; a stop that came
//   meanwhile gets its entry and ends the process by its signal.
class Run : public QObject {
    Q_OBJECT

  public:
    enum class State { Idle, Counting, Transferring, Halted, Countdown, Closing, Stopped, Ended };

    // Exit codes for the schedulers that start the program.
    static constexpr int kExitSuccess = 0;
    static constexpr int kExitTransferFailed = 1;
    static constexpr int kExitCommandLineRefused = 2;

    // Ticks of the schedule.
    static constexpr int kTransferTick = 5;
    static constexpr int kTicksBeforeClose = 10;

    // What the window shows before any command line (the form's design texts): an incomplete
    // command line leaves them, and the Upload command then sends them.
    static const char* const kPlaceholderUrl;
    static const char* const kPlaceholderMessage;
    static const char* const kPlaceholderFile;
    static const char* const kFieldName;

    Run(StartUpParameters parameters, TransferCalls& transfers, QObject* parent = nullptr);
    ~Run() override;

    // Where the outcome goes once final, beside the logs (the event log, the journal): called once.
    void setReporter(std::function<void(const RunOutcome&)> report) { report_ = std::move(report); }
    // Ends the process by the stop (the program: by its signal); it does not return there. In
    // tests it returns, and the run then asks the window to close.
    void setStopEnd(std::function<void()> end) { stopEnd_ = std::move(end); }
    // Test seam: where the Upload JSON command posts and which file it sends.
    void setUploadJsonTarget(QString url, QString sourceFile);

    // ---- Events ----
    // The window is being built: shows the parameters, or the message that refuses them.
    void start();
    void tick();
    void uploadClicked();
    void uploadJsonClicked();
    // A close of the window from outside (a person, the window manager, taskkill); the window's
    // own closes come from the run (windowMustClose). The window closes in every state.
    void closeRequested();
    // A stop (StopRequest.h) reached the event loop.
    void stopRequested();
    // An error escaped a handler: whether to show the error dialog.
    bool errorEscaped(const QString& message);
    // The user's choice in the error dialog.
    void errorAnswered(bool endProgram, const QString& message);
    // The window has gone and the toolkit with it: the last moments. Returns the exit code; a
    // stop that came meanwhile gets its entry and ends the process by its stop.
    int finish();

    // ---- Transfers, each one frame of the run's while it is in flight ----
    bool HttpSend(const QString& AURL, const QString& AMessage);
    bool UploadFileJson(const QString& AURL, const QString& AFieldName, const QString& AMessage,
                        const QString& ASrcFileName);
    bool UploadFile(const QString& AURL, const QString& AFieldName, const QString& AMessage,
                    const QString& ASrcFileName);

    // ---- What the run is ----
    State state() const { return state_; }
    // Closing, stopped or ended: nothing more starts, nobody is asked anything.
    bool over() const { return abandoned(); }
    const StartUpParameters& parameters() const { return parameters_; }
    // 0 when the automatic transfer ran and succeeded, 1 when it failed or never ran, 2 when the
    // command line was refused.
    int exitCode() const { return exitCode_; }
    int ticks() const { return iiCpt_; }
    int closingTick() const { return iiCptMax_; }
    // Transfers in flight, the outermost first.
    std::size_t transfersInFlight() const { return frames_.size(); }
    // How the run ended, as the exit code tells it, with the outcome's own words: for the
    // system's event log, the journal, standard error. Decided here alone.
    RunOutcome outcome() const;

  signals:
    // The parameter labels: URL (masked), field name, message, file, and the status marker.
    void parametersShown(const QString& url, const QString& fieldName, const QString& message,
                         const QString& file);
    void armed(const QString& marker);
    void fieldNameChanged(const QString& fieldName);
    void ticksChanged(int iiCpt, int iiCptMax);
    // A JSON post's text, and its outcome line.
    void sourceShown(const tavrel::JsonSource& source);
    void jsonAnswered(const QString& summary);
    // An Upload's size, its progress reports (the window lets events through in them), its
    // answer and its error.
    void uploadSizeKnown(qint64 total);
    void uploadRead(TUploadStream* stream, qint64 position, qint64 total);
    void uploadAnswered(const QString& body);
    void uploadFailed(const QString& error);
    // A modal message box, shown only while the run may wait for a person.
    void tellUser(const QString& text);
    // The box that refuses the command line: the run's outcome says the same once it ends.
    void commandLineRefused(const QString& text);
    // The run is over: the window closes, every box open is dismissed, the timer stops.
    void windowMustClose();

  private:
    enum class Kind { Notification, JsonPost, Upload };
    struct Frame {
        Kind kind;
        std::string title;
        tavrel::SentSoFar sent;
    };
    class InFlight;

    bool terminal() const;
    bool abandoned() const { return state_ == State::Closing || terminal(); }
    void tell(const QString& text);
    void runTransfer();
    // A transfer came back stopped (or threw StopError): answers the stop unless the run's own
    // close abandoned it.
    void transferStopped();
    // An error ended the run, or came as it ended: its words join the outcome's, once.
    void noteFailure(const std::string& error);
    // The one entry of a stop or of a close that abandoned work, by `by`; once.
    void writeEntry(const std::string& by);
    bool entryWanted() const;
    // Answers a stop: entry, exit code, report, the stop's end.
    void stop();
    // Ends the run through the window's close (`by`: who closed it, for the entry).
    void closeBy(const std::string& by);
    void report();

    StartUpParameters parameters_;
    TransferCalls& transfers_;
    State state_ = State::Idle;
    int iiCpt_ = 0;
    int iiCptMax_ = 0;
    int exitCode_ = kExitTransferFailed;
    QString fieldName_;
    QString uploadJsonUrl_;
    QString uploadJsonSource_;
    std::vector<Frame> frames_;
    bool accepted_ = false;       // the command line was accepted: the run is armed
    bool logsTouched_ = false;    // a transfer has begun writing in the logs
    bool outcomeLogged_ = false;  // some transfer's outcome (or failure) is in the logs
    bool stopped_ = false;        // a stop (or a close that stopped the run) ended it
    bool entryWritten_ = false;   // the stop's one entry is decided
    bool reported_ = false;
    QString lastUploadError_;        // why the last Upload failed
    QString lastJsonSummary_;        // the last JSON post's summary line
    std::string lastTransferWords_;  // the last JSON post's or notification's
    std::string lastSummary_;        // what the last transfer's logged outcome was
    std::string runWords_;           // the automatic transfer's, or the failure that left it
    std::string entryWords_;         // the stop's entry, as logged
    std::function<void(const RunOutcome&)> report_;
    std::function<void()> stopEnd_;
};
