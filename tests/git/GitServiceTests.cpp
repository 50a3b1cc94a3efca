/*
 * Runs GitService against real repositories in temporary folders and checks what it reports and
 * what it leaves on disk. The tests go from the process layer (output, errors, time-outs) through
 * staging, refs, branch lists and stashes to the performance report. Most set up the state with
 * the git helper or writeFile, act through the service and then compare the result with the
 * repository. Names that look like options or patterns turn up throughout, because the service
 * must hand them to git as plain names.
 */
#include "git/GitService.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "GitTestRepo.h"
#include "GitPrinters.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace orv::test;

TEST(GitRunnerProcess, OutputErrorsAndTimeOuts)
{
    Repo repo;
    GitService service(repo.path());
    // Success that prints only to standard error gives the empty text.
    EXPECT_EQ(service.run({"-c", "alias.noisy=!echo progress >&2", "noisy"}), QString());
    // Failure with nothing on standard error.
    const auto silent = service.run({"-c", "alias.quiet=!exit 3", "quiet"});
    ASSERT_FALSE(silent);
    // The description is the prefix plus git's error text, which is empty here. The exit code 3
    // does not appear in it.
    EXPECT_EQ(silent.error().description(), QStringLiteral("Git: "));
    // Output far beyond a pipe's buffer on both streams arrives whole.
    const auto big = service.run({"-c", "alias.big=!head -c 300000 /dev/zero | tr '\\0' x; head -c 300000 /dev/zero >&2",
                                  "big"});
    ASSERT_TRUE(big);
    // A pipe holds far less than 300000 bytes. Reading one stream to its end before the other
    // would leave the command blocked on the full one, so both must be drained together.
    EXPECT_EQ(big->size(), 300000);
    // A command past its time-out is killed with whatever it started.
    GitRunOptions options;
    options.timeout = std::chrono::milliseconds(300);
    QElapsedTimer clock;
    clock.start();
    const auto slow = service.run({"-c", "alias.slow=!sleep 30", "slow"}, options);
    // The bound lies well above the time-out of 300 ms and well below the 30 s sleep. It fails if
    // only git is killed and the run then waits for the sleep, which still holds the output pipe.
    EXPECT_LT(clock.elapsed(), 5000);
    ASSERT_FALSE(slow);
    EXPECT_TRUE(slow.error().description().startsWith(QStringLiteral("Git: tempo esgotado")));
    // git never reads the terminal: a command waiting on standard input sees its end.
    EXPECT_TRUE(service.run({"hash-object", "--stdin"}));
}

TEST(GitServiceStaging, HostileNamesAreLiteralPathsNeverOptions)
{
    Repo repo;
    // Each name could be taken for something else: an option, two arguments, two lines of output
    // or a pattern.
    const QStringList names{"-rf", "a b.txt", "line\nbreak.txt", "*.txt", "--cached"};
    for (const QString &name : names)
        writeFile(repo.file(name), "x\n");
    // Matches the pattern "*.txt" but is not in the list, so it gives away a name that was
    // expanded.
    writeFile(repo.file("other.txt"), "x\n");
    GitService service(repo.path());
    ASSERT_TRUE(service.stage(names));
    auto status = service.status();
    ASSERT_TRUE(status);
    QStringList staged;
    for (const GitFileStatus &file : status->first)
        staged << file.path;
    // Both lists are sorted because the order in which git reports the files does not matter here.
    staged.sort();
    QStringList expected = names;
    expected.sort();
    EXPECT_EQ(staged, expected) << "\"*.txt\" stages itself, not other.txt";
    // The status is a pair: first holds the staged files, second the others. Only the decoy may be
    // left in second.
    ASSERT_EQ(status->second.size(), 1) << ::testing::PrintToString(status->second);
    EXPECT_EQ(status->second[0], (GitFileStatus{"other.txt", GitFileStatusKind::untracked, {}}));

    ASSERT_TRUE(service.unstage({"-rf"}));
    // Here "--cached" is a file's name; the staged side is chosen by the flag.
    const auto diff = service.diffForFile(QStringLiteral("--cached"), true);
    ASSERT_TRUE(diff);
    ASSERT_FALSE(diff->hunks.isEmpty());
    EXPECT_EQ(diff->hunks.last().lines.last().content, QStringLiteral("+x"));
}

TEST(GitServiceRefs, CheckoutNeverRestoresAFileAndNamesAreNoOptions)
{
    Repo repo;
    writeFile(repo.file("readme.txt"), "edited\n");
    GitService service(repo.path());
    // "readme.txt" is no branch: the checkout fails instead of throwing the edit away.
    EXPECT_FALSE(service.checkout(QStringLiteral("readme.txt")));
    QFile file(repo.file("readme.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("edited\n"));
    EXPECT_FALSE(service.checkout(QStringLiteral("--orphan=x")));
    EXPECT_FALSE(service.createBranch(QStringLiteral("-D"), true));
    EXPECT_FALSE(service.deleteBranch(QStringLiteral("--all"), true));
    EXPECT_FALSE(service.resetHard(QStringLiteral("--merge")));
    // Nothing was created or deleted, and the star shows that HEAD is still on main after the
    // refused calls.
    EXPECT_EQ(git(repo.path(), {"branch", "--list"}), QStringLiteral("* main"));
}

TEST(GitServiceReads, BranchesUpstreamAndMergedList)
{
    Repo repo;
    repo.addOrigin();
    // Release and done both point at main's commit and so count as merged. Only done may be
    // listed: Release is protected although written with a capital, main is the target and work is
    // the current branch.
    git(repo.path(), {"branch", "Release"});
    git(repo.path(), {"branch", "done"});
    git(repo.path(), {"checkout", "-q", "-b", "work"});
    repo.commitFile("w.txt", "w\n", "work");
    GitService service(repo.path());
    EXPECT_EQ(service.mergedBranches(QStringLiteral("main")), (QStringList{"done"}))
        << "target, current and protected names are left out whatever their case";
    git(repo.path(), {"checkout", "-q", "main"});
    repo.commitFile("m.txt", "m\n", "ahead");
    // Ahead comes first, behind second: main has one commit that its upstream lacks, and lacks
    // none itself.
    EXPECT_EQ(service.aheadBehind(), (std::pair<qint64, qint64>{1, 0}));
    EXPECT_FALSE(service.aheadBehind(QStringLiteral("work"))) << "no upstream";
    const auto branches = service.branches();
    ASSERT_TRUE(branches);
    QStringList current;
    for (const GitBranch &b : *branches) {
        if (b.isCurrent)
            current << b.name;
    }
    EXPECT_EQ(current, QStringList{"main"});
    const auto ages = service.branchesByAge();
    ASSERT_TRUE(ages);
    // main, Release, done and work; the remote's copy of main is not counted.
    EXPECT_EQ(ages->size(), 4);
    for (const GitBranchAge &age : *ages)
        EXPECT_TRUE(age.lastCommitDate.isValid()) << age.name.toStdString();
    EXPECT_FALSE(GitService(repo.dir.path()).isGitRepository());
}

TEST(GitServiceChanges, RootCommitHasADetailAndStashesGoByCommit)
{
    Repo repo;
    GitService service(repo.path());
    const QString root = git(repo.path(), {"rev-parse", "HEAD"});
    const auto detail = service.commitDetail(root);
    ASSERT_TRUE(detail) << detail.error().description().toStdString();
    // A root commit has no parent to compare with, so its whole content counts as added: one line
    // in one file.
    EXPECT_EQ(detail->additions, 1);
    EXPECT_TRUE(detail->parentHashes.isEmpty());
    EXPECT_EQ(detail->branches, QStringList{"main"});
    EXPECT_EQ(detail->changedFiles, (QList<GitFileStatus>{{"readme.txt", GitFileStatusKind::added, {}}}));

    // A stash that saves nothing is a failure, not "Stash salvo".
    EXPECT_FALSE(service.stashSave(std::nullopt));
    // The file is untracked, so the stash has to take in untracked files for the checks below to
    // find it.
    writeFile(repo.file("new.txt"), "untracked\n");
    ASSERT_TRUE(service.stashSave(QStringLiteral("first")));
    const auto first = service.stashes();
    ASSERT_TRUE(first && first->size() == 1);
    const GitStashDetails details = service.stashShow(0, first->at(0).commitHash);
    EXPECT_EQ(details.files, (QList<GitFileStatus>{{"new.txt", GitFileStatusKind::added, {}}}));
    EXPECT_TRUE(details.rawDiff.contains(QStringLiteral("+untracked"))) << details.rawDiff.toStdString();
    // Another stash moves the first to index 1; popping it by its commit still hits it.
    writeFile(repo.file("readme.txt"), "changed\n");
    ASSERT_TRUE(service.stashSave(QStringLiteral("second")));
    // Index 0 is now the second stash, but the commit given is the first one's. The commit wins
    // over the index, and "second" is what must be left.
    const auto popped = service.stashPop(0, first->at(0).commitHash);
    ASSERT_TRUE(popped) << popped.error().description().toStdString();
    const auto left = service.stashes();
    ASSERT_TRUE(left && left->size() == 1);
    EXPECT_EQ(left->at(0).message, QStringLiteral("On main: second"));
    EXPECT_FALSE(service.stashDrop(5));
    // An index that does not exist gives empty details here, while dropping one is reported as a
    // failure.
    EXPECT_EQ(service.stashShow(7).files, QList<GitFileStatus>());
}

TEST(GitServiceDiagnosis, FailedProbesAreNeverAllGreen)
{
    // An empty folder that is no repository, so the git probes fail.
    QTemporaryDir plain;
    const GitPerfReport report = GitService(plain.path()).runPerformance();
    QStringList labels;
    for (const GitPerfSample &sample : report.samples)
        labels << sample.label;
    EXPECT_EQ(labels, (QStringList{"git status", "git log -200", "git for-each-ref", ".git size", "ls-files (tracked)"}));
    // A failed probe counts as slow. If it were left out or rated by its short run time, the
    // report could look healthy.
    EXPECT_EQ(report.overallRating, GitPerfSample::Rating::slow);
    EXPECT_FALSE(report.suggestions.contains(QStringLiteral("Tudo verde. Nenhuma ação necessária.")));

    Repo repo;
    const GitPerfReport healthy = GitService(repo.path()).runPerformance();
    // Two samples more than in the folder without a repository; the last one counts the stashes,
    // of which there are none.
    EXPECT_EQ(healthy.samples.size(), 7);
    EXPECT_EQ(healthy.suggestions, QStringList{"Tudo verde. Nenhuma ação necessária."});
    EXPECT_EQ(healthy.samples.last().detail, QStringLiteral("0 salvos"));
}
