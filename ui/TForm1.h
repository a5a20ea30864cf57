#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "StartUpParameters.h"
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

    // startUp: what the command line gave. Runs FormCreate, which shows it.
    TForm1(StartUpParameters startUp, UserDialogs& dialogs, QWidget* parent = nullptr);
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

    // Test seam: where the Upload JSON command posts and which file it sends.
    void setUploadJsonTargetForTesting(QString url, QString sourceFile);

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
    bool FCentred = false;
};
