/*
 * Drives the tool executor against real files, processes and git repositories, and pins the text
 * that goes back to the model. A test fills a temporary tree, adjusts env if it needs to, builds
 * an executor with make() and sends it calls made of a tool name and text arguments. The execution
 * mode decides what may run: planning allows reads and scratch writes, while approved mode also
 * runs commands and writes inside the working folder. A write leaves an undo operation under its
 * call's id, which the fixture's rollback store can carry out.
 */
#include "editor/EditorBuffer.h"
#include "editor/EditorBufferFactory.h"
#include "tools/EditorAIBridge.h"
#include "tools/OrvToolExecutor.h"
#include "tools/OrvToolRegistry.h"
#include "support/HostileGitRepo.h"
#include "tools/ToolsTestSupport.h"
#include "utils/RollbackStore.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUndoStack>

#include <atomic>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace orv::test {
namespace {

// In planning mode this is the whole answer to a refused call, so the tests compare it word for
// word.
const QString kRefusal = s("Ferramenta bloqueada no PRE: somente leitura é permitida antes da aprovação "
                           "(write_file só no diretório scratch).");

// The fixture owns the rollback store, and env holds a plain pointer to it. Executors are locals
// of the test bodies, so they are gone before the store is.
class ToolExecutor : public ToolsTree {
protected:
    std::unique_ptr<RollbackStore> rollback;
    OrvToolEnvironment env;

    void SetUp() override
    {
        ToolsTree::SetUp();
        rollback = std::make_unique<RollbackStore>(path(s("rollback")));
        env.scratchDirectory = path(s("scratch"));
        env.rollbackStore = rollback.get();
        folder(s("work"));
    }
    // An executor whose calls run on a worker thread, as in a run.
    struct Executor {
        std::unique_ptr<OrvToolExecutor> exec;
        // The result is returned by value once the worker is done, so capturing the call by
        // reference is sound.
        OrvToolResult execute(const OrvToolCall &call)
        {
            return offGuiThread<OrvToolResult>([&] { return exec->execute(call); });
        }
        QString shell(const QString &command)
        {
            return offGuiThread<QString>([&] { return exec->shell(command); });
        }
        // Path resolution and the undo list are read directly on the calling thread, without the
        // hop to a worker.
        QString resolvePath(const QString &p) const { return exec->resolvePath(p); }
        QMap<QString, RollbackOperation> rollbackOperations() const { return exec->rollbackOperations(); }
    };
    // An empty wd means the work folder. env is handed over here, so a test that changes it does
    // so before calling make().
    Executor make(OrvToolExecutionMode mode, const QString &wd = {})
    {
        return Executor{std::make_unique<OrvToolExecutor>(wd.isEmpty() ? path(s("work")) : wd, mode, env)};
    }
    Executor approved() { return make(OrvToolExecutionMode::runtimeApproved); }
    Executor planning() { return make(OrvToolExecutionMode::readOnlyPlanning); }
};

TEST_F(ToolExecutor, PlanningRefusesEveryChangingToolButScratchWrites)
{
    // The working folder is the scratch folder itself, so the relative path further down lands
    // inside it.
    auto exec = make(OrvToolExecutionMode::readOnlyPlanning, path(s("scratch")));
    const OrvToolResult command = exec.execute(toolCall("execute_command", {{s("command"), s("true")}}));
    EXPECT_EQ(command, (OrvToolResult{s("call-1"), s("execute_command"), kRefusal, true}));
    // Tool names are case-sensitive, and planning mode refuses a name it does not know. Approved
    // mode answers the same name with a text saying it is unknown.
    EXPECT_EQ(exec.execute(toolCall("Read_File")).content, kRefusal);

    // Relative to a working folder inside the scratch folder: allowed.
    const OrvToolResult inScratch =
        exec.execute(toolCall("write_file", {{s("path"), s("notes/a.txt")}, {s("content"), s("oi")}}));
    EXPECT_FALSE(inScratch.isError) << inScratch.content.toStdString();
    EXPECT_EQ(read(s("scratch/notes/a.txt")), "oi");

    // With the work folder as base, the same kind of relative path falls outside scratch. A call
    // without a path is refused too.
    auto outside = planning();
    EXPECT_EQ(outside.execute(toolCall("write_file", {{s("path"), s("a.txt")}, {s("content"), s("x")}})).content,
              kRefusal);
    EXPECT_EQ(outside.execute(toolCall("write_file", {{s("content"), s("x")}})).content, kRefusal);
    // The path starts in scratch but leaves it through "..", so it has to be judged by where it
    // ends.
    EXPECT_EQ(outside.execute(toolCall("write_file", {{s("path"), path(s("scratch/../work/b.txt"))}})).content,
              kRefusal);
    // The refusals must come before any file is created, which the answer alone would not show.
    EXPECT_FALSE(exists(s("work/a.txt")));
    EXPECT_FALSE(exists(s("work/b.txt")));
}

TEST_F(ToolExecutor, ApprovedRunsAnyNameAndAnswersUnknownOnesPlainly)
{
    auto exec = approved();
    const OrvToolResult ran = exec.execute(toolCall("execute_command", {{s("command"), s("echo hi")}}));
    // The first line break is echo's own; the second separates the output from the exit code.
    EXPECT_EQ(ran.content, s("hi\n\n[exit_code: 0]"));
    EXPECT_FALSE(ran.isError);
    const OrvToolResult unknown = exec.execute(toolCall("Read_File"));
    EXPECT_EQ(unknown.content, s("Ferramenta 'Read_File' não reconhecida"));
    EXPECT_FALSE(unknown.isError);
}

TEST_F(ToolExecutor, LongResultsKeepTheirEndsAroundACountedMark)
{
    auto exec = approved();
    const QString prefix = s("__OPEN_URL__:");
    // The prefix has 13 characters, so the answer is 13 + 1987 + 1 + 2000 = 4001 long, one over
    // the limit. The cut keeps 2000 characters at each end and drops just the M; the mark states
    // the full length, not the number dropped.
    const QString url4001 = QString(2000 - prefix.size(), u'a') + s("M") + QString(2000, u'z');
    const QString cut = exec.execute(toolCall("open_url", {{s("url"), url4001}})).content;
    EXPECT_EQ(cut, prefix + QString(2000 - prefix.size(), u'a') + s("\n...[truncado 4001 chars]...\n")
                       + QString(2000, u'z'));
    // 13 + 3987 makes exactly 4000 characters, which still pass uncut.
    const QString whole = QString(4000 - prefix.size(), u'b');
    EXPECT_EQ(exec.execute(toolCall("open_url", {{s("url"), whole}})).content, prefix + whole);
    EXPECT_EQ(exec.execute(toolCall("open_url")).content, s("__OPEN_URL__:"));
}

TEST_F(ToolExecutor, ResolvesPathsAgainstTheWorkingFolder)
{
    auto exec = approved();
    EXPECT_EQ(exec.resolvePath(s("~/docs")), QDir::homePath() + s("/docs"));
    EXPECT_EQ(exec.resolvePath(s("a/b.txt")), path(s("work/a/b.txt")));
    EXPECT_EQ(exec.resolvePath(s("/etc/hosts")), s("/etc/hosts"));
    // An empty path means the working folder itself.
    EXPECT_EQ(exec.resolvePath(QString()), path(s("work")));
}

// header is what follows the file's path in the first line of the answer.
struct MaxLinesCase {
    std::string_view name;
    QString value;
    QString header;
};

// ToolExecutor already derives from the GoogleTest base class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in that base a second time.
class ReadFileMaxLines : public ToolExecutor, public ::testing::WithParamInterface<MaxLinesCase> {};

TEST_P(ReadFileMaxLines, ReadsTheWholeNumberOrTheDefault)
{
    QByteArray text;
    // The last line gets no line break, because one there would count as a further, empty line and
    // make 151.
    for (int i = 1; i <= 150; ++i)
        text += "line " + QByteArray::number(i) + (i < 150 ? "\n" : "");
    put(s("work/big.txt"), text);
    auto exec = approved();
    const QString out = exec.execute(toolCall("read_file", {{s("path"), s("big.txt")}, {s("max_lines"), GetParam().value}}))
                            .content;
    EXPECT_EQ(out.section(u'\n', 0, 0), u'[' + path(s("work/big.txt")) + GetParam().header);
}

// The text must be a whole number as it stands: "7px" is not read as 7, and it falls back to 100
// just as a value beyond 64 bits does. -5 becomes 0. With 500 the 150 lines all fit, so the header
// drops its remark about showing the first ones.
INSTANTIATE_TEST_SUITE_P(
    Executor, ReadFileMaxLines,
    ::testing::Values(MaxLinesCase{"empty_text", s(""), s(" - 150 linhas - mostrando primeiras 100]")},
                      MaxLinesCase{"a_letter", s("a"), s(" - 150 linhas - mostrando primeiras 100]")},
                      MaxLinesCase{"digits_then_letters", s("7px"), s(" - 150 linhas - mostrando primeiras 100]")},
                      MaxLinesCase{"beyond_64_bits", s("99999999999999999999"),
                                   s(" - 150 linhas - mostrando primeiras 100]")},
                      MaxLinesCase{"plus_sign", s("+7"), s(" - 150 linhas - mostrando primeiras 7]")},
                      MaxLinesCase{"negative_shows_nothing", s("-5"), s(" - 150 linhas - mostrando primeiras 0]")},
                      MaxLinesCase{"more_than_the_file", s("500"), s(" - 150 linhas]")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ToolExecutor, ReadFileCountsPiecesAndReportsWhatItCannotShow)
{
    // The text is split at line breaks, so 100 lines that each end in one give 101 pieces, the
    // last of them empty. That is one more than the default of 100, hence the remark in the
    // header.
    QByteArray hundred;
    for (int i = 0; i < 100; ++i)
        hundred += "x\n";
    put(s("work/hundred.txt"), hundred);
    put(s("work/empty.txt"), "");
    // The length is passed because the literal contains a zero byte, where a constructor without a
    // length would stop.
    put(s("work/bin.dat"), QByteArray("\xff\xfe\x00\x01", 4));
    auto exec = approved();
    // Without max the argument is left out of the call altogether, which selects the default; "0"
    // is a real value and shows no lines.
    auto readOut = [&](const char *file, const char *max = nullptr) {
        QMap<QString, QString> args{{s("path"), s(file)}};
        if (max)
            args.insert(s("max_lines"), s(max));
        return exec.execute(toolCall("read_file", args));
    };
    EXPECT_TRUE(readOut("hundred.txt").content.startsWith(u'[' + path(s("work/hundred.txt"))
                                                          + s(" - 101 linhas - mostrando primeiras 100]\n\nx\n")));
    EXPECT_EQ(readOut("hundred.txt", "0").content,
              u'[' + path(s("work/hundred.txt")) + s(" - 101 linhas - mostrando primeiras 0]\n\n"));
    // An empty file still counts as one line, since splitting empty text gives one empty piece.
    EXPECT_EQ(readOut("empty.txt").content, u'[' + path(s("work/empty.txt")) + s(" - 1 linhas]\n\n"));
    EXPECT_EQ(readOut("bin.dat").content,
              s("[Arquivo binário ou encoding não suportado: ") + path(s("work/bin.dat")) + u']');
    const OrvToolResult missing = readOut("nope.txt");
    EXPECT_EQ(missing.content, s("Erro: Arquivo não encontrado: ") + path(s("work/nope.txt")));
    EXPECT_TRUE(missing.isError);
}

TEST_F(ToolExecutor, ReadFileShowsOnlyTheStartOfALargeFile)
{
    QByteArray big;
    // Each line takes 17 bytes, so the loop ends after 64,706 lines, at 1,100,002 bytes.
    while (big.size() <= 1'100'000)
        big += "0123456789abcdef\n";
    put(s("work/huge.log"), big);
    auto exec = approved();
    const QString out = exec.execute(toolCall("read_file", {{s("path"), s("huge.log")}, {s("max_lines"), s("3")}})).content;
    const QStringList lines = out.split(u'\n');
    // Only the end of the header is compared; the line count in front of it is left open.
    EXPECT_TRUE(lines.first().endsWith(s(" - mostrando primeiras 3 linhas]"))) << out.toStdString();
    // Two entries are skipped, the header and the blank line after it. Exactly three lines must
    // remain, so nothing may follow them.
    EXPECT_EQ(lines.mid(2), (QStringList{s("0123456789abcdef"), s("0123456789abcdef"), s("0123456789abcdef")}));
}

// A JSON true used to reach the tool as "1", which is no "true": the append overwrote.
TEST_F(ToolExecutor, WriteFileAppendsWhenTheModelSendsJsonTrue)
{
    put(s("work/log.txt"), "first\n");
    // The call goes through fromOpenAI() because turning the JSON true into text is the step under
    // test. The arguments are themselves a JSON string, and the \n in the raw literal becomes a
    // line break when that string is parsed.
    const QJsonObject element{
        {s("id"), s("w1")},
        {s("function"), QJsonObject{{s("name"), s("write_file")},
                                    {s("arguments"), s(R"({"path":"log.txt","content":"second\n","append":true})")}}}};
    const auto call = OrvToolCall::fromOpenAI(element);
    ASSERT_TRUE(call);
    auto exec = approved();
    const OrvToolResult result = exec.execute(*call);
    // The 7 counts the characters of the added text, "second" and its line break, not of the whole
    // file.
    EXPECT_EQ(result.content, s("Arquivo atualizado com sucesso: ") + path(s("work/log.txt"))
                                  + s(" (7 caracteres; rollback disponível)"));
    EXPECT_EQ(read(s("work/log.txt")), "first\nsecond\n");

    // The backup holds what the file was before; undo puts it back.
    const auto undo = exec.rollbackOperations().value(s("w1"));
    // Undo operations are looked up by the call's id. An existing file is put back from a backup,
    // whereas a newly created one is deleted.
    ASSERT_EQ(undo.kind, RollbackOperation::Kind::restoreFromBackup);
    ASSERT_TRUE(rollback->undo(undo).has_value());
    EXPECT_EQ(read(s("work/log.txt")), "first\n");
}

TEST_F(ToolExecutor, WriteFileCreatesFoldersAndItsUndoRemovesOnlyWhatItMade)
{
    auto exec = approved();
    // Appending to a file that does not exist creates it, along with its missing folders. The
    // reported length is in characters: "olá" counts as 3, though it takes 4 bytes in UTF-8.
    const OrvToolResult result = exec.execute(
        toolCall("write_file", {{s("path"), s("deep/er/new.txt")}, {s("content"), s("olá")}, {s("append"), s("true")}}, "w2"));
    EXPECT_EQ(result.content, s("Arquivo criado com sucesso: ") + path(s("work/deep/er/new.txt"))
                                  + s(" (3 caracteres; rollback disponível)"));
    const auto undo = exec.rollbackOperations().value(s("w2"));
    EXPECT_EQ(undo.kind, RollbackOperation::Kind::deleteCreated);
    // Something else written there later is not the step's own and stays.
    put(s("work/deep/er/new.txt"), "the user's own text");
    EXPECT_FALSE(rollback->undo(undo).has_value());
    EXPECT_EQ(read(s("work/deep/er/new.txt")), "the user's own text");
}

TEST_F(ToolExecutor, ApprovedWritesStayInsideThePlansBoundary)
{
    // The folder exists, so the write can fail only because it lies outside the working folder.
    folder(s("elsewhere"));
    auto exec = approved();
    const OrvToolResult result =
        exec.execute(toolCall("write_file", {{s("path"), path(s("elsewhere/x.txt"))}, {s("content"), s("x")}}));
    EXPECT_TRUE(result.isError);
    EXPECT_EQ(result.content, s("Erro: Recusado: ") + path(s("elsewhere/x.txt")) + s(" está fora da pasta autorizada (")
                                  + path(s("work")) + s(")."));
    EXPECT_FALSE(exists(s("elsewhere/x.txt")));
    // A refused write leaves no undo operation behind, so there is nothing to roll back later.
    EXPECT_TRUE(exec.rollbackOperations().isEmpty());
}

TEST_F(ToolExecutor, CommandsReportStreamsExitCodeAndTimeout)
{
    auto exec = approved();
    // A non-zero exit code is reported in the text, after the error stream under its own label.
    EXPECT_EQ(exec.execute(toolCall("execute_command", {{s("command"), s("echo oops >&2; exit 3")}})).content,
              s("[stderr] oops\n\n[exit_code: 3]"));
    EXPECT_EQ(exec.execute(toolCall("execute_command", {{s("command"), s("echo out; echo err >&2")}})).content,
              s("out\n\n[stderr] err\n\n[exit_code: 0]"));
    // A command that prints nothing still gets the line break in front of its exit code.
    EXPECT_EQ(exec.execute(toolCall("execute_command", {{s("command"), s("true")}})).content, s("\n[exit_code: 0]"));
    // The limit may have a fraction, but the message shows whole seconds: 1.5 appears as 1s. The
    // exit code of the stopped command is left open.
    const QString slow =
        exec.execute(toolCall("execute_command", {{s("command"), s("sleep 20")}, {s("timeout"), s("1.5")}})).content;
    EXPECT_TRUE(slow.contains(s("\n[TIMEOUT após 1s]\n[exit_code: "))) << slow.toStdString();
}

TEST_F(ToolExecutor, BlockedCommandsStartNothing)
{
    auto exec = approved();
    const QString refusal =
        s("BLOQUEADO: This command is blocked for safety. It could cause irreversible damage to your system.");
    // The whole line is refused, not just its first half: touch would leave a file behind if any
    // part of it ran.
    const OrvToolResult result = exec.execute(toolCall("execute_command", {{s("command"), s("rm -rf / ; touch started")}}));
    EXPECT_EQ(result.content, refusal);
    EXPECT_FALSE(result.isError);
    EXPECT_FALSE(exists(s("work/started")));
    // shell() must apply the same check as execute_command, since it is a second way to start a
    // command.
    EXPECT_EQ(exec.shell(s("sudo rm -rf --no-preserve-root /")), refusal);
}

TEST_F(ToolExecutor, KillNeverSignalsProcessGroupsOrEveryProcess)
{
    auto exec = approved();
    // To kill(), -1 means every process the caller may signal, 0 the caller's own process group
    // and -4242 the group 4242. Such targets have to be turned down as PIDs before any signal is
    // sent.
    for (const char *target : {"-1", "0", "-4242"}) {
        const QString out = exec.execute(toolCall("kill_process", {{s("target"), s(target)}})).content;
        EXPECT_TRUE(out.startsWith(s("Erro: PID inválido: ") + s(target))) << out.toStdString();
    }
    // A hostile name is one argument to killall and nothing else runs.
    const QString hostile = s("x'; touch ") + path(s("work/pwned")) + s("; echo '");
    exec.execute(toolCall("kill_process", {{s("target"), hostile}}));
    EXPECT_FALSE(exists(s("work/pwned")));

    QProcess sleeper;
    sleeper.start(s("sleep"), {s("60")});
    // The PID is valid only once the process has started.
    ASSERT_TRUE(sleeper.waitForStarted());
    const QString pid = QString::number(sleeper.processId());
    EXPECT_EQ(exec.execute(toolCall("kill_process", {{s("target"), pid}, {s("signal"), s("KILL")}})).content,
              s("Processo ") + pid + s(" encerrado com sinal KILL\n"));
    // waitForFinished() returns false for a process that has already ended, so the state is
    // checked first.
    EXPECT_TRUE(sleeper.state() == QProcess::NotRunning || sleeper.waitForFinished(5000));
}

TEST_F(ToolExecutor, SearchesTakeOddNamesAndPatternsLiterally)
{
    // The name contains a quote and the text starts with "-v", which grep would read as an option
    // if it were not marked as the pattern.
    put(s("work/it's.txt"), "-v means verbose\n");
    put(s("work/sub/-dash.md"), "nothing\n");
    auto exec = approved();
    EXPECT_EQ(exec.execute(toolCall("search_files", {{s("pattern"), s("it's*")}})).content,
              path(s("work/./it's.txt")) + u'\n');
    // A max_depth that is not a number does not fail the search, and the file one folder down is
    // still found. The "/./" stays in the results.
    EXPECT_EQ(exec.execute(toolCall("search_files", {{s("pattern"), s("-dash*")}, {s("max_depth"), s("abc")}})).content,
              path(s("work/./sub/-dash.md")) + u'\n');
    // When the path is a single file, a hit shows the line number without the file name.
    EXPECT_EQ(exec.execute(toolCall("search_content", {{s("pattern"), s("-v")}, {s("path"), s("it's.txt")}})).content,
              s("1:-v means verbose\n"));
    // FALSE in capitals does not make the search ignore case: MEANS misses the file's "means", and
    // no match gives an empty answer.
    EXPECT_EQ(exec.execute(toolCall("search_content", {{s("pattern"), s("MEANS")}, {s("case_sensitive"), s("FALSE")}}))
                  .content,
              QString());
}

// A repository's own configuration may name programs; a read must not start them.
TEST_F(ToolExecutor, GitInfoRunsNoProgramTheRepositoryNames)
{
    const QString repo = path(s("work/repo"));
    folder(s("work/repo"));
    run(repo, s("git"), {s("init"), s("-q")});
    put(s("work/repo/a.txt"), "one\n");
    // The identity is given on the command line, so the test does not depend on the git settings
    // of the user who runs it.
    run(repo, s("git"), {s("-c"), s("user.email=t@t"), s("-c"), s("user.name=t"), s("add"), s("a.txt")});
    run(repo, s("git"), {s("-c"), s("user.email=t@t"), s("-c"), s("user.name=t"), s("commit"), s("-qm"), s("one")});
    // Changing the file after the commit gives status and diff something to report.
    put(s("work/repo/a.txt"), "two\n");
    const QString marker = path(s("ran"));
    put(s("hook.sh"), ("#!/bin/sh\ntouch '" + marker + "'\n").toUtf8());
    // Without the execute permission git could not start the script, and the missing marker would
    // prove nothing.
    QFile::setPermissions(path(s("hook.sh")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // git calls the fsmonitor program when it refreshes its index, as status does, and
    // diff.external when it makes a diff. Both are set only after add and commit, so that the
    // setup itself does not leave the marker.
    run(repo, s("git"), {s("config"), s("core.fsmonitor"), path(s("hook.sh"))});
    run(repo, s("git"), {s("config"), s("diff.external"), path(s("hook.sh"))});

    // git_info counts as a read and so works in planning mode. The first call names no action and
    // gets status.
    auto exec = make(OrvToolExecutionMode::readOnlyPlanning);
    const QString status = exec.execute(toolCall("git_info", {{s("path"), s("repo")}})).content;
    EXPECT_TRUE(status.contains(s("modified:   a.txt"))) << status.toStdString();
    const QString diff = exec.execute(toolCall("git_info", {{s("action"), s("diff")}, {s("path"), s("repo")}})).content;
    EXPECT_TRUE(diff.contains(s("+two"))) << diff.toStdString();
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(exec.execute(toolCall("git_info", {{s("action"), s("stash")}})).content,
              s("Ação git não reconhecida: stash"));
}

// Every action of git_info over a repository that names a program for every key git
// knows: the repository's filters and gpg used to run (log, status and diff).
TEST_F(ToolExecutor, GitInfoReadsAHostileRepositoryWithoutRunningItsPrograms)
{
    const test::HostileGitRepo repo;
    // A repository that failed to build would leave no markers either, so the test must stop here
    // instead of passing.
    ASSERT_TRUE(repo.isValid()) << repo.error().toStdString();
    auto exec = make(OrvToolExecutionMode::readOnlyPlanning);
    QMap<QString, QString> answers;
    // The actions all run before the checks, so the markers at the end cover the six of them
    // together.
    for (const char *action : {"status", "log", "branch", "diff", "remote", "stash_list"})
        answers[QString::fromLatin1(action)] =
            exec.execute(toolCall("git_info", {{s("action"), QString::fromLatin1(action)}, {s("path"), repo.path()}}))
                .content;
    // The contents are checked too, because an action that gave up early would also have started
    // no program.
    EXPECT_TRUE(answers[s("status")].contains(s("modified:   notes.txt"))) << answers[s("status")].toStdString();
    EXPECT_TRUE(answers[s("log")].contains(s("signed"))) << answers[s("log")].toStdString();
    EXPECT_TRUE(answers[s("diff")].contains(s("notes.txt | 1 +\n"))) << answers[s("diff")].toStdString();
    // The diff answer has two parts: the summary per file, then a line of three hyphens and the
    // patch itself.
    EXPECT_TRUE(answers[s("diff")].contains(s("\n---\ndiff --git a/notes.txt b/notes.txt\n")));
    EXPECT_TRUE(answers[s("diff")].contains(s("+two\n")));
    EXPECT_TRUE(answers[s("branch")].contains(s("* main")));
    EXPECT_TRUE(repo.markers().isEmpty()) << repo.markers().join(s(", ")).toStdString();
}

TEST_F(ToolExecutor, PackageChangesAreRefusedWithTheAptCommand)
{
    auto exec = approved();
    // Approval does not extend to changing packages: the answer is an error that hands over the
    // command to run in a terminal.
    const OrvToolResult install =
        exec.execute(toolCall("manage_packages", {{s("action"), s("install")}, {s("package_name"), s("htop")}}));
    EXPECT_TRUE(install.isError);
    EXPECT_TRUE(install.content.endsWith(s("Rode no terminal: sudo apt install htop"))) << install.content.toStdString();
    const OrvToolResult odd =
        exec.execute(toolCall("manage_packages", {{s("action"), s("uninstall")}, {s("package_name"), s("x; rm -rf ~")}}));
    // uninstall becomes apt remove, and the odd name is quoted as one shell argument, so pasting
    // the command does not run its second half. The plain name above stays unquoted.
    EXPECT_TRUE(odd.content.endsWith(s("sudo apt remove 'x; rm -rf ~'"))) << odd.content.toStdString();
    EXPECT_EQ(exec.execute(toolCall("manage_packages", {{s("action"), s("install")}})).content,
              s("Erro: nome do pacote é obrigatório para install"));
    EXPECT_EQ(exec.execute(toolCall("manage_packages", {{s("action"), s("search")}})).content,
              s("Erro: termo de busca é obrigatório para search"));
    // Without an action the tool lists the installed packages and ignores the name. The check
    // relies on bash being among the packages of the machine that runs the test.
    const QString listed = exec.execute(toolCall("manage_packages", {{s("package_name"), s("ignored")}})).content;
    EXPECT_TRUE(listed.contains(s("bash "))) << listed.left(200).toStdString();
}

TEST_F(ToolExecutor, MacOnlyToolsSayTheyAreUnavailableAndWhy)
{
    auto exec = approved();
    for (const char *name : {"read_emails", "send_message", "read_messages", "run_shortcut"}) {
        const OrvToolResult r = exec.execute(toolCall(name));
        // The reason comes from the registry, so this answer and the tool selection draw on the
        // same text.
        EXPECT_EQ(r.content, s("Ferramenta indisponível no Linux: ") + s(name) + s(" — ") + OrvToolRegistry::unavailableReason(s(name)));
        EXPECT_TRUE(r.isError);
    }
    // Without the application's browser (this executor has none) the pane actions say so.
    EXPECT_EQ(exec.execute(toolCall("browser_control", {{s("action"), s("list_tabs")}})).content,
              s("Erro: o navegador do OrvOperator não está disponível nesta execução."));
    // The address is checked before the browser: a missing one and one that is not http or https
    // get their own messages, even though this executor has no browser.
    EXPECT_EQ(exec.execute(toolCall("browser_control", {{s("action"), s("open_url")}})).content,
              s("Erro: url é obrigatório"));
    EXPECT_EQ(exec.execute(toolCall("browser_control", {{s("action"), s("open_url")}, {s("url"), s("file:///etc/passwd")}}))
                  .content,
              s("Erro: só endereços http(s) são abertos no navegador: file:///etc/passwd"));
}

TEST_F(ToolExecutor, PatchOpenEditorChecksInTheDocumentedOrder)
{
    {
        auto unbridged = approved();
        EXPECT_EQ(unbridged.execute(toolCall("patch_open_editor", {{s("find"), s("a")}})).content,
                  s("Nenhum editor de texto aberto para edição. Abra um arquivo via aba editor primeiro."))
            << "without the application's editors";
    }
    // The bridge is declared before the executor that reaches it through env, so it is destroyed
    // after it. It has no resolver yet, which gives the same answer as having no bridge.
    EditorAIBridge bridge;
    env.editors = &bridge;
    auto exec = approved();
    auto patch = [&](QMap<QString, QString> args) { return exec.execute(toolCall("patch_open_editor", args)).content; };
    // The order shows in which message wins. An empty find is reported before any editor is looked
    // for, and the missing editor before the invalid occurrence, which comes up only once a buffer
    // is there.
    EXPECT_EQ(patch({}), s("Erro: parâmetro 'find' não pode ser vazio."));
    EXPECT_EQ(patch({{s("find"), s("a")}, {s("occurrence"), s("every")}}),
              s("Nenhum editor de texto aberto para edição. Abra um arquivo via aba editor primeiro."));

    put(s("work/open.txt"), "0123456789hello world hello");
    const std::shared_ptr<EditorBuffer> buffer = *EditorBufferFactory::makeBuffer(path(s("work/open.txt")));
    std::optional<QString> askedFor;
    // Returns the same buffer for any path and records what was asked, so the test can see that
    // f.txt was resolved against the working folder.
    bridge.bufferResolver = [&](const std::optional<QString> &p) -> std::shared_ptr<EditorBuffer> {
        askedFor = p;
        return buffer;
    };
    EXPECT_EQ(patch({{s("find"), s("a")}, {s("occurrence"), s("every")}}),
              s("Valor de 'occurrence' inválido. Use 'first' ou 'all'."));
    // Ten digits stand before the first hello, so it begins at 10. The range covers the new text:
    // HI is two characters long, hence 10..12 and not 10..15. Without an occurrence only the first
    // match changes.
    EXPECT_EQ(patch({{s("find"), s("hello")}, {s("replace"), s("HI")}, {s("path"), s("f.txt")}}),
              s("Substituída 1 ocorrência (range: 10..12)."));
    EXPECT_EQ(askedFor, path(s("work/f.txt")));
    // ALL works in capitals too. It counts one replacement because the previous patch already took
    // the first hello.
    EXPECT_EQ(patch({{s("find"), s("hello")}, {s("replace"), s("x")}, {s("occurrence"), s("ALL")}}),
              s("1 ocorrência(s) substituída(s)."));
    EXPECT_EQ(patch({{s("find"), s("zzz")}}), s("Nenhuma ocorrência de \"zzz\" encontrada."));
    // The edits are in the open buffer, unsaved, and undo step by step.
    EXPECT_EQ(buffer->fullText(), s("0123456789HI world x"));
    EXPECT_TRUE(buffer->isDirty());
    buffer->undoStack()->undo();
    EXPECT_EQ(buffer->fullText(), s("0123456789HI world hello"));
}

// The GUI hop of a run's tool used to be a blocking call: a run waiting on a GUI thread
// that waited for the run (quitting) hung both.
TEST_F(ToolExecutor, AGuiHopStopsWaitingWhenTheCallIsCancelledAndNeverRunsLate)
{
    auto exec = approved();
    QGuiApplication::clipboard()->setText(s("antes"));
    CancellationToken cancel;
    OrvToolResult result;
    // Atomic because this thread polls it while the worker sets it; zero means the worker has not
    // stored its id yet.
    std::atomic<pid_t> runThread{0};
    std::thread run([&] {
        runThread = ::gettid();
        // Calls the inner executor directly, because the wrapper takes no cancellation token and
        // would keep this thread busy until the result came.
        result = exec.exec->execute(toolCall("set_clipboard", {{s("content"), s("tarde demais")}}), cancel);
    });
    // The GUI thread runs no event loop while the call waits, then cancels and joins. The
    // call waits once its thread sleeps on a futex: nothing else on its way contends.
    const auto waitsForTheHop = [&] {
        // The first field of this file is the number of the system call in which the thread is
        // blocked, so it shows a waiting thread without any help from the executor.
        QFile call(s("/proc/self/task/%1/syscall").arg(runThread.load()));
        return runThread.load() != 0 && call.open(QIODevice::ReadOnly)
               && call.readAll().split(' ').value(0) == QByteArray::number(SYS_futex);
    };
    // The limit turns a call that never starts to wait into a failed check instead of an endless
    // loop.
    const QDeadlineTimer limit(10000);
    while (!waitsForTheHop() && !limit.hasExpired())
        std::this_thread::yield();
    EXPECT_TRUE(waitsForTheHop());
    cancel.cancel();
    // No events are processed between cancel() and join(), so the call has to end without the GUI
    // thread's help; otherwise the join would hang.
    run.join();
    EXPECT_TRUE(result.isError);
    EXPECT_EQ(result.content, s("Erro: Cancelado pelo usuário"));
    // Running the events now gives a leftover clipboard change its chance. The old text must
    // survive it.
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), s("antes"));
}

TEST_F(ToolExecutor, WithoutAnUndoStoreNothingIsWritten)
{
    // Set before the executor is made. Without a store no backup can be kept, and the write is
    // given up rather than done without an undo.
    env.rollbackStore = nullptr;
    auto exec = approved();
    const OrvToolResult result =
        exec.execute(toolCall("write_file", {{s("path"), s("novo.txt")}, {s("content"), s("x")}}));
    EXPECT_TRUE(result.isError);
    EXPECT_EQ(result.content, s("Erro: Escrita cancelada: não foi possível criar backup para rollback."));
    EXPECT_FALSE(QFileInfo::exists(path(s("work/novo.txt"))));
}

TEST_F(ToolExecutor, SystemInformationComesFromProcSysAndOsRelease)
{
    put(s("sys/etc/os-release"), "NAME=Debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    put(s("sys/proc/sys/kernel/osrelease"), "6.1.0-test\n");
    put(s("sys/proc/sys/kernel/hostname"), "caixa\n");
    // Each processor entry counts as one core, so two entries with the same model give "2 cores".
    put(s("sys/proc/cpuinfo"), "processor\t: 0\nmodel name\t: Test CPU 3000\n\nprocessor\t: 1\nmodel name\t: Test CPU 3000\n");
    // 16384000 kB divided twice by 1024 is 15.625, shown as 15.6 GB.
    put(s("sys/proc/meminfo"), "MemTotal:       16384000 kB\nMemFree:         1000 kB\n");
    // 93784 seconds are one day (86400) plus 7384 seconds, that is 2 hours, 3 minutes and 4
    // seconds: "1 dia(s), 2:03".
    put(s("sys/proc/uptime"), "93784.5 100.0\n");
    put(s("sys/proc/loadavg"), "0.10 0.20 0.30 1/100 42\n");
    put(s("sys/sys/class/power_supply/BAT0/type"), "Battery\n");
    put(s("sys/sys/class/power_supply/BAT0/capacity"), "85\n");
    put(s("sys/sys/class/power_supply/BAT0/status"), "Discharging\n");
    // Health is the full charge over the design value, 45000000 / 50000000 = 90%. The time left is
    // energy over power, 30000000 / 10000000 = 3 hours.
    put(s("sys/sys/class/power_supply/BAT0/energy_full"), "45000000\n");
    put(s("sys/sys/class/power_supply/BAT0/energy_full_design"), "50000000\n");
    put(s("sys/sys/class/power_supply/BAT0/energy_now"), "30000000\n");
    put(s("sys/sys/class/power_supply/BAT0/power_now"), "10000000\n");
    put(s("sys/sys/class/power_supply/AC/type"), "Mains\n");
    put(s("sys/sys/class/power_supply/AC/online"), "0\n");
    // Points the tools at the made-up tree instead of the machine's own /proc, /sys and /etc, so
    // the expected texts can be exact.
    env.systemRoot = path(s("sys"));
    auto exec = planning();
    auto info = [&](const char *sections) {
        return exec.execute(toolCall("get_system_info", {{s("sections"), s(sections)}})).content;
    };
    // Section names are trimmed and compared without regard to case.
    EXPECT_EQ(info(" CPU , Uptime"), s("CPU: Test CPU 3000 (2 cores)\n\nUptime: 1 dia(s), 2:03, carga média: 0.10, 0.20, 0.30"));
    EXPECT_EQ(info("disk"), QString());
    // An empty list of sections selects nothing, while leaving the argument out, as below, gives
    // the six blocks.
    EXPECT_EQ(info(""), QString());
    const QStringList blocks = exec.execute(toolCall("get_system_info")).content.split(s("\n\n"));
    // Must hold before the blocks are indexed, since indexing past the end of the list is not
    // allowed.
    ASSERT_EQ(blocks.size(), 6);
    EXPECT_TRUE(blocks[0].startsWith(s("=== Linux ===\nSistema: Debian GNU/Linux 12 (bookworm)\nKernel: 6.1.0-test\n")));
    EXPECT_EQ(blocks[1], s("Hostname: caixa"));
    EXPECT_EQ(blocks[3], s("Memória RAM: 15.6 GB"));
    EXPECT_TRUE(blocks[4].startsWith(s("meminfo:\nMemTotal:")));
    EXPECT_EQ(exec.execute(toolCall("get_battery_status")).content,
              s("=== Battery ===\nBAT0: 85%, descarregando\nSaúde: 90%\nTempo restante: 3:00\n\n"
                "=== Power Details ===\nAC (Mains): desconectado"));
}

} // namespace
} // namespace orv::test
