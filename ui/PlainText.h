#pragma once

#include <QMessageBox>
#include <QString>
#include <memory>

class QLabel;
class QWidget;

// Every text a person reads in the window and its boxes is plain text. Left to guess, a label or
// a box takes a text that looks like markup for markup: "<b>" in a reason phrase shows bold, and
// "<img src=...>" in a server's answer makes the window open and read the file it names (a FIFO
// freezes it for good, a share on Windows is offered the user's credentials). Every label is set
// and every box made here, so a new one cannot forget.

// Sets the label's text as plain text.
void SetPlainText(QLabel* label, const QString& text);

// A modal box showing `text` as plain text, with the program's name as its title.
std::unique_ptr<QMessageBox> MakePlainMessageBox(QMessageBox::Icon icon, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QWidget* parent);

// The text with its control bytes escaped (ControlEscape.h), for a text that holds outside
// pieces and no line break of the program's own.
QString EscapedControls(const QString& text);
