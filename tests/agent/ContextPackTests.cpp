#include "agent/ContextPackBuilder.h"
#include "models/CommandOutput.h"
#include "support/HostileGitRepo.h"
#include "terminal/TerminalBlock.h"

#include "PromptTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::test;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void git(const QString &dir, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(u8("git"), QStringList{u8("-c"), u8("user.name=Ana"), u8("-c"), u8("user.email=ana@exemplo.com")} + args);
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

QStringList titles(const ContextPack &pack)
{
    QStringList out;
    for (const ContextPack::Section &s : pack.sections)
        out.append(s.title);
    return out;
}

TerminalBlock block(const char *command, std::optional<qint32> exit, const char *output = "")
{
    TerminalBlock b;
    b.command = u8(command);
    b.exitCode = exit;
    b.output = u8(output);
    return b;
}

TEST(ContextPack, AnEmptyRequestStillSaysWhereAndThatNoObjectiveWasSet)
{
    const ContextPack pack = ContextPackBuilder::build(u8("/home/ana/app"), {}, {}, {});
    EXPECT_EQ(pack.markdown(), u8("## Objetivo\n\nnão definido\n\n## Onde\n\n`/home/ana/app`"));
    ContextPackOptions blank;
    blank.objective = u8("   ");
    EXPECT_EQ(titles(ContextPackBuilder::build(u8("/x"), blank, {}, {})), QStringList{u8("Onde")});
}

TEST(ContextPack, RulesAndFilesAreReadCutAndRedacted)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u8("AGENTS.md")), "Use pnpm.\nToken: ghp_0123456789abcdefghijABCDEFGHIJ012345\n");
    writeFile(dir.filePath(u8("CONTRIBUTING.md")), QByteArray(7000, 'c'));
    writeFile(dir.filePath(u8("foto.png")), QByteArray("\x89PNG\r\n\x1a\n\xff\xfe", 10));
    writeFile(dir.filePath(u8("grande.ts")), QByteArray(25000, 'g'));
    ContextPackOptions options;
    options.objective = u8("Corrigir o build");
    options.acceptance = u8("pnpm build passa");
    options.includeProjectRules = true;
    options.selectedFiles = {dir.filePath(u8("foto.png")), dir.filePath(u8("grande.ts"))};
    const ContextPack pack = ContextPackBuilder::build(dir.path(), options, {}, {});
    EXPECT_EQ(titles(pack), (QStringList{u8("Objetivo"), u8("Critérios de aceite"), u8("Onde"), u8("Regras do projeto"),
                                         u8("Arquivos")}));
    const QString rules = pack.sections[3].body;
    EXPECT_TRUE(rules.startsWith(u8("### AGENTS.md\n\nUse pnpm.\nToken: ")));
    EXPECT_FALSE(rules.contains(u8("ghp_0123")));
    EXPECT_TRUE(rules.endsWith(u8("### CONTRIBUTING.md\n\n") + QString(6000, u'c')));
    EXPECT_FALSE(pack.redactedSecrets.isEmpty());
    EXPECT_EQ(pack.sections[3].approximateCharacters, rules.size());
    const QString files = pack.sections[4].body;
    EXPECT_TRUE(files.startsWith(u8("### foto.png\n\n_(não foi possível ler como texto)_\n\n### grande.ts\n\n```ts\n")));
    EXPECT_TRUE(files.endsWith(QString(20000, u'g') + u8("\n… (cortado)\n```")));
}

TEST(ContextPack, TheDiffSectionComesFromRealGitOnlyWhenThereIsADiff)
{
    QTemporaryDir dir;
    ContextPackOptions options;
    options.includeGitDiff = true;
    // No repository: git fails and no section is written.
    EXPECT_FALSE(titles(ContextPackBuilder::build(dir.path(), options, {}, {})).contains(u8("Diff atual")));
    git(dir.path(), {u8("init"), u8("-q")});
    writeFile(dir.filePath(u8("a.txt")), "um\n");
    git(dir.path(), {u8("add"), u8("a.txt")});
    git(dir.path(), {u8("commit"), u8("-qm"), u8("inicial")});
    EXPECT_FALSE(titles(ContextPackBuilder::build(dir.path(), options, {}, {})).contains(u8("Diff atual")));
    writeFile(dir.filePath(u8("a.txt")), "dois\n");
    const ContextPack pack = ContextPackBuilder::build(dir.path(), options, {}, {});
    ASSERT_EQ(titles(pack).last(), u8("Diff atual"));
    EXPECT_TRUE(pack.sections.last().body.startsWith(u8("```diff\ndiff --git a/a.txt b/a.txt")));
    EXPECT_TRUE(pack.sections.last().body.contains(u8("+dois")));
    // A cancelled task skips git and finishes the rest.
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_EQ(titles(ContextPackBuilder::build(dir.path(), options, {}, cancelled)),
              (QStringList{u8("Objetivo"), u8("Onde")}));
}

TEST(ContextPack, RecentCommandsShowTheLastTwelveWithTheTailOfFailures)
{
    QList<TerminalBlock> blocks;
    for (int i = 1; i <= 28; ++i)
        blocks.append(block("true", 0));
    blocks.append(block("make", 2, "a\n\nb\nc\nd\ne\nf\ng\n"));
    blocks.append(block("vim", std::nullopt));
    blocks.append(block("false", 1));
    ContextPackOptions options;
    options.includeRecentCommands = true;
    const ContextPack pack = ContextPackBuilder::build(u8("/x"), options, blocks, {});
    const QString body = pack.sections.last().body;
    EXPECT_EQ(body.count(u8("\n- `")) + 1, 12);
    EXPECT_TRUE(body.endsWith(u8("- `make` → exit 2\n  ```\nb\nc\nd\ne\nf\ng\n  ```\n- `vim` → sem veredito\n- `false` → "
                                 "exit 1")));
    options.includeRecentCommands = false;
    EXPECT_EQ(ContextPackBuilder::build(u8("/x"), options, blocks, {}).sections.size(), 2);
}

} // namespace

// The folder is whatever the tab shows; its repository's textconv, filters and
// fsmonitor used to run for the diff section.
TEST(ContextPack, TheDiffOfAHostileRepositoryRunsNothingOfIt)
{
    const orv::test::HostileGitRepo repo;
    ASSERT_TRUE(repo.isValid()) << repo.error().toStdString();
    ContextPackOptions options;
    options.includeGitDiff = true;
    const ContextPack pack = ContextPackBuilder::build(repo.path(), options, {}, {});
    ASSERT_EQ(titles(pack).last(), u8("Diff atual"));
    EXPECT_TRUE(pack.sections.last().body.contains(u8("+two")));
    EXPECT_TRUE(repo.markers().isEmpty()) << repo.markers().join(u8(", ")).toStdString();
}
