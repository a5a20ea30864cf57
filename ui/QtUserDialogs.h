#pragma once

#include "UserDialogs.h"

// The real dialogs: modal message boxes that keep the event loop turning while open.
class QtUserDialogs final : public UserDialogs {
  public:
    void showMessage(QWidget* parent, const QString& text) override;
    ErrorChoice showError(QWidget* parent, const QString& message) override;
};
