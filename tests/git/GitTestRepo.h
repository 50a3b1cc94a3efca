#pragma once
// Temporary repositories driven by the real git, and a wait for the GUI thread's
// queued work.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace orv::test {

// Runs git in `folder` with a fixed identity; fails the test when git does.
inline QString git(const QString &folder, const QStringList &args, bool mustSucceed = true)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("Ana"));
    env.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), QStringLiteral("ana@example.com"));
    env.insert(QStringLiteral("GIT_COMMITTER_NAME"), QStringLiteral("Ana"));
    env.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("ana@example.com"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("/usr/bin/git"), args);
    process.waitForFinished(-1);
    if (mustSucceed) {
        EXPECT_EQ(process.exitCode(), 0) << args.join(u' ').toStdString() << ": "
                                         << process.readAllStandardError().toStdString();
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A repository on branch "main" with one commit of "readme.txt", its identity set in
// its own config so the engine's commits work too.
struct Repo {
    QTemporaryDir dir;
    QString path() const { return dir.path() + QStringLiteral("/repo"); }
    QString file(const QString &name) const { return path() + u'/' + name; }

    explicit Repo(bool withCommit = true)
    {
        QDir().mkpath(path());
        git(path(), {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
        git(path(), {QStringLiteral("config"), QStringLiteral("user.name"), QStringLiteral("Ana")});
        git(path(), {QStringLiteral("config"), QStringLiteral("user.email"), QStringLiteral("ana@example.com")});
        git(path(), {QStringLiteral("config"), QStringLiteral("commit.gpgsign"), QStringLiteral("false")});
        if (withCommit)
            commitFile(QStringLiteral("readme.txt"), "hello\n", QStringLiteral("first"));
    }
    void commitFile(const QString &name, const QByteArray &bytes, const QString &message)
    {
        writeFile(file(name), bytes);
        git(path(), {QStringLiteral("add"), QStringLiteral("--"), name});
        git(path(), {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), message});
    }
    // A bare "origin" beside the repository, pushed to and tracked.
    QString addOrigin()
    {
        const QString origin = dir.path() + QStringLiteral("/origin.git");
        git(dir.path(), {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("--bare"), QStringLiteral("-b"),
                         QStringLiteral("main"), origin});
        git(path(), {QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), origin});
        git(path(), {QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-u"), QStringLiteral("origin"),
                     QStringLiteral("HEAD")});
        return origin;
    }
};

// Runs the event loop until `done` holds or 20 s pass.
inline bool waitUntil(const std::function<bool()> &done, int ms = 20000)
{
    return QTest::qWaitFor(done, ms);
}

// Calls `start` with a completion and waits for it.
inline bool finish(const std::function<void(std::function<void()>)> &start)
{
    bool finished = false;
    start([&finished] { finished = true; });
    return waitUntil([&finished] { return finished; });
}

} // namespace orv::test
