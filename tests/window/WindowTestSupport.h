/*
 * Scripts the answers to the window's dialogs and gives a test its own working directory. A test
 * sets the error choice or message callback beforehand, then checks the recorded texts and the
 * files left behind.
 */
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <ostream>
#include <string>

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
        // The text is already in the list when the callback runs, so the callback can read it
        // there.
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

// Each test runs in a fresh working directory, where the trace log lands.
class InTempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
    }
    // Leaves the directory before `dir` is destroyed and removes it; Windows cannot delete a
    // process's current directory.
    void TearDown() override { QDir::setCurrent(previous); }

    QString path(const QString& name) const { return dir.filePath(name); }

    QString writeFile(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Returning destroys `file`, which flushes and closes it, so the caller can read the bytes
        // at once.
        return file.fileName();
    }

    static QByteArray readFile(const QString& name) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) {
            // Tells a file that cannot be opened from an empty one.
            return "<missing>";
        }
        return file.readAll();
    }

    QTemporaryDir dir;
    QString previous;
};
