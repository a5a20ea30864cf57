#pragma once

#include "UserDialogs.h"

// For a platform with no screen anybody could look at: every box gets the answer that lets the
// run end, so an unattended run never waits for anybody. What ends the run (the refusal, the
// error dialog) is said once, by the outcome's line on standard error (SystemLogReport.h); other
// boxes' texts go to standard error as they come.
class HeadlessDialogs final : public UserDialogs {
  public:
    // The message is acknowledged at once.
    void showMessage(QWidget* parent, const QString& text) override;
    // Said by the outcome's line.
    void showRefusal(QWidget* parent, const QString& text) override;
    // Chooses to end the program; the failure's trace entry is already written, and the
    // outcome's line says it.
    ErrorChoice showError(QWidget* parent, const QString& message) override;

    // True for the toolkit's platforms that show nothing to a person (offscreen, minimal).
    static bool platformIsHeadless();
};
