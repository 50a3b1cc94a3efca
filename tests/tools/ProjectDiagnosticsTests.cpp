// The project panel's diagnostics: the probes read as tables, whole collections of
// temporary projects over a scripted runner, and the service's publishing rules.
#include "models/CommandOutput.h"
#include "platform/Cancellation.h"
#include "support/EventDrain.h"
#include "support/HostileGitRepo.h"
#include "tools/ProjectDiagnosticsService.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

using Finding = ProjectDiagnostics::Finding;
using Level = Finding::Level;
using Service = ProjectDiagnosticsService;

CommandOutput output(int exitCode, const QString &out, const QString &err = {})
{
    CommandOutput o;
    o.exitCode = exitCode;
    o.stdoutText = out;
    o.stderrText = err;
    return o;
}

// Replaces what the file held. A failed ASSERT in here ends this helper but not the test that
// called it.
void writeFile(const QString &path, const QByteArray &bytes = {})
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

TEST(ProjectDiagnosticsProbes, NodeVersionsCompareOnlyTheirFirstNumber)
{
    // An empty expected means the project states no version; an empty found means node did not
    // answer.
    struct Case {
        std::optional<QString> expected, found;
        Level level;
        QString detail;
    };
    // Operators are passed over, not evaluated: >=18.0.0 is read as 18 and compared with 20, which
    // gives attention, while ^20.1 gives 20 and matches. With no number to read, as in lts/iron or
    // a bare >=, the answer is attention too. A project that states nothing accepts the version
    // found.
    const Case cases[] = {
        {u"18"_s, u"v18.19.0"_s, Level::ok, u"v18.19.0"_s},
        {u"18"_s, u"v20.11.1"_s, Level::attention, u"projeto pede 18, máquina tem v20.11.1"_s},
        {u">=18.0.0"_s, u"v20.11.1"_s, Level::attention, u"projeto pede >=18.0.0, máquina tem v20.11.1"_s},
        {u"^20.1"_s, u"v20.11.1"_s, Level::ok, u"v20.11.1"_s},
        {u"~20"_s, u"v20.11.1"_s, Level::ok, u"v20.11.1"_s},
        {u"20.x"_s, u"v20.11.1"_s, Level::ok, u"v20.11.1"_s},
        {u"lts/iron"_s, u"v20.11.1"_s, Level::attention, u"projeto pede lts/iron, máquina tem v20.11.1"_s},
        {u">="_s, u"v20.11.1"_s, Level::attention, u"projeto pede >=, máquina tem v20.11.1"_s},
        {std::nullopt, u"v20.11.1"_s, Level::ok, u"v20.11.1"_s},
        {u"18"_s, std::nullopt, Level::missing, u"node não encontrado no PATH"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.value_or(u"-"_s).toStdString() + " / " + c.found.value_or(u"-"_s).toStdString());
        const Finding f = Service::nodeFinding(c.expected, c.found);
        EXPECT_EQ(f.id(), u"Node.js/Runtime"_s);
        EXPECT_EQ(f.level, c.level);
        EXPECT_EQ(f.detail, c.detail);
        EXPECT_EQ(f.expected, c.expected);
        EXPECT_EQ(f.found, c.found);
    }

    // A failing command gives no version even if it printed one, and blank output counts as none.
    // Otherwise stdout and stderr are joined by a line break, so a version is found on either.
    EXPECT_FALSE(Service::versionFrom(output(1, u"v20"_s)));
    EXPECT_FALSE(Service::versionFrom(output(0, u" \n\t"_s)));
    EXPECT_EQ(Service::versionFrom(output(0, u"a"_s, u"b"_s)), u"a\nb"_s);
}

TEST(ProjectDiagnosticsProbes, TheExpectedNodeVersionComesFromSmallRegularFilesOnly)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    EXPECT_FALSE(Service::expectedNodeVersion(root));
    // The value keeps its spaces here, while the one from .nvmrc below comes back without its line
    // break.
    writeFile(dir.filePath(u"package.json"_s), R"({"engines": {"node": " >=18 "}})");
    EXPECT_EQ(Service::expectedNodeVersion(root), u" >=18 "_s) << "taken as written";
    writeFile(dir.filePath(u".nvmrc"_s), " \n\t");
    EXPECT_EQ(Service::expectedNodeVersion(root), u" >=18 "_s) << "a blank .nvmrc is passed over";
    writeFile(dir.filePath(u".nvmrc"_s), "18\n");
    // With both files filled in, .nvmrc wins over package.json.
    EXPECT_EQ(Service::expectedNodeVersion(root), u"18"_s);

    QFile::remove(dir.filePath(u".nvmrc"_s));
    // A number instead of a text, engines that is no object, a list at the top and broken JSON all
    // give no version.
    for (const QByteArray &json : {QByteArray(R"({"engines": {"node": 18}})"), QByteArray(R"({"engines": "18"})"),
                                   QByteArray("[1]"), QByteArray("not json")}) {
        writeFile(dir.filePath(u"package.json"_s), json);
        EXPECT_FALSE(Service::expectedNodeVersion(root)) << json.constData();
    }

    // A FIFO under the name is never waited on, nor an oversized file read.
    QFile::remove(dir.filePath(u"package.json"_s));
    // Opening a FIFO for reading blocks until someone writes, and nobody does here, so code that
    // opened it would hang this test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(u".nvmrc"_s)).constData(), 0600), 0);
    // The JSON is valid and asks for 20; the spaces only push it past two megabytes. An empty
    // answer therefore comes from the size and not from a parsing error.
    writeFile(dir.filePath(u"package.json"_s), "{\"engines\":{\"node\":\"20\"}}" + QByteArray(2 * 1024 * 1024, ' '));
    EXPECT_FALSE(Service::expectedNodeVersion(root));
}

TEST(ProjectDiagnosticsProbes, ListeningPortsAreNamedByAddressAndProgram)
{
    const QString header = u"COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME\n"_s;
    // The header is dropped. From a full line come the address, the program and the pid; a line
    // with too few columns is kept as it stands.
    const QStringList ports =
        Service::listeningPortsFrom(output(0, header + u"node    4242 ana  21u IPv6 0x1 0t0 TCP *:3000 (LISTEN)\n"
                                                       u"short line\n"_s));
    EXPECT_EQ(ports, QStringList({u"*:3000  ← node (pid 4242)"_s, u"short line"_s}));
    QString many = header;
    // Ports 9000 to 9059, where each pid equals its port. The list is cut at 40, so the last one
    // kept is 9039.
    for (int i = 0; i < 60; ++i)
        many += u"p %1 u 3u IPv4 0 0t0 TCP 127.0.0.1:%1 (LISTEN)\n"_s.arg(9000 + i);
    const QStringList forty = Service::listeningPortsFrom(output(0, many));
    ASSERT_EQ(forty.size(), 40);
    EXPECT_EQ(forty.last(), u"127.0.0.1:9039  ← p (pid 9039)"_s);
    EXPECT_TRUE(Service::listeningPortsFrom(output(0, header)).isEmpty());
    // The same text with a failing exit code gives nothing.
    EXPECT_TRUE(Service::listeningPortsFrom(output(1, many)).isEmpty());

    QTemporaryDir dir;
    // npm is the answer when no lock file decides.
    EXPECT_EQ(Service::packageManager(dir.path()), u"npm"_s);
    writeFile(dir.filePath(u"bun.lock"_s));
    EXPECT_EQ(Service::packageManager(dir.path()), u"npm"_s) << "only the binary lock names bun";
    writeFile(dir.filePath(u"yarn.lock"_s));
    writeFile(dir.filePath(u"pnpm-lock.yaml"_s));
    // With both lock files present, pnpm goes before yarn.
    EXPECT_EQ(Service::packageManager(dir.path()), u"pnpm"_s);
}

// A runner that answers from a table and records what it was asked.
struct ScriptedRunner {
    // Shared because runner() captures a copy of this struct: the copy inside the function and the
    // test's own object must write to and read from one list.
    std::shared_ptr<QStringList> asked = std::make_shared<QStringList>();
    // Guards the list in case commands are asked from several threads. answer is called outside
    // the lock, so one answer does not hold up another.
    std::shared_ptr<QMutex> mutex = std::make_shared<QMutex>();
    std::function<CommandOutput(const QString &)> answer;

    Service::Runner runner() const
    {
        return [*this](const QString &command, const std::optional<QString> &, double, const CancellationToken &) {
            {
                QMutexLocker lock(mutex.get());
                asked->append(command);
            }
            return answer(command);
        };
    }
};

TEST(ProjectDiagnosticsCollection, AFullProjectGivesItsFindingsInCheckOrder)
{
    QTemporaryDir dir;
    // Python and Compose are each marked by two files here, yet each kind must be reported once.
    // The files are empty except .nvmrc, which supplies the 18 that the node finding asks for.
    for (const char *name : {"package.json", "pnpm-lock.yaml", "pyproject.toml", "requirements.txt",
                             "docker-compose.yml", "compose.yaml", ".env.example", ".nvmrc"})
        writeFile(dir.filePath(QString::fromLatin1(name)), name == QByteArrayView(".nvmrc") ? "18\n" : "");
    // A real repository on "main" with three changes.
    const auto git = [&](const QStringList &args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(u"git"_s, args);
        return p.waitForFinished(10000) && p.exitCode() == 0;
    };
    ASSERT_TRUE(git({u"init"_s, u"-q"_s, u"-b"_s, u"main"_s}));
    ASSERT_TRUE(git({u"add"_s, u"-A"_s}));
    // The identity is given on the command line, so the commit does not depend on the machine's
    // git settings.
    ASSERT_TRUE(git({u"-c"_s, u"user.name=t"_s, u"-c"_s, u"user.email=t@t"_s, u"commit"_s, u"-q"_s, u"-m"_s, u"a"_s}));
    // The three changes are of different sorts: package.json is modified but not staged,
    // pyproject.toml is staged, and novo.txt is untracked.
    writeFile(dir.filePath(u"package.json"_s), "{}");
    writeFile(dir.filePath(u"pyproject.toml"_s), "x");
    ASSERT_TRUE(git({u"add"_s, u"pyproject.toml"_s}));
    writeFile(dir.filePath(u"novo.txt"_s), "n");

    ScriptedRunner script;
    // Commands not named here, the port listing included, fail with code 1, which is why
    // listeningPorts is empty at the end.
    script.answer = [](const QString &command) {
        if (command == u"node --version")
            return output(0, u"v20.11.1\n"_s);
        if (command == u"python3 --version")
            return output(0, u"Python 3.11.2\n"_s);
        if (command.startsWith(u"docker info"))
            return output(0, u"24.0.7"_s);
        // Fields are separated by tabs: service, state, ports. The row for db has no ports and
        // shows its state alone, the blank row is skipped, and solo has no state and is shown as
        // "?".
        if (command.startsWith(u"docker compose ps"))
            return output(0, u"web\tRunning\t0.0.0.0:3000->3000/tcp\ndb\texited (1)\t\n  \t \nsolo\n"_s);
        return output(1, {});
    };
    // The final slash is there on purpose, to see that the path is not tidied up.
    const QString directory = dir.path() + u'/';
    const ProjectDiagnostics d = Service::collect(directory, script.runner(), CancellationToken());

    EXPECT_EQ(d.directory, directory) << "kept as given";
    EXPECT_EQ(d.projectKinds, QStringList({u"Node.js"_s, u"Python"_s, u"Docker Compose"_s}));
    QStringList ids, details;
    for (const Finding &f : d.findings) {
        ids.append(f.id());
        details.append(f.detail);
    }
    // Order matters as well as content: the kinds of project come first, then Git, then the
    // environment.
    EXPECT_EQ(ids, QStringList({u"Node.js/Runtime"_s, u"Node.js/Gerenciador"_s, u"Node.js/Dependências"_s,
                                u"Python/Runtime"_s, u"Docker/web"_s, u"Docker/db"_s, u"Docker/solo"_s,
                                u"Git/Branch"_s, u"Git/Mudanças locais"_s, u"Ambiente/Arquivo .env"_s}));
    EXPECT_EQ(details, QStringList({u"projeto pede 18, máquina tem v20.11.1"_s, u"pnpm"_s,
                                    u"node_modules ausente — rode a instalação"_s, u"Python 3.11.2"_s,
                                    u"Running · 0.0.0.0:3000->3000/tcp"_s, u"exited (1)"_s, u"?"_s, u"main"_s,
                                    u"3 arquivo(s) alterado(s)"_s, u".env ausente, mas o projeto traz .env.example"_s}));
    // A service that is running is fine, and one that has exited asks for attention.
    EXPECT_EQ(d.findings.at(4).level, Level::ok);
    EXPECT_EQ(d.findings.at(5).level, Level::attention);
    EXPECT_EQ(d.findings.at(9).found, u"ausente"_s);
    EXPECT_EQ(d.attentionCount(), 5);
    // One question is enough although two files mark the project as Python.
    EXPECT_EQ(script.asked->filter(u"python3"_s).size(), 1);
    EXPECT_TRUE(script.asked->filter(u"git"_s).isEmpty()) << "git is read through the git runner, not a shell";
    EXPECT_TRUE(d.listeningPorts.isEmpty());
}

TEST(ProjectDiagnosticsCollection, EdgeFoldersGiveOnlyWhatTheyHold)
{
    ScriptedRunner down;
    down.answer = [](const QString &) { return output(1, {}); };

    QTemporaryDir empty;
    const ProjectDiagnostics none = Service::collect(empty.path(), down.runner(), CancellationToken());
    EXPECT_TRUE(none.projectKinds.isEmpty());
    EXPECT_TRUE(none.findings.isEmpty());
    EXPECT_EQ(none.attentionCount(), 0);
    // Listening ports belong to the machine and not to the folder, so they are asked for even
    // here; nothing else is.
    EXPECT_EQ(*down.asked, QStringList({u"lsof -nP -iTCP -sTCP:LISTEN"_s}));

    QTemporaryDir compose;
    writeFile(compose.filePath(u"compose.yml"_s));
    writeFile(compose.filePath(u".env"_s));
    // The runner is used a second time, so what the first collection asked is dropped before
    // counting again.
    down.asked->clear();
    const ProjectDiagnostics daemonDown = Service::collect(compose.path(), down.runner(), CancellationToken());
    ASSERT_EQ(daemonDown.findings.size(), 1) << "no environment finding without .env.example";
    EXPECT_EQ(daemonDown.findings.at(0).id(), u"Docker/Daemon"_s);
    // Once docker info has failed, the services are not asked for, and the daemon finding stands
    // in their place.
    EXPECT_EQ(down.asked->filter(u"compose ps"_s).size(), 0);

    ScriptedRunner blank;
    // Here docker info succeeds and the service list holds only blank lines. That still gives one
    // finding, so an idle project does not look like one without Docker.
    blank.answer = [](const QString &command) {
        return command.startsWith(u"docker compose") ? output(0, u"\n  \n"_s) : output(0, {});
    };
    const ProjectDiagnostics nothingUp = Service::collect(compose.path(), blank.runner(), CancellationToken());
    ASSERT_EQ(nothingUp.findings.size(), 1);
    EXPECT_EQ(nothingUp.findings.at(0).id(), u"Docker/Serviços"_s);
}

// The panel reads whatever folder the tab shows; a repository there used to run its
// filters (and, before that, its fsmonitor) on every reading.
TEST(ProjectDiagnosticsCollection, GitStateIsReadWithoutRunningTheRepositorysPrograms)
{
    const test::HostileGitRepo repo;
    ASSERT_TRUE(repo.isValid()) << repo.error().toStdString();
    const ProjectDiagnostics d = Service::collect(
        repo.path(),
        [](const QString &command, const std::optional<QString> &, double, const CancellationToken &) {
            // Fails the test as soon as a git command comes through the shell runner, where the
            // repository's own settings would apply.
            EXPECT_FALSE(command.startsWith(u"git"_s)) << command.toStdString();
            return output(1, {});
        },
        CancellationToken());
    // Asserted because at(0) and at(1) below need both findings, the branch and then the local
    // changes.
    ASSERT_EQ(d.findings.size(), 2);
    EXPECT_EQ(d.findings.at(0).detail, u"main"_s);
    EXPECT_EQ(d.findings.at(1).found, u"2"_s) << "the modified and the staged file";
    // A marker is what one of the repository's programs leaves when it runs; the names are printed
    // to show which one did.
    EXPECT_TRUE(repo.markers().isEmpty()) << repo.markers().join(u", "_s).toStdString();
}

// Holds every command run in one folder until released; the others answer at once.
struct DiagnosticsGate {
    std::mutex mutex;
    std::condition_variable opened;
    // The folder whose commands must wait. Empty holds nothing, which is also how release opens
    // the gate.
    QString held;

    void hold(const QString &directory)
    {
        std::lock_guard lock(mutex);
        held = directory;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            held.clear();
        }
        // Wakes all waiters, since more than one command may be held, and does so after the lock
        // is given up so that they can take it at once.
        opened.notify_all();
    }
    // The function keeps its own share of the gate, so the gate outlives collections that are
    // still running on other threads.
    static Service::Runner runner(const std::shared_ptr<DiagnosticsGate> &gate)
    {
        return [gate](const QString &, const std::optional<QString> &directory, double, const CancellationToken &) {
            std::unique_lock lock(gate->mutex);
            // Waiting gives up the lock, so commands in other folders get through while one is
            // held. The condition is checked again at each wake-up, so a stray one lets nothing
            // past.
            gate->opened.wait(lock, [&] { return gate->held.isEmpty() || directory != gate->held; });
            return output(1, {});
        };
    }
};

TEST(ProjectDiagnosticsService, OnlyTheNewestRefreshPublishesAndACancelledOneNever)
{
    QTemporaryDir one, two;
    const auto gate = std::make_shared<DiagnosticsGate>();
    Service service(DiagnosticsGate::runner(gate));
    const auto unblock = qScopeGuard([&] { gate->release(); }); // before the service waits for its pool
    // Every collection has ended and what it sent back has come in.
    const auto settled = [&] {
        // isRunning turns false when the newest refresh ends or is cancelled, while an overtaken
        // collection may still be at work, so this waits on the collections themselves. Results
        // arrive as posted events, which must be delivered before checking that nothing changed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !service.hasCollectionsInFlight(); }, 5000));
        test::drainPostedEvents();
    };

    // Keeps the first collection stuck, so the second is sure to finish before it.
    gate->hold(one.path());
    service.refresh(one.path());
    EXPECT_TRUE(service.isRunning());
    service.refresh(two.path());
    // The second ends the running state on its own, although the first is still held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.isRunning(); }, 5000));
    ASSERT_TRUE(service.latest());
    EXPECT_EQ(service.latest()->directory, two.path());
    // Now the overtaken collection finishes late, after a newer result is already published.
    gate->release();
    settled();
    EXPECT_EQ(service.latest()->directory, two.path()) << "the overtaken one never lands";

    gate->hold(one.path());
    service.refresh(one.path());
    service.cancel();
    // Cancelling takes effect at once, without waiting for the held command.
    EXPECT_FALSE(service.isRunning());
    gate->release();
    settled();
    // The result from before the cancelled refresh stays in place.
    EXPECT_EQ(service.latest()->directory, two.path());
    EXPECT_FALSE(service.isRunning());
}

// The application's runner asks a runtime its version by running it from the login
// shell's PATH in the project folder, with the minimal environment: a folder only the
// login profile adds is found, and no key of the application's reaches the runtime.
TEST(ProjectDiagnosticsCollection, RuntimeVersionsComeFromTheLoginPathWithoutTheApplicationsKeys)
{
    if (!QFileInfo(u"/bin/bash"_s).isExecutable())
        GTEST_SKIP() << "no bash for the login profile";
    QTemporaryDir home, project;
    // Only this profile names nvm/bin, so finding the version below proves that the login shell's
    // PATH was used.
    writeFile(home.filePath(u".bash_profile"_s), "export PATH=\"$HOME/nvm/bin:$PATH\"\n");
    QDir(home.path()).mkpath(u"nvm/bin"_s);
    const QString node = home.filePath(u"nvm/bin/node"_s);
    writeFile(node, "#!/bin/sh\n/usr/bin/env > \"$HOME/node-saw\"\npwd >> \"$HOME/node-saw\"\necho v18.19.0\n");
    QFile::setPermissions(node, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(project.filePath(u"package.json"_s), "{}");
    writeFile(project.filePath(u".nvmrc"_s), "18\n");

    QProcessEnvironment app;
    app.insert(u"HOME"_s, home.path());
    app.insert(u"SHELL"_s, u"/bin/bash"_s);
    app.insert(u"PATH"_s, u"/usr/bin:/bin"_s);
    app.insert(u"OPENAI_API_KEY"_s, u"sk-planted"_s);
    app.insert(u"GH_TOKEN"_s, u"ghp_planted"_s);
    ProjectDiagnostics d;
    // Collects on a thread of its own; d is read only after the join, so the two threads do not
    // touch it together.
    std::thread worker([&] { d = Service::collect(project.path(), Service::standardRunner(app), CancellationToken()); });
    worker.join();

    ASSERT_FALSE(d.findings.isEmpty());
    EXPECT_EQ(d.findings.first().name, u"Runtime"_s);
    EXPECT_EQ(d.findings.first().detail, u"v18.19.0"_s);
    EXPECT_EQ(d.findings.first().level, Level::ok);
    QFile saw(home.filePath(u"node-saw"_s));
    ASSERT_TRUE(saw.open(QIODevice::ReadOnly));
    const QByteArray seen = saw.readAll();
    EXPECT_FALSE(seen.contains("sk-planted") || seen.contains("ghp_planted")) << seen.toStdString();
    // Compared with the canonical path, because pwd may print the resolved folder when the
    // temporary one is reached through a symbolic link.
    EXPECT_TRUE(seen.contains(QFile::encodeName(QDir(project.path()).canonicalPath()))) << "run in the project folder";
}

} // namespace
