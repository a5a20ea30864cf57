/*
 * Moves the process into a temporary folder of its own before a test and back afterwards, so that
 * relative names, as readFile() is given, resolve there.
 */
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Each test runs in a fresh working directory, where the trace log lands.
class InTempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
    }
    // Leaves the folder first, because the dir member deletes it when the fixture is destroyed.
    void TearDown() override { QDir::setCurrent(previous); }

    QString path(const QString& name) const { return dir.filePath(name); }

    QString writeFile(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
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
