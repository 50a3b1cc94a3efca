// The path probe: what it finds on disk, and that its answers come off the calling
// thread, fresh, and on time even when a check hangs.
#include "platform/PathProbe.h"
#include "support/HeldPathExaminer.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using namespace orv;
using orv::test::HeldPathExaminer;
using namespace std::chrono_literals;

namespace {

// A saved "~" path is the home folder, a file exists without being a folder, and only a
// folder holds a ".git" entry.
TEST(PathProbe, FactsFollowTheFileSystemWithTildeAsTheHomeFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("repo/.git")));
    QFile file(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    using Facts = PathProbe::Facts;
    const struct {
        const char *name;
        QString path;
        Facts facts;
    } cases[] = {
        {"missing", dir.filePath(QStringLiteral("gone")), Facts{false, false, false}},
        {"file", file.fileName(), Facts{true, false, false}},
        {"folder", dir.path(), Facts{true, true, false}},
        {"repository", dir.filePath(QStringLiteral("repo")), Facts{true, true, true}},
        {"repository_under_home", QStringLiteral("~/repo"), Facts{true, true, true}},
    };
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", dir.path().toLocal8Bit());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Facts facts = PathProbe::examine(c.path);
        EXPECT_EQ(facts.exists, c.facts.exists);
        EXPECT_EQ(facts.isDirectory, c.facts.isDirectory);
        EXPECT_EQ(facts.hasGitEntry, c.facts.hasGitEntry);
    }
    qputenv("HOME", previousHome);
}

// A request made while an older check of the same path ran used to be answered by
// that older check: a folder removed in between stayed shown as present. A check()
// asked meanwhile is answered by the newer check as well.
TEST(PathProbe, RequestsDuringACheckGetAnAnswerFromAfterIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("gone-soon"));
    ASSERT_TRUE(QDir().mkpath(folder));
    HeldPathExaminer held({folder});
    PathProbe probe(held.examiner());
    probe.request(folder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.waiting() == 1; }, 5000)); // it has looked

    ASSERT_TRUE(QDir(folder).removeRecursively());
    probe.request(folder);
    std::optional<PathProbe::FactsByPath> answer;
    probe.check({folder}, &probe, [&](const PathProbe::FactsByPath &facts) { answer = facts; });
    held.release();

    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    ASSERT_TRUE(answer->contains(folder));
    EXPECT_FALSE(answer->value(folder).exists);
    ASSERT_TRUE(probe.cached(folder));
    EXPECT_FALSE(probe.cached(folder)->exists);
}

TEST(PathProbe, ACheckReturnsAtOnceAndItsAnswerArrivesOnTheCallersThread)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString slow = dir.path();
    QFile file(dir.filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    HeldPathExaminer held({slow});
    PathProbe probe(held.examiner());

    int calls = 0;
    PathProbe::FactsByPath answer;
    Qt::HANDLE answeredOn = nullptr;
    probe.check({slow, file.fileName(), slow}, &probe, [&](const PathProbe::FactsByPath &facts) {
        ++calls;
        answer = facts;
        answeredOn = QThread::currentThreadId();
    });
    // The caller's event loop runs on while the check hangs.
    bool ticked = false;
    QTimer::singleShot(0ms, [&] { ticked = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticked && held.waiting() == 1; }, 5000));
    EXPECT_EQ(calls, 0);

    held.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 5000));
    EXPECT_EQ(answeredOn, QThread::currentThreadId());
    ASSERT_EQ(answer.size(), 2);
    EXPECT_EQ(answer.value(slow), (PathProbe::Facts{true, true, false}));
    EXPECT_EQ(answer.value(file.fileName()), (PathProbe::Facts{true, false, false}));
    // A later check of the same paths answers after every earlier one has.
    bool later = false;
    probe.check({slow, file.fileName()}, &probe, [&](const PathProbe::FactsByPath &) { later = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later; }, 5000));
    EXPECT_EQ(calls, 1);
}

TEST(PathProbe, PatienceAnswersWithWhatArrivedAndAGoneContextHearsNothing)
{
    // Long enough for the local check to arrive on a loaded two-core machine; the hung
    // one never does, so the answer still proves the patience cut it off.
    constexpr auto kPatience = 750ms;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString hung = dir.filePath(QStringLiteral("mount"));
    const QString local = dir.path();
    ASSERT_TRUE(QDir().mkpath(hung));
    HeldPathExaminer held({hung});
    PathProbe probe(held.examiner());

    std::optional<PathProbe::FactsByPath> answer;
    probe.check({hung, local}, kPatience, &probe, [&](const PathProbe::FactsByPath &facts) { answer = facts; });
    bool late = false;
    {
        QObject context;
        probe.check({local}, &context, [&](const PathProbe::FactsByPath &) { late = true; });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(answer->keys(), QStringList{local});
    EXPECT_EQ(held.waiting(), 1);

    const PathProbe::FactsByPath waited = probe.checkAndWait({hung, local}, kPatience);
    EXPECT_EQ(waited.keys(), QStringList{local});
    bool after = false;
    probe.check({local}, &probe, [&](const PathProbe::FactsByPath &) { after = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return after; }, 5000));
    EXPECT_FALSE(late);
}

} // namespace
