#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <ostream>
#include <string>

#include "InTempDir.h"
#include "UserDialogs.h"

// Readable failure output for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// Answers the window's dialogs at once and remembers what they said.
class FakeDialogs : public UserDialogs {
  public:
    void showMessage(QWidget*, const QString& text) override {
        messages << text;
        if (onMessage) {
            onMessage(text);
        }
    }
    ErrorChoice showError(QWidget*, const QString& message) override {
        errors << message;
        return errorChoice;
    }

    QStringList messages;
    QStringList errors;
    ErrorChoice errorChoice = ErrorChoice::Ignore;
    std::function<void(const QString&)> onMessage;
};

#ifdef TAVREL_BINARY
// The program the test starts. A bare name is the program beside the test (Windows builds).
inline QString ProgramPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(TAVREL_BINARY));
}
#endif

#ifdef TAVREL_SEAMED_BINARY
// The program with stand-ins for its moments (seamed_program.cpp), named in TAVREL_TEST_SEAMS.
inline QString SeamedProgramPath() {
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral(TAVREL_SEAMED_BINARY));
}
#endif
