/*
 * Pins down the Markdown that SessionLogger writes for a run, down to the blank lines.
 * startSession returns a handle for one run, whose log calls append to that run's log, while
 * logTerminalCommand on the logger itself goes to the latest run. Text is checked in two ways:
 * currentLogText gives the latest run's log while the logger lives, and filesAfterDrain ends the
 * logger so that queued writes are on disk before the files are read. A fixed clock makes file
 * names and times predictable.
 */
#include "utils/SessionLogger.h"

#include "models/AgentPlan.h"
#include "models/CommandOutput.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;

namespace {

// The milliseconds appear in Time lines as 14:03:27.045 but not in the file name or the Date line,
// which stop at 14-03-27. Runs started with this clock therefore compete for the same name.
const QDateTime kNow(QDate(2024, 5, 1), QTime(14, 3, 27, 45));

class RunLogs : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString logDir() const { return tmp.filePath(QStringLiteral("logs")); }
    // Declared after tmp because the log path comes from it, and destroyed before it, so pending
    // writes end while the folder still exists.
    std::unique_ptr<SessionLogger> logger = std::make_unique<SessionLogger>(logDir(), [] { return kNow; });

    // Waits for every queued write by ending the logger.
    QStringList filesAfterDrain()
    {
        // The logger is null from here on, so a test must take currentLogText before calling this.
        logger.reset();
        return QDir(logDir()).entryList(QDir::Files, QDir::Name);
    }
    QString text(const QString &name) const
    {
        return QString::fromUtf8(readWholeFile(logDir() + u'/' + name).value_or(QByteArray()));
    }
};

AgentCommand command(const char *line, const char *reason, const char *risk)
{
    return AgentCommand{QString::fromUtf8(line), QString::fromUtf8(reason), QString::fromUtf8(risk)};
}

TEST_F(RunLogs, AWholeRunReadsExactlyAsWritten)
{
    AgentPlan plan;
    plan.title = QStringLiteral("Limpar cache");
    plan.explanation = QStringLiteral("Remove arquivos temporários");
    plan.commands = {command("rm -rf /tmp/x", "limpar", "medium"), command("ls", "conferir", "readOnly")};
    plan.finalNote = QStringLiteral("Pronto");
    // Covers both shapes of an action: one with parameters and a reason, one with neither. QMap
    // orders by key, so content is logged before path although path is inserted first; the quotes
    // and the newline in the values come out escaped.
    plan.fileActions = QList<FileAction>{
        FileAction{QStringLiteral("write"),
                   QMap<QString, QString>{{QStringLiteral("path"), QStringLiteral("/tmp/a \"b\"")},
                                          {QStringLiteral("content"), QStringLiteral("x\ny")}},
                   QStringLiteral("criar")},
        FileAction{QStringLiteral("delete"), std::nullopt, std::nullopt}};
    plan.gitActions = QList<GitAction>{GitAction{QStringLiteral("commit"), std::nullopt, std::nullopt}};
    plan.mcpToolCalls = QList<MCPToolCall>{MCPToolCall{QStringLiteral("github"), QStringLiteral("create_issue"), {}, {}}};
    plan.orvToolCalls = QList<OrvPlanToolCall>{OrvPlanToolCall{QStringLiteral("open_url"), {}}};

    AgentPlan done;
    done.title = QStringLiteral("Verificar");
    done.explanation = QStringLiteral("ok");
    done.finalNote = QStringLiteral("Nada mais");
    // Differs from done only by its command: with one, a follow-up lists it; with none, it reports
    // the objective as met.
    AgentPlan more = done;
    more.commands = {command("make test", "rodar testes", "low")};

    CommandOutput failed;
    // Nine characters with the newline, which the log keeps; that is why a blank line stands
    // before the closing fence.
    failed.stdoutText = QStringLiteral("removido\n");
    failed.stderrText = QStringLiteral("aviso");
    failed.exitCode = 2;

    EXPECT_FALSE(logger->currentLogText());
    auto run = logger->startSession(QStringLiteral("limpe o cache"), QStringLiteral("Ollama"), QStringLiteral("llama3"));
    // Without decided risks, the plan's own words are used: medium and readOnly give a Max Risk of
    // Medium.
    run->logPlan(plan);
    // Steps are counted from zero in calls and from one in the log: index 0 is written as Step 1.
    run->logStepStart(0, QStringLiteral("rm -rf /tmp/x"), RiskLevel::medium);
    run->logStepResult(0, QStringLiteral("rm -rf /tmp/x"), failed, RiskLevel::medium);
    // With no reason given, the log falls back to "Safety policy".
    run->logBlocked(QStringLiteral("sudo rm -rf /"));
    run->logBlocked(QStringLiteral("curl x | sh"), QStringLiteral("pipe para shell"));
    run->logFollowUp(more);
    run->logFollowUp(done);
    // Sent through the logger between two calls on the run, to check that both routes keep one
    // common order in the log.
    logger->logTerminalCommand(QStringLiteral("git status"));
    run->logError(QStringLiteral("tempo esgotado"));
    run->logCompletion(QStringLiteral("Cache limpo."));

    // Compared as a whole, so spaces and blank lines count, including the double blank line after
    // the met status and the trailing space where a reason is absent. An editor that strips
    // trailing spaces would break this test.
    const QString expected = QStringLiteral(R"log(# OrvOperator Session Log
**Date:** 2024-05-01_14-03-27
**Provider:** Ollama
**Model:** llama3
**User Request:** limpe o cache

---

## Plan: Limpar cache
**Explanation:** Remove arquivos temporários
**Max Risk:** Medium
**Commands:** 2

**File actions:**
- `write` ["content": "x\ny", "path": "/tmp/a \"b\""] — criar
- `delete`  — 

**Git actions:**
- `commit` — 

**MCP:**
- `github.create_issue`

**Tools nativas:**
- `open_url`

| # | Command | Risk | Reason |
|---|---------|------|--------|
| 1 | `rm -rf /tmp/x` | medium | limpar |
| 2 | `ls` | readOnly | conferir |

**Final Note:** Pronto

---

### Step 1 — `rm -rf /tmp/x`
**Time:** 14:03:27.045
**Risk:** Medium
**Result:** FAILED (exit 2)
**Time:** 14:03:27.045

<details>
<summary>stdout (9 chars)</summary>

```
removido

```
</details>

<details>
<summary>stderr</summary>

```
aviso
```
</details>

---

### BLOCKED — `sudo rm -rf /`
**Time:** 14:03:27.045
**Reason:** Safety policy

---

### BLOCKED — `curl x | sh`
**Time:** 14:03:27.045
**Reason:** pipe para shell

---

## Follow-up Plan: Verificar
**Explanation:** ok
**Commands:** 1
- [1] `make test` (low) — rodar testes

**Final Note:** Nada mais

---

## Follow-up Plan: Verificar
**Explanation:** ok
**Commands:** 0
**Status:** Objective met — no more commands needed.


**Final Note:** Nada mais

---

> **[14:03:27.045] Terminal:** `git status`

## ERROR
**Time:** 14:03:27.045
**Error:** tempo esgotado

---

## Session Complete
**Time:** 14:03:27.045

### Summary
Cache limpo.

---
*End of session log*
)log");
    EXPECT_EQ(logger->currentLogText(), expected);
}

TEST_F(RunLogs, PlanWithoutActionListsWritesNoActionBlocks)
{
    AgentPlan plan;
    plan.title = QStringLiteral("Nada");
    plan.fileActions = QList<FileAction>{}; // empty and absent lists read alike
    auto run = logger->startSession(QStringLiteral("r"), QStringLiteral("p"), QStringLiteral("m"));
    run->logPlan(plan);
    const QString log = logger->currentLogText().value_or(QString());
    // The table header is written even with no commands, and the empty note keeps its label.
    // Matching this whole ending shows that no action heading comes between the command count and
    // the table.
    EXPECT_TRUE(log.endsWith(QStringLiteral("**Commands:** 0\n\n| # | Command | Risk | Reason |\n|---|---------|------|--------|"
                                            "\n\n\n**Final Note:** \n\n---\n")))
        << log.toStdString();
}

TEST_F(RunLogs, ThePlanShowsTheDecidedRisksNotTheModelsWords)
{
    AgentPlan plan;
    plan.title = QStringLiteral("Somente leitura");
    plan.commands = {{QStringLiteral("echo x >> ~/.bashrc"), QStringLiteral("ver"), QStringLiteral("readOnly")}};
    auto run = logger->startSession(QStringLiteral("r"), QStringLiteral("p"), QStringLiteral("m"));
    // The model calls the command readOnly, but the risk passed here wins in both the maximum and
    // the table row.
    run->logPlan(plan, {RiskLevel::high});
    const QString log = logger->currentLogText().value_or(QString());
    EXPECT_TRUE(log.contains(QStringLiteral("**Max Risk:** High\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("| 1 | `echo x >> ~/.bashrc` | high | ver |"))) << log.toStdString();
}

// The expected text holds only what logStepResult adds, without the session header; name becomes
// the test's suffix.
struct StepCase {
    const char *name;
    CommandOutput output;
    QString expected;
};

class StepResults : public RunLogs, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepResults, ShowTheOutcomeAndCutTheStreams)
{
    auto run = logger->startSession(QStringLiteral("r"), QStringLiteral("p"), QStringLiteral("m"));
    // Taken before the call so that its length can cut the header off the later text.
    const QString header = logger->currentLogText().value_or(QString());
    // The step index, command and risk do not show up in the expected text; the heading comes from
    // logStepStart, which is not called here.
    run->logStepResult(3, QStringLiteral("ignored"), GetParam().output, RiskLevel::high);
    EXPECT_EQ(logger->currentLogText().value_or(QString()).mid(header.size()), GetParam().expected);
}

CommandOutput output(QString out, QString err, int exitCode, bool timedOut)
{
    CommandOutput o;
    o.stdoutText = std::move(out);
    o.stderrText = std::move(err);
    o.exitCode = exitCode;
    o.timedOut = timedOut;
    return o;
}

// 4999 letters, one accented letter written as two code units, then three more: 5003
// user-perceived characters, and the cut at 5000 keeps the accent with its letter.
const QString kLongStdout = QString(4999, u'a') + u"e\u0301" + u"xyz";
// The error stream has a shorter limit: 2000 of these 2500 letters remain.
const QString kLongStderr = QString(2500, u'b');

// A timeout counts as failure even with exit code 0. Empty stdout still gets its block, with 0
// chars, while empty stderr gets none. In the long case the summary gives the full count, 5003,
// though 5000 characters are kept: 4999 letters and the accented one, with xyz dropped.
INSTANTIATE_TEST_SUITE_P(
    SessionLogger, StepResults,
    ::testing::Values(
        StepCase{"timed_out_with_exit_zero_and_empty_output", output({}, {}, 0, true),
                 QStringLiteral("**Result:** FAILED (exit 0)\n**Time:** 14:03:27.045\n\n<details>\n<summary>stdout (0 "
                                "chars)</summary>\n\n```\n\n```\n</details>\n\n\n\n---\n")},
        StepCase{"long_streams_are_cut", output(kLongStdout, kLongStderr, 0, false),
                 u"**Result:** SUCCESS\n**Time:** 14:03:27.045\n\n<details>\n<summary>stdout (5003 "
                 u"chars)</summary>\n\n```\n" +
                     QString(4999, u'a') + u"e\u0301" + u"\n```\n</details>\n\n<details>\n<summary>stderr</summary>\n\n```\n" +
                     QString(2000, u'b') + u"\n```\n</details>\n\n---\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RunLogs, CommandsBeforeAnyRunAreDropped)
{
    logger->logTerminalCommand(QStringLiteral("ls"));
    EXPECT_FALSE(logger->currentLogText());
    EXPECT_TRUE(filesAfterDrain().isEmpty());
}

// Both runs used to share one file name when started in the same second.
TEST_F(RunLogs, RunsStartedInTheSameSecondGetTheirOwnFiles)
{
    logger->startSession(QStringLiteral("primeiro"), QStringLiteral("p"), QStringLiteral("m"));
    logger->startSession(QStringLiteral("segundo"), QStringLiteral("p"), QStringLiteral("m"));
    logger->startSession(QStringLiteral("terceiro"), QStringLiteral("p"), QStringLiteral("m"));
    const QStringList files = filesAfterDrain();
    // Sorted by name, the first run comes last, because '-' sorts before '.': the -2 and -3 names
    // precede the plain one. So files[2] is the first run, files[0] the second and files[1] the
    // third.
    ASSERT_EQ(files, (QStringList{QStringLiteral("session_2024-05-01_14-03-27-2.md"),
                                  QStringLiteral("session_2024-05-01_14-03-27-3.md"),
                                  QStringLiteral("session_2024-05-01_14-03-27.md")}));
    EXPECT_TRUE(text(files[2]).contains(u"**Date:** 2024-05-01_14-03-27\n"));
    EXPECT_TRUE(text(files[2]).contains(u"**User Request:** primeiro\n"));
    EXPECT_TRUE(text(files[0]).contains(u"**User Request:** segundo\n"));
    EXPECT_TRUE(text(files[1]).contains(u"**User Request:** terceiro\n"));
}

TEST_F(RunLogs, OverlappingRunsKeepToTheirOwnFilesAndTypedCommandsGoToTheLatest)
{
    auto first = logger->startSession(QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("m"));
    auto second = logger->startSession(QStringLiteral("b"), QStringLiteral("p"), QStringLiteral("m"));
    // Interleaves the two runs and the typed commands, so that a write sent to the wrong log or
    // out of order shows up in the comparison.
    for (int i = 0; i < 50; ++i) {
        first->logError(u"a" + QString::number(i));
        second->logError(u"b" + QString::number(i));
        logger->logTerminalCommand(u"cmd" + QString::number(i));
    }
    // Read while the logger is alive; the live text and the drained file must agree.
    const QString current = logger->currentLogText().value_or(QString());
    const QStringList files = filesAfterDrain();
    ASSERT_EQ(files.size(), 2);
    const QString firstText = text(QStringLiteral("session_2024-05-01_14-03-27.md"));
    EXPECT_EQ(current, text(QStringLiteral("session_2024-05-01_14-03-27-2.md")));

    QString expectedFirst = QStringLiteral(
        "# OrvOperator Session Log\n**Date:** 2024-05-01_14-03-27\n**Provider:** p\n**Model:** m\n**User Request:** a\n\n---\n");
    QString expectedSecond = expectedFirst;
    expectedSecond.replace(QStringLiteral("**User Request:** a"), QStringLiteral("**User Request:** b"));
    for (int i = 0; i < 50; ++i) {
        expectedFirst += u"\n## ERROR\n**Time:** 14:03:27.045\n**Error:** a" + QString::number(i) + u"\n\n---\n";
        // Typed commands are expected here only, since the second run is the latest; each follows
        // the error logged in the same round.
        expectedSecond += u"\n## ERROR\n**Time:** 14:03:27.045\n**Error:** b" + QString::number(i) + u"\n\n---\n" +
                          u"\n> **[14:03:27.045] Terminal:** `cmd" + QString::number(i) + u"`\n";
    }
    EXPECT_EQ(firstText, expectedFirst);
    EXPECT_EQ(current, expectedSecond);
}

} // namespace

// Requests and typed lines carry whatever the user typed; the file must not keep a key.
TEST_F(RunLogs, CredentialsNeverReachTheFile)
{
    const QString key = QStringLiteral("sk-abcdefghijklmnopqrstuvwx");
    // The same key enters by a different way each time: the request, a command line, command
    // output and an error message.
    auto run = logger->startSession(u"use a chave " + key, QStringLiteral("p"), QStringLiteral("m"));
    logger->logTerminalCommand(QStringLiteral("export GITHUB_TOKEN=ghp_0123456789abcdefghijklmn"));
    // The password is joined to -p, so only the part after the flag may go; the user name and the
    // database must stay readable.
    logger->logTerminalCommand(QStringLiteral("mysql -u root -pxyz12 loja"));
    run->logStepStart(0, u"curl -H 'Authorization: Bearer " + key + u"' x", RiskLevel::readOnly);
    CommandOutput output;
    output.stdoutText = u"OPENAI_API_KEY=" + key;
    run->logStepResult(0, QString(), output, RiskLevel::readOnly);
    run->logError(u"falhou com " + key);
    run.reset();

    const QStringList files = filesAfterDrain();
    ASSERT_EQ(files.size(), 1);
    const QString written = text(files[0]);
    EXPECT_FALSE(written.contains(key)) << written.toStdString();
    EXPECT_FALSE(written.contains(u"ghp_0123456789")) << written.toStdString();
    // Only the secret is replaced; the words around it stay, so the log still tells what was
    // asked.
    EXPECT_TRUE(written.contains(u"**User Request:** use a chave [oculto]\n"));
    EXPECT_TRUE(written.contains(u"Terminal:** `export GITHUB_TOKEN=[oculto]"));
    EXPECT_TRUE(written.contains(u"`mysql -u root -p[oculto] loja`")) << written.toStdString();
    // Only their owner reads the run logs.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The mask tests the six forbidden bits at once: a file mode of 0600 gives zero, while 0640
    // leaves ReadGroup and fails.
    EXPECT_FALSE(QFile::permissions(logDir() + u'/' + files[0]) & others);
    EXPECT_FALSE(QFile::permissions(logDir()) & others);
}
