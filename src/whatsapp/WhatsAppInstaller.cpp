/*
 * Builds a Node.js bridge from the application's own sources and installs it in the runtime
 * folder. A run is a chain: checkNode(), copySource(), npmInstall() and npmBuild(), each going on
 * to the next once its work, often a child program started by runProgram(), has succeeded. The
 * work happens in a staging folder beside the runtime folder, and putInPlace() swaps the two at
 * the end. A run ends in fail() or at the end of npmBuild(), and both clear the running flag
 * before they emit runFinished(). One run is current at a time: starting another cancels it, and a
 * counter makes late answers of the old one harmless.
 */
#include "whatsapp/WhatsAppInstaller.h"

#include "config/ConfigStore.h"
#include "config/WhatsAppSettings.h"
#include "platform/ChildEnvironment.h"
#include "platform/OrvLog.h"
#include "whatsapp/WhatsAppNode.h"
#include "whatsapp/WhatsAppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTimer>

#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// In bytes. More is kept than an error message shows, because integrityChecked() searches the kept
// output for npm's error code, which may stand well before the last lines.
constexpr qsizetype kOutputWindow = 8192;
// In characters, taken from the end of the output, where a failing command usually says why it
// stopped.
constexpr qsizetype kErrorTail = 800;
// Only these are copied, so a node_modules or dist folder lying in a source tree never gets into
// the build.
const QStringList kSourceItems{u"package.json"_s, u"package-lock.json"_s, u"tsconfig.json"_s, u"src"_s};
// The one dependency whose install script runs: it compiles its SQLite binding here.
// Every other package is installed with its scripts off.
constexpr char kNativeModule[] = "better-sqlite3";
// Beside the runtime folder: a run builds here and the result replaces the runtime
// folder only once it is whole.
constexpr char kStagingSuffix[] = ".install-";

// Finds staging folders by name: for a runtime folder "bridge" the pattern is "bridge.install-*",
// which matches "bridge.install-3fa9" but neither "bridge" nor "bridge.previous". The runtime path
// must not end in a slash, since its file name would then be empty.
QStringList stagingLeftovers(const QString &runtimeDir)
{
    const QFileInfo runtime(runtimeDir);
    QStringList paths;
    const QDir parent = runtime.absoluteDir();
    // Hidden entries are asked for because the runtime folder's own name may begin with a dot.
    // Links are left out, so only real folders are handed over for deletion.
    for (const QFileInfo &entry : parent.entryInfoList({runtime.fileName() + QLatin1StringView(kStagingSuffix) + u'*'},
                                                       QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks))
        paths.append(entry.absoluteFilePath());
    return paths;
}

// Copies a file or a folder with everything in it.
bool copyInstallerItem(const QString &from, const QString &to, QString &error)
{
    // Works depth first and stops at the first failure with `error` set. What was copied until
    // then stays, and the caller's fail() removes it with the whole staging folder.
    const QFileInfo info(from);
    if (info.isDir()) {
        if (!QDir().mkpath(to)) {
            error = u"Não foi possível criar "_s + to;
            return false;
        }
        const QDir dir(from);
        for (const QFileInfo &child : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            if (child.isSymLink())
                continue; // never follow links out of the sources
            if (!copyInstallerItem(child.absoluteFilePath(), to + u'/' + child.fileName(), error))
                return false;
        }
        return true;
    }
    // QFile::copy() refuses to overwrite, so the target must not exist yet; copySource() copies
    // into a newly named folder.
    if (!QFile::copy(from, to)) {
        error = u"Não foi possível copiar "_s + from + u" para "_s + to;
        return false;
    }
    return true;
}

// Deletes a file, a link or a whole folder. A path that is not there counts as success, so callers
// need not check first.
bool removeInstallerItem(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for one whose target is gone, so links are tested
    // separately; otherwise a dangling link would be left behind.
    if (!info.exists() && !info.isSymLink())
        return true;
    // A link to a folder goes to QFile::remove() below, which deletes the link and leaves the
    // folder it points to alone.
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

// The child and everything it started (npm runs node-gyp, make, the compiler).
void signalInstallerChild(QProcess *process, int signal)
{
    // Relies on the setpgid() call in runProgram(), which makes the child the leader of a group
    // numbered like its pid: for pid 4321, kill(-4321) reaches the whole group. processId() is 0
    // when the process is not running.
    const qint64 pid = process->processId();
    if (pid > 0) // a group id of 0 would be our own group
        ::kill(-pid_t(pid), signal);
}

// Why a run stopped. `output` is filled only when a command ran and ended with an error; a command
// that could not start or ran out of time leaves it empty.
struct InstallFailure {
    QString text;
    bool cancelled = false;
    QString output = {}; // what the failed command printed, when one failed
};

} // namespace

struct WhatsAppInstaller::Private {
    WhatsAppInstaller *q = nullptr;
    Config config;
    Stage stage;
    QString lastLogLine;
    // Set by checkNode() and kept after the run. npmPath() dereferences it, so it must be set
    // before that is called.
    std::optional<QString> nodePath;

    quint64 run = 0; // the current run; a step of an older run finds it changed
    bool running = false;
    // Becomes null by itself when the process object is deleted, so cancel() and the destructor
    // can test it at any time.
    QPointer<QProcess> child;
    QPointer<QTimer> childTimer;
    QString staging; // this run's folder, until it replaces the runtime folder
    // The last bytes printed by the current program, for its result or error message. runProgram()
    // empties it, so a result must be copied out before the next program starts.
    QByteArray window;
    // Bytes after the last newline, held until the rest of their line arrives.
    QByteArray partial;

    void setStage(Stage value)
    {
        // An unchanged value emits nothing, so listeners hear only real changes.
        if (stage == value)
            return;
        stage = std::move(value);
        Q_EMIT q->stageChanged();
    }
    void setLogLine(const QString &line)
    {
        if (lastLogLine == line)
            return;
        lastLogLine = line;
        Q_EMIT q->lastLogLineChanged();
    }

    QProcessEnvironment childEnvironment() const
    {
        // The minimal environment, with what npm needs to reach its registry: the user's
        // npm settings, proxies and certificate authorities. No key or token of the
        // application's reaches npm or the packages' build.
        QProcessEnvironment env = ChildEnvironment::minimal(ChildEnvironment::networkNames()
                                                            + QStringList{u"npm_config_*"_s, u"NPM_CONFIG_*"_s});
        const QString base = u"/usr/local/bin:/usr/bin:/bin"_s;
        // The fixed system folders come first and win over the user's. An empty user value is not
        // appended, because a trailing colon in PATH stands for the current folder.
        env.insert(u"PATH"_s, config.pathVariable.isEmpty() ? base : base + u':' + config.pathVariable);
        // Native modules build against the installed Node.js headers instead of fetching
        // prebuilt binaries or headers.
        env.insert(u"npm_config_build_from_source"_s, u"true"_s);
        // node-gyp looks for include/node below this folder, hence /usr for headers in
        // /usr/include/node. When the header is absent the setting is left alone.
        if (QFileInfo::exists(u"/usr/include/node/node.h"_s))
            env.insert(u"npm_config_nodedir"_s, u"/usr"_s);
        return env;
    }

    // Feeds both buffers: the tail for error messages and, when `stream` is set, the log line
    // shown to the user.
    void collect(const QByteArray &bytes, bool stream)
    {
        window += bytes;
        // Drops the oldest bytes: 8000 held plus 500 new make 8500, so the first 308 go.
        if (window.size() > kOutputWindow)
            window.remove(0, window.size() - kOutputWindow);
        partial += bytes;
        qsizetype newline;
        // One read may hold several lines or part of one. Decoding waits for the newline, so a
        // multi-byte character split between two reads is whole again by then.
        while ((newline = partial.indexOf('\n')) >= 0) {
            const QByteArray line = partial.left(newline);
            partial.remove(0, newline + 1);
            // Without streaming, lines are still taken out of the buffer but not shown.
            if (!stream)
                continue;
            QStringDecoder utf8(QStringDecoder::Utf8);
            const QString text = QString(utf8(line)).trimmed();
            if (!utf8.hasError() && !text.isEmpty())
                setLogLine(text);
        }
    }

    // Runs one program; `done` gets its output, or the failure.
    void runProgram(const QString &program, const QStringList &args, const QString &cwd, bool stream,
                    std::function<void(std::expected<QString, InstallFailure>)> done)
    {
        // Remembered so that finish() can tell whether this run is still the current one when the
        // program ends.
        const quint64 thisRun = run;
        window.clear();
        partial.clear();
        auto *process = new QProcess(q);
        process->setProgram(program);
        process->setArguments(args);
        process->setWorkingDirectory(cwd);
        process->setProcessEnvironment(childEnvironment());
        // Standard error arrives on the standard output channel, so one read handler sees both in
        // the order they were written.
        process->setProcessChannelMode(QProcess::MergedChannels);
        // A program that asks a question reads end of file instead of waiting for an answer nobody
        // can give.
        process->setStandardInputFile(QProcess::nullDevice());
        // Runs in the child between fork and exec, and gives it a process group of its own.
        // Without it signalInstallerChild() would find no group under the child's pid.
        process->setChildProcessModifier([] { ::setpgid(0, 0); });
        child = process;
        // Owned by the process, so it goes when the process object does.
        auto *timer = new QTimer(process);
        timer->setSingleShot(true);
        childTimer = timer;
        const QString commandLine = program + (args.isEmpty() ? QString() : u' ' + args.join(u' '));
        // Shared by the copies of finish() held by the handlers below, so whichever of failed
        // start, end or timeout comes first settles the outcome and the others do nothing.
        auto finished = std::make_shared<bool>(false);
        const auto finish = [this, process, finished, done, thisRun](std::expected<QString, InstallFailure> outcome) {
            if (*finished)
                return;
            *finished = true;
            // The clean-up comes before done(), since done() may start the next program.
            // deleteLater() keeps the object alive while its own signal handler is still on the
            // stack.
            process->disconnect(q);
            process->deleteLater();
            if (run != thisRun)
                return; // a newer run took over; this one was reported as cancelled
            done(std::move(outcome));
        };
        QObject::connect(process, &QProcess::readyReadStandardOutput, q,
                         [this, process, stream] { collect(process->readAllStandardOutput(), stream); });
        QObject::connect(process, &QProcess::errorOccurred, q, [process, finish](QProcess::ProcessError error) {
            // Other errors, such as a crash, are also followed by finished(), which reports them.
            // After a failed start finished() never comes, so it must be handled here.
            if (error == QProcess::FailedToStart)
                finish(std::unexpected(InstallFailure{u"Falha ao executar processo: "_s + process->errorString()}));
        });
        QObject::connect(process, &QProcess::finished, q,
                         [this, process, finish, commandLine](int code, QProcess::ExitStatus status) {
                             // Takes what was printed since the last read signal, so the tail is
                             // complete before it is turned into text.
                             collect(process->readAllStandardOutput(), false);
                             QStringDecoder utf8(QStringDecoder::Utf8);
                             QString output = utf8(window);
                             if (utf8.hasError())
                                 output.clear();
                             // The code means nothing after a crash, so a fixed 128 + 9 = 137
                             // stands for any abnormal end and cannot be taken for success.
                             const int exitCode = status == QProcess::NormalExit ? code : 128 + SIGKILL;
                             if (exitCode == 0)
                                 return finish(output);
                             finish(std::unexpected(InstallFailure{u"Comando '"_s + commandLine + u"' falhou ("_s
                                                                       + QString::number(exitCode) + u"). Últimas linhas:\n"_s
                                                                       + output.right(kErrorTail),
                                                                   false, output}));
                         });
        QObject::connect(timer, &QTimer::timeout, q, [process, finish, commandLine] {
            // Kills the whole group, as npm's own children would otherwise go on writing into the
            // staging folder that fail() is about to delete.
            signalInstallerChild(process, SIGKILL);
            finish(std::unexpected(InstallFailure{u"Comando '"_s + commandLine + u"' excedeu o tempo limite."_s}));
        });
        timer->start(config.commandTimeout);
        process->start();
    }

    // Ends the current run, whether by error or by cancel(). A step must return right after
    // calling it, because listeners may react to runFinished() at once.
    void fail(const InstallFailure &failure)
    {
        running = false;
        // Nothing half installed: the runtime folder is as it was before the run.
        if (!staging.isEmpty() && !failure.cancelled)
            removeInstallerItem(std::exchange(staging, QString()));
        // cancel() has already taken over the staging folder by now, because a child may still be
        // writing to it.
        if (failure.cancelled) {
            setStage(Stage::failed(u"Cancelado"_s));
        } else {
            setStage(Stage::failed(failure.text));
            qCWarning(OrvLog::whatsapp, "Bridge install failed: %s", qUtf8Printable(failure.text));
        }
        Q_EMIT q->runFinished();
    }

    // Prefers the npm beside the Node.js found: /usr/bin/node gives /usr/bin/npm. The fallback
    // path is returned unchecked, and npmInstall() tests it before use. A value always comes back,
    // so callers may dereference it.
    std::optional<QString> npmPath() const
    {
        const QString sibling = QFileInfo(*nodePath).absolutePath() + u"/npm"_s;
        const QFileInfo info(sibling);
        if (info.isFile() && info.isExecutable())
            return sibling;
        return u"/usr/local/bin/npm"_s;
    }

    void checkNode()
    {
        setStage(Stage{Stage::Kind::checkingNode, {}});
        // A missing Node.js ends the run here, synchronously, so runFinished() can be emitted
        // before runInstall() has returned.
        const std::optional<QString> node = WhatsAppNode::locate(config.nodeCandidates, config.pathVariable);
        if (!node)
            return fail({u"Node.js não encontrado. Instale com: sudo apt install nodejs npm"_s});
        if (nodePath != node) {
            nodePath = node;
            Q_EMIT q->nodePathChanged();
        }
        // Must come before the version check, which runs in this folder: a program cannot start in
        // a working folder that does not exist.
        QDir().mkpath(config.dataDir);
        runProgram(*node, {u"--version"_s}, config.dataDir, false, [this](std::expected<QString, InstallFailure> out) {
            if (!out)
                return fail(out.error());
            const QString version = out->trimmed();
            const std::optional<int> major = WhatsAppNode::parseMajor(version);
            // A version with no readable major number is let through; only a known one below 18
            // stops the run. So 17 fails and 18 passes.
            if (major && *major < 18)
                return fail({u"Node "_s + version
                             + u" é muito antigo (precisa de v18+). Atualize com: sudo apt install nodejs"_s});
            setLogLine(u"Node "_s + version + u" encontrado em "_s + *nodePath);
            copySource();
        });
    }

    void copySource()
    {
        setStage(Stage{Stage::Kind::copyingSource, {}});
        QString source;
        for (const QString &candidate : std::as_const(config.sourceCandidates)) {
            // The first candidate holding a package.json wins, so the order set in the
            // configuration decides between installed and build-tree sources.
            if (QFileInfo(candidate + u"/package.json"_s).isFile()) {
                source = candidate;
                break;
            }
        }
        if (source.isEmpty())
            return fail({u"Recursos do bridge não foram encontrados no app."_s});
        // npm installs exactly what the lock file names, each package checked against its
        // hash there; without it nothing could be checked.
        if (!QFileInfo(source + u"/package-lock.json"_s).isFile())
            return fail({u"O package-lock.json do bridge não está nos recursos do app; sem ele os pacotes não podem "
                         u"ser verificados. Reinstale o OrvaneTerm."_s});
        // Done before this run names its own folder, which therefore cannot be among those
        // deleted.
        for (const QString &leftover : stagingLeftovers(config.runtimeDir))
            removeInstallerItem(leftover); // of a run that did not end (the application was killed)
        // The random number is written in hexadecimal: 48879 gives the ending ".install-beef".
        // Staying beside the runtime folder lets putInPlace() use plain renames.
        staging = config.runtimeDir + QLatin1StringView(kStagingSuffix)
                  + QString::number(QRandomGenerator::system()->generate(), 16);
        if (!QDir().mkpath(staging))
            return fail({u"Não foi possível criar "_s + staging});
        for (const QString &item : kSourceItems) {
            const QString from = source + u'/' + item;
            // An absent item is skipped without an error; package.json and the lock file are known
            // to exist from the checks above.
            if (!QFileInfo::exists(from))
                continue;
            QString error;
            if (!copyInstallerItem(from, staging + u'/' + item, error))
                return fail({error});
        }
        setLogLine(u"Fontes copiadas para "_s + config.runtimeDir);
        npmInstall();
    }

    void npmInstall()
    {
        setStage(Stage{Stage::Kind::installingDeps, {}});
        if (!nodePath)
            return fail({u"Node.js não encontrado. Instale com: sudo apt install nodejs npm"_s});
        const QString npm = *npmPath();
        const QFileInfo info(npm);
        if (!info.isFile() || !info.isExecutable())
            return fail({u"npm não encontrado ao lado do Node. Reinstale o Node."_s});
        // Exactly the lock file's packages, each checked against its integrity hash, with
        // every install script off; then the one native module is built on its own.
        runProgram(npm, {u"ci"_s, u"--ignore-scripts"_s, u"--no-audit"_s, u"--no-fund"_s, u"--no-progress"_s}, staging,
                   true, [this, npm](std::expected<QString, InstallFailure> out) {
                       // Only this step downloads the packages, so only its failures are examined
                       // for an integrity error.
                       if (!out)
                           return fail(integrityChecked(out.error()));
                       // The flag turns scripts back on for this one package, even if the user's
                       // npm settings turn them off. Foreground scripts print through npm, so
                       // compiler lines reach the log line and any error message.
                       runProgram(npm,
                                  {u"rebuild"_s, QString::fromLatin1(kNativeModule), u"--ignore-scripts=false"_s,
                                   u"--foreground-scripts"_s},
                                  staging, true, [this](std::expected<QString, InstallFailure> rebuilt) {
                                      if (!rebuilt)
                                          return fail(rebuilt.error());
                                      npmBuild();
                                  });
                   });
    }

    // npm's integrity failure said in words: what was downloaded is not what the lock
    // file names, and nothing was installed.
    static InstallFailure integrityChecked(InstallFailure failure)
    {
        // Searches all the kept output, but quotes only its end. Other failures pass through
        // unchanged.
        if (failure.output.contains(u"EINTEGRITY"_s))
            failure.text = u"A verificação de integridade falhou: um pacote baixado não confere com o hash do "
                           u"package-lock.json. Nada foi instalado. Últimas linhas:\n"_s
                           + failure.output.right(kErrorTail);
        return failure;
    }

    // The built folder takes the runtime folder's place; the old one goes only after.
    std::optional<QString> putInPlace()
    {
        // With a runtime folder "bridge": "bridge" becomes "bridge.previous", the staging folder
        // becomes "bridge", then "bridge.previous" is deleted. An error is returned as text, with
        // the staging path still set so that fail() removes that folder.
        const QString previous = config.runtimeDir + u".previous"_s;
        // A copy left by an earlier run would make the rename below fail, as a folder is not
        // renamed onto an existing one.
        removeInstallerItem(previous);
        const bool hadRuntime = QFileInfo::exists(config.runtimeDir);
        if (hadRuntime && !QDir().rename(config.runtimeDir, previous))
            return u"Não foi possível substituir "_s + config.runtimeDir;
        if (!QDir().rename(staging, config.runtimeDir)) {
            // Puts the old bridge back, so a failed swap still leaves the user with the one they
            // had.
            if (hadRuntime)
                QDir().rename(previous, config.runtimeDir);
            return u"Não foi possível substituir "_s + config.runtimeDir;
        }
        // The path no longer names a folder of this run, and fail() or cancel() must not act on
        // it.
        staging.clear();
        removeInstallerItem(previous);
        return std::nullopt;
    }

    void npmBuild()
    {
        setStage(Stage{Stage::Kind::building, {}});
        if (!nodePath)
            return fail({u"Node.js não encontrado. Instale com: sudo apt install nodejs npm"_s});
        runProgram(*npmPath(), {u"run"_s, u"build"_s}, staging, true,
                   [this](std::expected<QString, InstallFailure> out) {
                       if (!out)
                           return fail(out.error());
                       // An exit code of 0 does not prove that the entry point was written.
                       // Checking in the staging folder keeps an incomplete build from replacing a
                       // working one.
                       if (!QFileInfo(staging + u"/dist/index.js"_s).isFile())
                           return fail({u"Build terminou mas dist/index.js não foi gerado."_s});
                       if (const std::optional<QString> error = putInPlace())
                           return fail({*error});
                       // Recorded only after the swap, so isInstalled() never sees the new version
                       // number paired with the old folder.
                       if (config.config)
                           config.config->set(Settings::whatsAppInstalledBridgeVersion, QString::fromLatin1(kBridgeVersion));
                       // Cleared before the signals, so a listener that asks isRunning() or starts
                       // another run sees this one as over.
                       running = false;
                       setStage(Stage{Stage::Kind::ready, {}});
                       qCInfo(OrvLog::whatsapp, "Bridge installed successfully");
                       Q_EMIT q->runFinished();
                   });
    }
};

QString WhatsAppInstaller::Stage::description() const
{
    switch (kind) {
    case Kind::idle: return u"Não iniciado"_s;
    case Kind::checkingNode: return u"Procurando Node.js..."_s;
    case Kind::copyingSource: return u"Copiando arquivos do bridge..."_s;
    case Kind::installingDeps: return u"Instalando dependências (pode levar 1-2 minutos)..."_s;
    case Kind::building: return u"Compilando bridge..."_s;
    case Kind::ready: return u"Pronto"_s;
    // The reason is appended, so a cancelled run reads "Falha: Cancelado".
    case Kind::failed: return u"Falha: "_s + failure;
    }
    // Reached only by a value outside the enumeration. The switch has no default, which lets the
    // compiler point out a newly added kind that lacks a text.
    return {};
}

// True for the four working stages; idle, ready and failed are resting ones.
bool WhatsAppInstaller::Stage::isBusy() const
{
    return kind == Kind::checkingNode || kind == Kind::copyingSource || kind == Kind::installingDeps
        || kind == Kind::building;
}

WhatsAppInstaller::Config WhatsAppInstaller::applicationConfig(ConfigStore &config)
{
    Config c;
    c.config = &config;
    c.dataDir = WhatsAppPaths::dataDir();
    c.runtimeDir = WhatsAppPaths::runtimeDir();
    c.nodeCandidates = WhatsAppNode::defaultCandidates();
    c.pathVariable = qEnvironmentVariable("PATH");
    // The installed resource folder, then the sources of a build tree.
    const QString appDir = QCoreApplication::applicationDirPath();
    c.sourceCandidates = {appDir + u"/../share/orvaneterm/whatsapp-bridge"_s, appDir + u"/whatsapp-bridge"_s};
    QDir dir(appDir);
    // Tries the application folder itself and up to seven parents, since the depth of a build tree
    // varies. For /work/build/bin that gives /work/build/bin/backend/whatsapp, then
    // /work/build/backend/whatsapp, and so on; cdUp() fails at the root and ends the walk.
    for (int i = 0; i < 8; ++i) {
        c.sourceCandidates.append(dir.absolutePath() + u"/backend/whatsapp"_s);
        if (!dir.cdUp())
            break;
    }
    return c;
}

WhatsAppInstaller::WhatsAppInstaller(Config config, QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->q = this;
    d->config = std::move(config);
}

WhatsAppInstaller::~WhatsAppInstaller()
{
    // Kills the whole group, where QProcess's destructor would end only the direct child. The
    // staging folder stays on disk, and copySource() deletes it in the next run.
    if (d->child)
        signalInstallerChild(d->child, SIGKILL);
}

WhatsAppInstaller::Stage WhatsAppInstaller::stage() const { return d->stage; }
QString WhatsAppInstaller::lastLogLine() const { return d->lastLogLine; }
std::optional<QString> WhatsAppInstaller::nodePath() const { return d->nodePath; }
bool WhatsAppInstaller::isRunning() const { return d->running; }

// Needs both the built entry point and the recorded version. A bridge built for another
// kBridgeVersion counts as not installed although its files are there, and without a settings
// store the answer is always false.
bool WhatsAppInstaller::isInstalled() const
{
    if (!QFileInfo(d->config.runtimeDir + u"/dist/index.js"_s).isFile() || !d->config.config)
        return false;
    return d->config.config->get(Settings::whatsAppInstalledBridgeVersion) == QString::fromLatin1(kBridgeVersion);
}

// Changes the shown stage only; nothing on disk or in the settings is checked or written.
void WhatsAppInstaller::markReady() { d->setStage(Stage{Stage::Kind::ready, {}}); }

void WhatsAppInstaller::runInstall(bool)
{
    // With run 4 in progress, cancel() makes the counter 5 and the next line makes it 6, so an
    // answer belonging to run 4 is dropped.
    cancel();
    ++d->run;
    d->running = true;
    d->checkNode();
}

void WhatsAppInstaller::reinstall()
{
    cancel();
    // Unlike a plain runInstall(), the old bridge is gone before the new one is built, so a
    // failure leaves none installed. The version is blanked too, so the settings do not claim one.
    removeInstallerItem(d->config.runtimeDir);
    if (d->config.config)
        d->config.config->set(Settings::whatsAppInstalledBridgeVersion, QString());
    runInstall(true);
}

void WhatsAppInstaller::cancel()
{
    // Makes a second call harmless: reinstall() cancels and then runInstall() cancels again, but
    // runFinished() is emitted once for the stopped run.
    if (!d->running)
        return;
    ++d->run; // the running step's answer is dropped
    // Taken out of the shared state first, so the clean-up below keeps its own copy of the path
    // and a new run can set another.
    const QString staging = std::exchange(d->staging, QString());
    if (QProcess *child = d->child) {
        // Cuts the output and end handlers tied to this object, so the dying program can no longer
        // change the log line or the buffers, which a new run may already be using.
        child->disconnect(this);
        signalInstallerChild(child, SIGTERM);
        // Let go of it: it is reaped when it has ended, not waited for; then what it
        // was building goes.
        child->setParent(nullptr);
        // The process itself is the context object, so this clean-up works even if the installer
        // is destroyed first. The folder is deleted only after the child has ended, as it could
        // still be writing there.
        connect(child, &QProcess::finished, child, [child, staging] {
            if (!staging.isEmpty())
                removeInstallerItem(staging);
            child->deleteLater();
        });
    } else if (!staging.isEmpty()) {
        removeInstallerItem(staging);
    }
    // Sets the cancelled stage and emits runFinished() at once, without waiting for the child to
    // end.
    d->fail({QString(), true});
}

} // namespace orv

#include "moc_WhatsAppInstaller.cpp"
