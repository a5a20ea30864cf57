#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What the program answers to a request for help or its version, given as the only argument:
// the usage or the name and version; nothing otherwise (a "--help" among other arguments is
// an ordinary argument, a message say).
std::optional<QString> HelpOrVersionText(const QStringList& arguments);

// Whether the argument asks for help in this system's own way (/? on Windows), beside --help
// and -h.
bool IsSystemHelpSwitch(const QString& argument);

// Writes the text where the person who asked can read it: standard output, or on Windows, where
// a GUI program has no console, the parent's console when there is one and a box otherwise.
void ShowHelpOrVersion(const QString& text);
