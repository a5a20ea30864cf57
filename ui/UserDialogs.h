#pragma once

#include <QString>

class QWidget;

// The two ways the program speaks to the user. The window gets them from its creator, so tests
// can answer them without a person.
class UserDialogs {
  public:
    enum class ErrorChoice { Ignore, EndProgram };

    virtual ~UserDialogs() = default;
    // A modal message box with an OK button; returns once it is dismissed.
    virtual void showMessage(QWidget* parent, const QString& text) = 0;
    // The box that refuses the command line: a message box like any other, unless the run's
    // outcome, reported once it ends, is the only place where it should be said.
    virtual void showRefusal(QWidget* parent, const QString& text) { showMessage(parent, text); }
    // The dialog for an error that escaped a handler: its message, and the choice to go on or end.
    virtual ErrorChoice showError(QWidget* parent, const QString& message) = 0;
};
