#pragma once
// Helpers for the tools tests: a temporary tree with the XDG data folder (and so the
// Trash and the application folder) inside it, and tool calls written briefly.
#include "ai/tools/OrvToolCall.h"
#include "platform/AtomicFile.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace orv::test {

inline QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

inline OrvToolCall toolCall(const char *name, QMap<QString, QString> args = {}, const char *id = "call-1")
{
    return OrvToolCall{s(id), s(name), std::move(args)};
}

// Runs `work` on a worker thread, as the agent runs tools, while this (GUI) thread
// keeps serving the calls that tools send back to it.
template <typename T>
T offGuiThread(const std::function<T()> &work)
{
    T result{};
    std::atomic<bool> done = false;
    std::thread worker([&] {
        result = work();
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    return result;
}

class ToolsTree : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");

    void SetUp() override { qputenv("XDG_DATA_HOME", tmp.filePath(QStringLiteral("xdg-data")).toUtf8()); }
    void TearDown() override { qputenv("XDG_DATA_HOME", savedDataHome); }

    QString root() const { return QFileInfo(tmp.path()).canonicalFilePath(); }
    QString path(const QString &relative) const { return root() + u'/' + relative; }
    void put(const QString &relative, const QByteArray &bytes = "x")
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        ASSERT_TRUE(writeFileAtomically(path(relative), bytes).has_value());
    }
    void folder(const QString &relative) { ASSERT_TRUE(QDir().mkpath(path(relative))); }
    QByteArray read(const QString &relative) const { return readWholeFile(path(relative)).value_or("<missing>"); }
    bool exists(const QString &relative) const { return QFileInfo::exists(path(relative)); }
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
