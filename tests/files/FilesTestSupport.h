#pragma once
// Small helpers for the explorer tests: files in a temporary tree, and the XDG data
// folder (home of the Trash) pointed into it for the life of a fixture.
#include "platform/AtomicFile.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orv::test {

class TempTree : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");

    void SetUp() override { qputenv("XDG_DATA_HOME", tmp.filePath(QStringLiteral("xdg-data")).toUtf8()); }
    void TearDown() override { qputenv("XDG_DATA_HOME", savedDataHome); }

    QString path(const QString &relative) const { return tmp.filePath(relative); }
    void put(const QString &relative, const QByteArray &bytes = "x")
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        ASSERT_TRUE(writeFileAtomically(path(relative), bytes).has_value());
    }
    void folder(const QString &relative) { ASSERT_TRUE(QDir().mkpath(path(relative))); }
    QByteArray read(const QString &relative) const { return readWholeFile(path(relative)).value_or("<missing>"); }
    bool exists(const QString &relative) const { return QFileInfo::exists(path(relative)); }
    // Runs a program in `dir` and expects it to succeed.
    static void run(const QString &dir, const QString &program, const QStringList &args)
    {
        QProcess p;
        p.setWorkingDirectory(dir);
        p.start(program, args);
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
};

} // namespace orv::test
