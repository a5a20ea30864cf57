#pragma once

#include "UserDialogs.h"

// For a platform with no screen anybody could look at: every text goes to standard error and
// gets the answer that lets the run end, so an unattended run never waits for anybody.
class HeadlessDialogs final : public UserDialogs {
  public:
    // The message is acknowledged at once.
    void showMessage(QWidget* parent, const QString& text) override;
    // Chooses to end the program; the failure's trace entry is already written.
    ErrorChoice showError(QWidget* parent, const QString& message) override;

    // True for the toolkit's platforms that show nothing to a person (offscreen, minimal).
    static bool platformIsHeadless();
};
