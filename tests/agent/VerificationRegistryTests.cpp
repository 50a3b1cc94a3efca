/*
 * Checks how each kind of success criterion is judged against step results, the disk, the network
 * and command probes. A test builds a criterion and a context, and evaluateOne runs the registry
 * on a worker thread and returns the single result. Contexts made by the fixture answer command
 * and git probes from one script, which also records what was asked, so exact commands can be
 * compared. Contexts built directly in a test keep the real probes and need the machine's own
 * tools. Three outcomes matter throughout: passed, failed, and awaiting confirmation when the
 * check could not decide.
 */
#include "agent/VerificationRegistry.h"
#include "support/HostileGitRepo.h"
#include "ExecutorTestSupport.h"
#include "support/LoopbackHttpServer.h"

#include <QProcess>

#include <future>
#include <QStandardPaths>

using namespace orv;
using namespace orv::test;

namespace {

using K = SuccessCriterion::Kind;

// No expected text and an empty one are different inputs, hence the optional. Without sources the
// criterion is judged on the whole run.
SuccessCriterion criterion(K kind, std::optional<QString> expected, QStringList sources = {})
{
    return SuccessCriterion{u8("c"), u8("d"), kind, std::move(expected), std::move(sources), true};
}

StepResult stepResult(int exitCode, const std::optional<QUuid> &step = std::nullopt, bool blocked = false)
{
    StepResult r;
    r.id = QUuid::createUuid();
    r.output.exitCode = exitCode;
    // The exit code is part of the text, so joined outputs show which results were used.
    r.output.stdoutText = u8("saida %1").arg(exitCode);
    r.wasBlocked = blocked;
    // Left empty, the result belongs to no known step and counts only when the whole run is
    // judged.
    r.executionStepId = step;
    return r;
}

// On a worker thread, as a run evaluates: probes block and must not hold the GUI thread.
CriterionResult evaluateOne(const SuccessCriterion &c, const VerificationContext &context)
{
    // Waiting for the result at once keeps the captured references valid while the worker uses
    // them.
    const QList<CriterionResult> results =
        std::async(std::launch::async, [&] { return VerificationRegistry::evaluate({c}, context); }).get();
    EXPECT_EQ(results.size(), 1);
    // An empty list gives a default result in place of a crash, and the check above has already
    // reported it.
    return results.value(0);
}

QString summaryOf(const CriterionResult &r)
{
    // Guards against a result without evidence, so that a comparison fails with an empty text and
    // does not crash.
    return r.evidence.isEmpty() ? QString() : r.evidence.first().summary;
}

// A command probe that answers from a script and records what it was asked.
struct ScriptedProbe {
    // Shared by shell and git probes, in the order asked. It grows until a test clears it.
    QStringList commands;
    // Given to each probe until the test sets another, whatever the command was.
    CommandOutput answer;

    VerificationContext::CommandProbe probe()
    {
        // The function keeps a pointer to this object, which must outlive the context using it.
        // The answer is read when the probe runs, so it can be set after the context is made. The
        // folder asked for is ignored.
        return [this](const QString &command, const std::optional<QString> &) {
            commands.append(command);
            CommandOutput out = answer;
            out.command = command;
            return out;
        };
    }
    // Git reads, recorded as "git <arguments>".
    VerificationContext::GitProbe gitProbe()
    {
        return [this](const QStringList &arguments, const std::optional<QString> &folder) {
            return probe()(QStringLiteral("git ") + arguments.join(u' '), folder);
        };
    }
};

CommandOutput output(int exitCode, const QString &out = {}, bool timedOut = false)
{
    CommandOutput o;
    o.exitCode = exitCode;
    o.stdoutText = out;
    o.timedOut = timedOut;
    return o;
}

class Registry : public ::testing::Test {
protected:
    // Without a usable temporary folder the disk checks would say nothing, so the test stops here.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    VerificationContext context(QList<StepResult> results = {})
    {
        // Each call makes a new context, but all of them share the one script and its record.
        VerificationContext c(dir.path(), std::move(results));
        c.commandProbe = scripted.probe();
        c.gitProbe = scripted.gitProbe();
        return c;
    }
    // Writes a file under the test's folder and returns its full path. It creates no folders, so a
    // name with a slash needs its folder made first. The bytes are flushed when the file object
    // goes out of scope.
    QString file(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }

    QTemporaryDir dir;
    ScriptedProbe scripted;
};

} // namespace

TEST_F(Registry, AnswersEveryCriterionInOrderWithOneFact)
{
    EXPECT_TRUE(VerificationRegistry::evaluate({}, context()).isEmpty());
    QList<SuccessCriterion> all;
    // Goes through the kinds themselves, so a new one is covered at once and makes the count of 16
    // below fail until it is looked at.
    for (K kind : allCases<K>()) {
        SuccessCriterion c = criterion(kind, std::nullopt);
        c.id = toRaw(kind);
        all.append(c);
    }
    const QList<CriterionResult> results = VerificationRegistry::evaluate(all, context({stepResult(0)}));
    ASSERT_EQ(results.size(), 16);
    for (qsizetype i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results.at(i).criterionId, all.at(i).id);
        ASSERT_EQ(results.at(i).evidence.size(), 1);
        EXPECT_EQ(results.at(i).evidence.first().source, ObservedFact::Source::toolResult);
        // The flag and the status say the same thing twice and must not drift apart.
        EXPECT_EQ(results.at(i).passed, results.at(i).verificationStatus == CriterionVerificationStatus::passed);
    }
    // With nothing to check by machine, the kind at index 14 is left to the user and does not
    // fail.
    EXPECT_EQ(results.at(14).verificationStatus, CriterionVerificationStatus::awaitingConfirmation);
    EXPECT_TRUE(scripted.commands.isEmpty()); // without an expected text no probe runs
}

TEST_F(Registry, ExitCodesAreJudgedOnTheCorrelatedStepsOrElseTheWholeRun)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    // The middle result has no step id, so it shows up only when the whole run is judged, as in
    // "0,0,1". With no expected text the codes are compared with 0, and the final 1 fails the
    // criterion.
    const QList<StepResult> results{stepResult(0, a), stepResult(0), stepResult(1, b)};
    CriterionResult all = evaluateOne(criterion(K::exitCode, std::nullopt), context(results));
    EXPECT_FALSE(all.passed);
    EXPECT_EQ(all.actual, u8("0,0,1"));
    EXPECT_EQ(summaryOf(all), u8("Exit codes observados: 0, 0, 1."));

    // One id is given in upper case and the next in lower case, because matching ignores case.
    // Only the correlated code is judged, so the 1 of the other step does no harm.
    EXPECT_TRUE(evaluateOne(criterion(K::exitCode, u8("0"), {uuidText(a).toUpper()}), context(results)).passed);
    EXPECT_EQ(evaluateOne(criterion(K::exitCode, u8("1"), {uuidText(b).toLower()}), context(results)).actual, u8("1"));
    // Identifiers that match nothing fall back to the whole run.
    EXPECT_EQ(evaluateOne(criterion(K::exitCode, u8("0"), {u8("x")}), context(results)).actual, u8("0,0,1"));
    // A text that is not a number compares with 0; "-1" is a number.
    EXPECT_TRUE(evaluateOne(criterion(K::exitCode, u8(" 0x1"), {uuidText(a)}), context(results)).passed);
    EXPECT_TRUE(evaluateOne(criterion(K::exitCode, u8("-1")), context({stepResult(-1)})).passed);
    // With no results there is nothing to fall back to, and the summary says so.
    EXPECT_EQ(summaryOf(evaluateOne(criterion(K::exitCode, u8("0")), context())),
              u8("Nenhum step correlacionado foi encontrado."));
}

TEST_F(Registry, PathsMovesAndContentsAreReadFromTheDisk)
{
    file(u8("a.txt"), "linha um\nalpha|beta\n");
    const QString here = dir.path();
    // Makes a new context for each check, so files written between two checks are seen.
    const auto check = [&](K kind, const QString &expected) { return evaluateOne(criterion(kind, expected), context()); };

    const CriterionResult absent = check(K::pathAbsent, u8("falta.txt"));
    EXPECT_TRUE(absent.passed);
    EXPECT_EQ(absent.actual, u8("absent"));
    EXPECT_EQ(summaryOf(absent), here + u8("/falta.txt: não existe."));
    EXPECT_EQ(absent.evidence.first().paths, QStringList{here + u8("/falta.txt")});
    // The folder sub was never created, so this passes only because the path is tidied as text
    // before the disk is asked.
    EXPECT_TRUE(check(K::pathExists, here + u8("/sub/../a.txt")).passed);
    EXPECT_EQ(summaryOf(check(K::pathExists, QString())), u8("Caminho esperado não informado."));

    // A move needs both halves: the source gone and the destination there.
    const CriterionResult moved = check(K::fileMoved, u8("falta.txt|a.txt"));
    EXPECT_TRUE(moved.passed);
    EXPECT_EQ(moved.actual, u8("source=false,destination=true"));
    // One existing file serves as source and destination, which looks like a copy: both are there,
    // so the source is reported as still existing.
    const CriterionResult copied = check(K::fileMoved, u8("a.txt|a.txt"));
    EXPECT_EQ(summaryOf(copied), u8("Origem ainda existe; destino existe."));
    // A leading bar is skipped and does not count as an empty source.
    EXPECT_EQ(check(K::fileMoved, u8("|falta.txt|a.txt")).actual, u8("source=false,destination=true"));
    // Without a bar there is no pair to check, and the text itself comes back as the actual value.
    EXPECT_EQ(check(K::fileMoved, u8("só-um")).actual, u8("só-um"));

    // The pattern may hold bars of its own.
    EXPECT_TRUE(check(K::fileContentMatches, u8("a.txt|(gama|alpha)\\|beta")).passed);
    EXPECT_EQ(check(K::fileContentMatches, u8("a.txt|zeta")).actual, u8("notMatched"));
    // An unclosed group is not a valid pattern, and it counts as not matching.
    EXPECT_EQ(check(K::fileContentMatches, u8("a.txt|(")).actual, u8("notMatched"));
    // The length is given because the bytes include a zero, where a plain C string would end. They
    // are not valid UTF-8, so the file counts as unreadable and no pattern is tried.
    file(u8("img.bin"), QByteArray("\xff\xfe\x00\x01", 4));
    EXPECT_EQ(summaryOf(check(K::fileContentMatches, u8("img.bin|x"))),
              u8("Não foi possível ler ") + here + u8("/img.bin."));
}

TEST_F(Registry, ContentChecksAreBounded)
{
    // Too large to read whole: unreadable, never "not found".
    file(u8("big.txt"), QByteArray(VerificationRegistry::kMaxContentBytes + 1, 'a'));
    EXPECT_TRUE(summaryOf(evaluateOne(criterion(K::fileContentMatches, u8("big.txt|a")), context()))
                    .startsWith(u8("Não foi possível ler ")));
    // A pattern that backtracks without end gives up instead of holding the run.
    file(u8("x.txt"), QByteArray(200000, 'x'));
    EXPECT_EQ(evaluateOne(criterion(K::fileContentMatches, u8("x.txt|(x|xx)+[0-9]")), context()).actual,
              u8("notMatched"));
    // Short runs that each backtrack a million times: the engine's own limits never
    // stop it, the time limit does, and the criterion is left undecided.
    QByteArray lines;
    for (int i = 0; i < 5000; ++i)
        lines += QByteArray(20, 'x') + '\n';
    file(u8("lines.txt"), lines);
    const CriterionResult slow = evaluateOne(criterion(K::fileContentMatches, u8("lines.txt|(x+x+)+[0-9]")), context());
    // Running out of time proves neither a match nor its absence, so the status differs from the
    // notMatched above.
    EXPECT_EQ(slow.verificationStatus, CriterionVerificationStatus::awaitingConfirmation);
    EXPECT_EQ(summaryOf(slow), u8("O padrão demorou demais para ser verificado."));
}

TEST_F(Registry, MCPResultsFailOnAnyFailedOrBlockedStep)
{
    const QUuid a = QUuid::createUuid();
    // The failed result belongs to no step named by the criterion, so it is left out and the check
    // passes.
    EXPECT_TRUE(evaluateOne(criterion(K::mcpResult, std::nullopt, {uuidText(a)}), context({stepResult(0, a), stepResult(1)}))
                    .passed);
    // The blocked step has exit code 0, so it is the blocked flag alone that fails the criterion.
    // The actual value joins the output of both steps.
    const CriterionResult blocked =
        evaluateOne(criterion(K::mcpResult, std::nullopt), context({stepResult(0), stepResult(0, {}, true)}));
    EXPECT_EQ(summaryOf(blocked), u8("Uma MCP tool falhou ou foi bloqueada."));
    EXPECT_EQ(blocked.actual, u8("saida 0\nsaida 0"));
}

TEST_F(Registry, BarSplittingAndQuoting)
{
    using VerificationRegistry::barSplit;
    // The number is how many splits are made at most; the rest stays in one piece, bars included.
    // Leading bars are dropped, yet a||b keeps its second bar as part of the rest, and a text of
    // nothing but bars gives an empty list.
    EXPECT_EQ(barSplit(u8("a|b|c"), 1), (QStringList{u8("a"), u8("b|c")}));
    EXPECT_EQ(barSplit(u8("|a|b"), 1), (QStringList{u8("a"), u8("b")}));
    EXPECT_EQ(barSplit(u8("a||b"), 1), (QStringList{u8("a"), u8("|b")}));
    EXPECT_EQ(barSplit(u8("d|k|v|w"), 2), (QStringList{u8("d"), u8("k"), u8("v|w")}));
    EXPECT_EQ(barSplit(u8("||"), 1), QStringList{});
    // Inside single quotes a shell can't escape a quote, so the text is closed, an escaped quote
    // added, and the text opened again.
    EXPECT_EQ(VerificationRegistry::shellQuoted(u8("it's")), u8("'it'\\''s'"));
}

struct ProbeCase {
    const char *name;
    K kind;
    const char *expected;
    CommandOutput answer;
    // An empty string means that the command is not compared, and other text must match exactly.
    const char *command; // null: no probe
    CriterionVerificationStatus status;
    // Null when the summary is not compared.
    const char *summary;
};

TEST_F(Registry, ProbesRunOneQuotedCommandAndReadItsAnswer)
{
    using S = CriterionVerificationStatus;
    // State words are compared exactly, so "Stopped" is not taken as stopped and a process that
    // isn't running fails. A service without a state is expected to be active. The branch name is
    // not trimmed: "branch: main" looks for " main", which explains the double space in its
    // summary. Exit code 127 means the command was not found, so the check stays undecided, while
    // a timeout fails even with exit code 0.
    const ProbeCase cases[] = {
        {"package found", K::packageInstalled, "jq", output(0, u8("/usr/bin/jq")),
         "dpkg-query -W -f='${Status} ${Version}\\n' 'jq' 2>/dev/null | grep '^install ok installed' || command -v 'jq'",
         S::passed, "Instalação do pacote jq verificada."},
        {"package quoted", K::packageInstalled, "a'b", output(1), nullptr, S::failed, nullptr},
        {"package missing", K::packageInstalled, " ", output(0), nullptr, S::failed, "Pacote esperado não informado."},
        {"process stopped", K::processState, "node|stopped", output(1), "pgrep -fl -- 'node'", S::passed,
         "Processo node: parado."},
        {"process Stopped runs", K::processState, "node|Stopped", output(1), "pgrep -fl -- 'node'", S::failed,
         "Processo node: parado."},
        {"process only bars", K::processState, "||", output(0), nullptr, S::failed,
         "Processo/estado esperado não informado."},
        {"service active", K::serviceState, "docker", output(0, u8("active\n")),
         "systemctl --user is-active 'docker'", S::passed, "Estado esperado de docker: active."},
        {"service inactive", K::serviceState, "docker|stopped", output(3, u8("inactive\n")),
         "systemctl --user is-active 'docker'", S::passed, "Estado esperado de docker: inactive."},
        {"port", K::portListening, "localhost:8080", output(0, u8("LISTEN 0 4096 *:8080")),
         "ss -Hltn 'sport = :8080'", S::passed, "Porta 8080 está escutando."},
        {"port invalid", K::portListening, "localhost", output(0), nullptr, S::failed, "Porta esperada inválida."},
        {"defaults", K::defaultsValue, "dom|chave|a|b", output(0, u8("a|b\n")), "defaults read 'dom' 'chave'",
         S::passed, "Valor de defaults relido e comparado."},
        {"defaults malformed", K::defaultsValue, "dom|chave", output(0), nullptr, S::failed,
         "Use domínio|chave|valor em defaultsValue."},
        {"git clean", K::gitState, "clean", output(0, u8("")),
         "git status --porcelain", S::passed,
         "Working tree Git verificada."},
        {"git branch spaced", K::gitState, "branch: main", output(0, u8("main\n")),
         "git branch --show-current", S::failed,
         "Branch Git atual comparada com  main."},
        {"git bare name", K::gitState, "commit", output(0), nullptr, S::awaitingConfirmation,
         "A ação Git commit exige uma condição pós mais específica."},
        {"tool missing here", K::gitState, "clean", output(127, {}, false), "", S::awaitingConfirmation,
         "Verificador indisponível neste ambiente."},
        {"probe timed out", K::packageInstalled, "jq", output(0, {}, true), "", S::failed,
         "Verificação excedeu o tempo limite."},
    };
    for (const ProbeCase &c : cases) {
        // The record is shared by the cases, so without clearing it one case would see the
        // commands of those before.
        scripted.commands.clear();
        scripted.answer = c.answer;
        const CriterionResult r = evaluateOne(criterion(c.kind, u8(c.expected)), context());
        EXPECT_EQ(r.verificationStatus, c.status) << c.name;
        if (c.summary) {
            EXPECT_EQ(summaryOf(r), u8(c.summary)) << c.name;
        }
        // The quoted package does run a probe although its command is null, so it is let through
        // here and its command is checked after the loop.
        if (!c.command) {
            EXPECT_TRUE(scripted.commands.isEmpty() || QByteArray(c.name) == "package quoted") << c.name;
        } else if (*c.command) {
            EXPECT_EQ(scripted.commands, QStringList{u8(c.command)}) << c.name;
        }
    }
    // Only the end of the command is compared: the name a'b must come out as 'a'\''b', or the
    // shell would read the rest of the line as quoted.
    scripted.answer = output(1);
    evaluateOne(criterion(K::packageInstalled, u8("a'b")), context());
    EXPECT_TRUE(scripted.commands.last().endsWith(u8("command -v 'a'\\''b'")));
}

TEST_F(Registry, RealProbesOfThisMachine)
{
    // No probe is replaced here, so the registry runs real commands in the test's folder.
    VerificationContext real(dir.path(), {});
    // git in a repository of its own, and outside one.
    const auto git = [&](const QStringList &args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(u8("git"), args);
        p.waitForFinished();
        return p.exitCode();
    };
    // Has to come before git init, while the folder is not yet a repository. The check then fails
    // and keeps git's own message as the actual value.
    const CriterionResult outside = evaluateOne(criterion(K::gitState, u8("clean")), real);
    EXPECT_EQ(outside.verificationStatus, CriterionVerificationStatus::failed);
    EXPECT_TRUE(outside.actual->contains(u8("not a git repository")));
    // The branch is named outright so that the machine's default branch name doesn't matter. No
    // commit is needed, as git reports the current branch of an empty repository too.
    ASSERT_EQ(git({u8("init"), u8("-q"), u8("-b"), u8("trabalho")}), 0);
    EXPECT_TRUE(evaluateOne(criterion(K::gitState, u8("clean")), real).passed);
    EXPECT_TRUE(evaluateOne(criterion(K::gitState, u8("branch:trabalho")), real).passed);
    // A repository's own programs never run for the check (its fsmonitor and filters
    // used to).
    const HostileGitRepo hostile;
    ASSERT_TRUE(hostile.isValid()) << hostile.error().toStdString();
    VerificationContext there(hostile.path(), {});
    // The tree isn't clean, yet the branch can still be read. The markers are looked at after both
    // checks, so a program started by either would show.
    EXPECT_FALSE(evaluateOne(criterion(K::gitState, u8("clean")), there).passed);
    EXPECT_TRUE(evaluateOne(criterion(K::gitState, u8("branch:main")), there).passed);
    EXPECT_TRUE(hostile.markers().isEmpty()) << hostile.markers().join(u8(", ")).toStdString();

    // A process runs while it runs; the probe never finds itself.
    QProcess sleeper;
    // The odd duration makes the command line hard to confuse with another process, since pgrep -f
    // matches the whole line.
    sleeper.start(u8("sleep"), {u8("987.25")});
    ASSERT_TRUE(sleeper.waitForStarted());
    EXPECT_TRUE(evaluateOne(criterion(K::processState, u8("sleep 987.25")), real).passed);
    // The name is part of the probe's own command line, so a probe that found itself would report
    // the process as running and fail this check.
    EXPECT_TRUE(evaluateOne(criterion(K::processState, u8("nada-roda-com-este-nome|stopped")), real).passed);
    sleeper.kill();
    sleeper.waitForFinished();

    // A package or tool present on the search path.
    EXPECT_TRUE(evaluateOne(criterion(K::packageInstalled, u8("bash")), real).passed);
    EXPECT_FALSE(evaluateOne(criterion(K::packageInstalled, u8("nao-existe-xyz")), real).passed);
}

// Points the desktop's data folders at the test's own while it lives.
class DataFolders {
public:
    // The old values are saved before the new ones are set. The environment belongs to the whole
    // process, so it is changed only while no evaluation is running on a worker.
    DataFolders(const QString &home, const QString &dirs)
        : m_home(qgetenv("XDG_DATA_HOME")), m_dirs(qgetenv("XDG_DATA_DIRS"))
    {
        qputenv("XDG_DATA_HOME", home.toUtf8());
        qputenv("XDG_DATA_DIRS", dirs.toUtf8());
    }
    // Puts back both values even when the test leaves its scope early. A variable that was not set
    // comes back empty, which the desktop's base directory rules treat as not set.
    ~DataFolders()
    {
        qputenv("XDG_DATA_HOME", m_home);
        qputenv("XDG_DATA_DIRS", m_dirs);
    }

private:
    QByteArray m_home;
    QByteArray m_dirs;
};

TEST_F(Registry, ApplicationsAreFoundByTheirDesktopEntries)
{
    // The entries are written by file(), which makes no folders of its own.
    QDir().mkpath(dir.path() + u8("/applications"));
    file(u8("applications/org.gnome.Nautilus.desktop"), "[Desktop Entry]\nType=Application\nName=Arquivos\nExec=nautilus\n");
    file(u8("applications/editor.desktop"), "[Desktop Entry]\nType=Application\nName=Meu Editor\nExec=ed\n");
    {
        const DataFolders folders(dir.path(), dir.path() + u8("/nada"));
        // The displayed name is Arquivos, so this match has to come from the entry's file name or
        // its command.
        EXPECT_TRUE(evaluateOne(criterion(K::appLaunchable, u8("nautilus")), context()).passed);
        // Found by its displayed name, Meu Editor, without regard to case.
        EXPECT_TRUE(evaluateOne(criterion(K::appLaunchable, u8("meu editor")), context()).passed);
        EXPECT_FALSE(evaluateOne(criterion(K::appLaunchable, u8("nao-instalado")), context()).passed);
        // A full path is looked up on the disk and not among the entries, hence the "absent".
        const CriterionResult path = evaluateOne(criterion(K::appLaunchable, u8("/nao/existe.app")), context());
        EXPECT_EQ(path.actual, u8("absent"));
        EXPECT_TRUE(scripted.commands.isEmpty());
    }
    // With no folder of entries at all, a missing application can't be told from a desktop that
    // can't be asked, so the check stays undecided. Above, where entries exist, an unknown name
    // fails.
    const DataFolders none(dir.path() + u8("/nada"), dir.path() + u8("/nada"));
    EXPECT_EQ(evaluateOne(criterion(K::appLaunchable, u8("nautilus")), context()).verificationStatus,
              CriterionVerificationStatus::awaitingConfirmation);
}

TEST_F(Registry, HttpStatusIsProbedOnlyOverTheWebWithAHeadRequest)
{
    LoopbackHttpServer server;
    server.setHandler([](const HttpRequest &request) {
        // Any method is redirected, and the target then answers 200 to HEAD and 405 to the rest. A
        // pass therefore shows both that the redirect was followed and that HEAD was used.
        if (request.path() == "/antes")
            return HttpReply{302, {{"Location", "/depois"}}, {}, {}, true, false, false, {}};
        return HttpReply::text(request.method == "HEAD" ? 200 : 405, "");
    });
    VerificationContext c(dir.path(), {});
    const QString base = server.baseUrl().toString();
    const CriterionResult redirected = evaluateOne(criterion(K::httpStatus, base + u8("/antes")), c);
    EXPECT_TRUE(redirected.passed) << summaryOf(redirected).toStdString();
    // The summary names the address that was asked for, together with the status at the end of the
    // redirect. Without a status in the criterion, 200 is expected.
    EXPECT_EQ(summaryOf(redirected), base + u8("/antes respondeu HTTP 200; esperado 200."));
    // The part after the bar is the expected status. The server answers 200, so 404 fails.
    EXPECT_FALSE(evaluateOne(criterion(K::httpStatus, base + u8("/x|404")), c).passed);

    // A bare host, a local file and an FTP address are turned down, as the check accepts web
    // addresses only.
    for (const char *invalid : {"localhost:8080", "file:///etc/passwd", "ftp://127.0.0.1/"})
        EXPECT_EQ(summaryOf(evaluateOne(criterion(K::httpStatus, u8(invalid)), c)), u8("URL inválida.")) << invalid;

    quint16 port = 0;
    {
        // Borrows a free port and lets it go at the end of the block, so the address below has no
        // server behind it.
        LoopbackHttpServer gone;
        port = gone.port();
    }
    const CriterionResult down = evaluateOne(criterion(K::httpStatus, u8("http://127.0.0.1:%1/").arg(port)), c);
    // No answer is not a wrong status, so the criterion waits for the user and does not fail.
    EXPECT_EQ(down.verificationStatus, CriterionVerificationStatus::awaitingConfirmation);
}
