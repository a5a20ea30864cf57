#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "Run.h"
#include "RunOutcome.h"
#include "StartUpParameters.h"
#include "UploadStream.h"
#include "UserDialogs.h"

class QLabel;
class QTimer;
namespace Ui {
class TForm1;
}

// The program's only window. It shows what its run (Run.h) says and tells the run of ticks,
// clicks, closes and stops; the run decides. Its handlers and transfers keep their names as
// forwarders; beside its controls it holds only the four fields below, which show the run's.
class TForm1 : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kExitSuccess = Run::kExitSuccess;
    static constexpr int kExitTransferFailed = Run::kExitTransferFailed;
    static constexpr int kExitCommandLineRefused = Run::kExitCommandLineRefused;

    // The window of `run`, which outlives it. Runs FormCreate, which shows the parameters.
    TForm1(Run& run, UserDialogs& dialogs, QWidget* parent = nullptr);
    // With a run of its own over the network's transfers (tests); stopEnd: the run's stop's end.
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

    // Progress report of the multipart upload's source stream; lets events through.
    void DoOnReadStream(TUploadStream* Sender, qint64 APos);

    Run& run() { return run_; }
    int exitCode() const { return run_.exitCode(); }
    QString runUrl() const { return run_.parameters().url; }
    RunOutcome runOutcome() const { return run_.outcome(); }
    void setUploadJsonTargetForTesting(QString url, QString sourceFile) {
        run_.setUploadJsonTarget(std::move(url), std::move(sourceFile));
    }
    // A stop was requested (StopRequest.h: a signal, a console event, a log-off).
    void onStopRequested() { run_.stopRequested(); }
    void setStopEnd(std::function<void()> end) { run_.setStopEnd(std::move(end)); }

    qint64 FTotSize = 0;  // size of the file being uploaded
    int iiCpt = 0;        // schedule ticks counted since start
    int iiCptMax = 0;     // tick at which the window closes; 0 until the transfer has run
    QString ErrMsg;       // why the last multipart upload failed

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    TForm1(std::unique_ptr<Run> own, Run* run, UserDialogs& dialogs, QWidget* parent);
    // Runs an event handler; an exception that escapes it goes to the error dialog, never
    // across a Qt frame.
    void runGuarded(const std::function<void()>& handler);
    void showMessage(const QString& text);
    void hearPendingClose();
    void setLabelText(QLabel* label, const QString& text);
    // Shows what the run says.
    void connectRun();
    // The run is over: every box open is dismissed and the window closes.
    void closeForTheRun();
    // Watches for stop requests from the event loop.
    void watchStopRequests();

    std::unique_ptr<Run> ownRun_;
    Run& run_;
    std::unique_ptr<Ui::TForm1> ui;
    UserDialogs& FDialogs;
    QTimer* Timer1;
};
