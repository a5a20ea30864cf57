#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "RunOutcome.h"
#include "StartUpParameters.h"
#include "StopRequest.h"
#include "TransferOutcome.h"
#include "UploadStream.h"
#include "UserDialogs.h"

class QLabel;
class QTimer;
namespace Ui {
class TForm1;
}

// The program's only window. Its labels are the working state of a run: the transfers read the
// URL, field name, message and file from them, and the status label arms the run schedule.
class TForm1 : public QWidget {
    Q_OBJECT

  public:
    // Exit codes for the schedulers that start the program.
    static constexpr int kExitSuccess = 0;
    static constexpr int kExitTransferFailed = 1;
    static constexpr int kExitCommandLineRefused = 2;

    // startUp: what the command line gave. Runs FormCreate, which shows it. stopEnd: how the run
    // ends after a stop (see setStopEnd), known before FormCreate, whose message box may wait.
    TForm1(StartUpParameters startUp, UserDialogs& dialogs, QWidget* parent = nullptr);
    TForm1(StartUpParameters startUp, UserDialogs& dialogs, std::function<void()> stopEnd,
           QWidget* parent = nullptr);
    ~TForm1() override;

    // Handlers; each runs behind the error guard when the toolkit calls it.
    void FormCreate();
    void Timer1Timer();
    void bUploadClick();
    void bUploadJSONClick();

    // Transfers, shown in the window's controls. Errors they do not handle leave as exceptions.
    bool HttpSend(const QString& AURL, const QString& AMessage);
    bool UploadFileJson(const QString& AURL, const QString& AFieldName, const QString& AMessage,
                        const QString& ASrcFileName);
    bool UploadFile(const QString& AURL, const QString& AFieldName, const QString& AMessage,
                    const QString& ASrcFileName);

    // Progress report of the multipart upload's source stream.
    void DoOnReadStream(TUploadStream* Sender, qint64 APos);

    // 0 when the automatic transfer ran and succeeded, 1 when it failed or never ran,
    // 2 when the command line was refused.
    int exitCode() const { return FExitCode; }

    // The URL of the run as given; the label shows it with any password masked.
    QString runUrl() const { return FRunUrl; }

    // How the run ended, as the exit code tells it, with the outcome's own words: for the
    // system's event log and the journal once the run is over.
    RunOutcome runOutcome() const;

    // Test seam: where the Upload JSON command posts and which file it sends.
    void setUploadJsonTargetForTesting(QString url, QString sourceFile);

    // A stop was requested (StopRequest.h: a signal, a console event, a log-off). Outside a
    // transfer the stop's entry is written and the run ends at once through the stop's end;
    // during one, the transfer abandons its work, logs the stop, and the run ends when it
    // returns. A run whose command line was refused writes nothing, as it never does.
    void onStopRequested();
    // How the run ends after a stop: the program ends the process by the stop's own signal;
    // without one (tests) the window closes with exit code 1.
    void setStopEnd(std::function<void()> end) { FStopEnd = std::move(end); }

    // The entry a stop that has not been logged gets, for the program's last moments after the
    // window has closed: none when the command line was refused.
    struct StopEntry {
        bool wanted = false;
        std::string title;
        tavrel::StopPhase phase = tavrel::StopPhase::BeforeTransfer;
    };
    StopEntry stopEntry() const;

    qint64 FTotSize = 0;  // size of the file being uploaded
    int iiCpt = 0;        // schedule ticks counted since start
    int iiCptMax = 0;     // tick at which the window closes; 0 until the transfer has run
    QString ErrMsg;       // why the last multipart upload failed

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // Runs an event handler; an exception that escapes it goes to the error dialog, never
    // across a Qt frame.
    void runGuarded(const std::function<void()>& handler);
    void showMessage(const QString& text);
    void setLabelText(QLabel* label, const QString& text);
    // The stop's entry, unless the transfer wrote it, then the end.
    void finishStop();
    // Whether the automatic run is armed and its transfer has not started yet.
    bool runWaitsForItsTransfer() const;
    // Closes the window as the run's own decision, not as a request from outside.
    void closeItself();
    // Watches for stop requests from the event loop.
    void watchStopRequests();
    // UploadFileJson with its whole outcome, for the command that reports it.
    tavrel::TransferOutcome postJsonFile(const QString& AURL, const QString& AMessage,
                                         const QString& ASrcFileName);

    std::unique_ptr<Ui::TForm1> ui;
    UserDialogs& FDialogs;
    StartUpParameters FStartUp;
    QTimer* Timer1;
    QString FRunUrl;
    QString FUploadJsonUrl;
    QString FUploadJsonSource;
    int FExitCode = kExitTransferFailed;
    bool FClosed = false;
    bool FClosingItself = false;
    int FTransfersRunning = 0;         // transfers under way, nested ones included
    bool FRunTransferStarted = false;  // the automatic run's transfer has begun
    std::function<void()> FStopEnd;
    bool FStopFinished = false;  // the stop has been answered
    bool FCentred = false;
    // The words of the outcome, for runOutcome: the last JSON post's or notification's, the
    // automatic transfer's (or the failure that left it), and a stop's when one ended the run.
    std::string FLastTransferWords;
    std::string FRunWords;
    bool FStopped = false;
    std::string FStopWords;
};
