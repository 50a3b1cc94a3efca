#include "media/LocalWhisperInstaller.h"

#include "config/ConfigStore.h"
#include "config/MediaSettings.h"
#include "files/ToolRunner.h"
#include "media/AudioExtractor.h"
#include "media/OutputLineSplitter.h"
#include "platform/AppPaths.h"
#include "platform/ChildEnvironment.h"
#include "platform/Graphemes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <expected>
#include <mutex>

// Resources of a static library are only linked in when something references their
// initialiser, and Q_INIT_RESOURCE must be used outside any namespace.
static void initWhisperResources()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(whisper_local); });
}

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace orv {

namespace {

constexpr qsizetype kLogLineCharacters = 400;
const QString kBundledSources = u":/orv/whisper-local"_s;
const QString kBundleMissing = u"Fontes do Whisper local não estão no app. Reinstale o OrvaneTerm."_s;
const QString kCommandFailed = u"Falha ao instalar dependências do Whisper."_s;
// The runtime's files: the script, the requirements of the runtime and those of the
// build tools (pip, setuptools, wheel) installed first, both with a hash for every file.
const QString kBuildRequirements = u"requirements-build.txt"_s;
const QStringList kRuntimeFiles{u"transcriber.py"_s, u"requirements.txt"_s, kBuildRequirements};
// Beside the runtime folder: an install builds here and takes the folder's place only
// once it is whole.
constexpr char kStagingSuffix[] = ".install-";

QString unhashedText(const QStringList &requirements)
{
    return u"Os requisitos do Whisper local não trazem o hash de cada pacote (faltam em: "_s + requirements.join(u", "_s)
           + u"); sem eles nada pode ser verificado, e nada foi instalado. Reinstale o OrvaneTerm."_s;
}

// pip's own words for a requirements file that does not hold, said for the user.
std::optional<QString> hashFailureText(const QString &output)
{
    if (output.contains(u"DO NOT MATCH THE HASHES"_s))
        return u"A verificação de integridade falhou: um pacote baixado não confere com o hash dos requisitos do "
               u"Whisper local. Nada foi instalado."_s;
    if (output.contains(u"--require-hashes mode"_s))
        return u"Os requisitos do Whisper local não trazem o hash ou a versão exata de cada pacote; nada foi "
               u"instalado. Reinstale o OrvaneTerm."_s;
    return std::nullopt;
}

bool removeWhisperFolder(const QString &path)
{
    return !QFileInfo::exists(path) || QDir(path).removeRecursively();
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Why a step stopped: a message for the user, or a cancellation.
struct StepFailure {
    bool cancelled = false;
    QString message;
};

} // namespace

LocalWhisperInstaller::LocalWhisperInstaller(ConfigStore &config, Services services, QObject *parent)
    : QObject(parent), m_config(config), m_services(std::move(services))
{
    if (m_services.folder.isEmpty())
        m_services.folder = supportDirectory();
    if (m_services.sources.isEmpty()) {
        initWhisperResources();
        m_services.sources = kBundledSources;
    }
    if (!m_services.findFFmpeg)
        m_services.findFFmpeg = [] { return AudioExtractor::findFFmpeg(); };
    if (!m_services.findPython)
        m_services.findPython = [] { return findPython(); };
}

LocalWhisperInstaller::~LocalWhisperInstaller()
{
    if (m_cancel)
        m_cancel->cancel();
    m_install.waitForFinished();
    m_probe.waitForFinished();
}

QString LocalWhisperInstaller::supportDirectory()
{
    return AppPaths::baseDirectory() + u"/whisper"_s;
}

bool LocalWhisperInstaller::pythonVersionOK(const QString &path)
{
    ToolRun run;
    run.program = path;
    run.arguments = {u"-c"_s, u"import sys; raise SystemExit(0 if sys.version_info >= (3, 10) else 1)"_s};
    run.timeout = 20s;
    return ToolRunner::run(run).succeeded();
}

std::optional<QString> LocalWhisperInstaller::findPython()
{
    QStringList candidates{u"/usr/local/bin/python3"_s, u"/usr/bin/python3"_s};
    if (const auto onPath = ToolRunner::resolve(u"python3"_s); onPath && !candidates.contains(*onPath))
        candidates.append(*onPath);
    for (const QString &candidate : candidates) {
        if (isExecutableFile(candidate) && pythonVersionOK(candidate))
            return candidate;
    }
    return std::nullopt;
}

QStringList LocalWhisperInstaller::unhashedRequirements(const QByteArray &requirementsFile)
{
    static const QRegularExpression sha256(u"(^|\\s)--hash[= ]sha256:[0-9a-fA-F]{64}(\\s|$)"_s);
    static const QRegularExpression comment(u"(^|\\s)#.*$"_s);
    QStringList unhashed;
    QString logical;
    const QStringList lines = QString::fromUtf8(requirementsFile).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        line.remove(comment);
        // A backslash at the end continues the requirement on the next line.
        if (line.trimmed().endsWith(u'\\')) {
            logical += line.trimmed().chopped(1) + u' ';
            if (i + 1 < lines.size())
                continue;
        } else {
            logical += line;
        }
        const QString requirement = std::exchange(logical, QString()).simplified();
        if (requirement.isEmpty())
            continue;
        const QString first = requirement.section(u' ', 0, 0);
        if (first.startsWith(u'-')) {
            // Options are pip's; one that brings in requirements of its own cannot be checked here.
            static const QStringList including{u"-r"_s, u"--requirement"_s, u"-c"_s, u"--constraint"_s, u"-e"_s,
                                               u"--editable"_s};
            if (including.contains(first.section(u'=', 0, 0)))
                unhashed.append(requirement);
            continue;
        }
        if (!first.contains(u"=="_s) || !sha256.match(requirement).hasMatch())
            unhashed.append(first);
    }
    return unhashed;
}

bool LocalWhisperInstaller::runtimeReady(const QString &folder, const ConfigStore &config, bool ffmpegFound)
{
    const QDir dir(folder);
    return isExecutableFile(dir.filePath(u".venv/bin/python3"_s)) && QFileInfo(dir.filePath(u"transcriber.py"_s)).isFile()
           && config.get(Settings::whisperInstalledVersion) == QLatin1StringView(kVersion) && ffmpegFound;
}

bool LocalWhisperInstaller::isReady() const
{
    return runtimeReady(m_services.folder, m_config, m_ffmpegPath.has_value());
}

void LocalWhisperInstaller::setStage(Stage stage)
{
    if (stage == m_stage)
        return;
    m_stage = std::move(stage);
    Q_EMIT changed();
}

void LocalWhisperInstaller::setLastLogLine(const QString &line)
{
    if (line == m_lastLogLine)
        return;
    m_lastLogLine = line;
    Q_EMIT changed();
}

void LocalWhisperInstaller::refresh()
{
    const quint64 ticket = ++m_refreshTicket;
    m_probe = QtConcurrent::run([this, ticket, findFFmpeg = m_services.findFFmpeg, findPython = m_services.findPython] {
        const Probe probe{findFFmpeg(), findPython()};
        QMetaObject::invokeMethod(
            this,
            [this, ticket, probe] {
                // A newer refresh answers for itself.
                if (ticket == m_refreshTicket)
                    applyRefresh(probe);
            },
            Qt::QueuedConnection);
    });
}

void LocalWhisperInstaller::applyRefresh(const Probe &probe)
{
    const bool pathsChanged = probe.ffmpeg != m_ffmpegPath || probe.python != m_pythonPath;
    m_ffmpegPath = probe.ffmpeg;
    m_pythonPath = probe.python;
    if (isReady())
        setStage({Stage::Kind::ready, {}});
    else if (m_stage.kind == Stage::Kind::idle || m_stage.kind == Stage::Kind::ready)
        setStage(m_ffmpegPath ? Stage{} : Stage::failed(u"FFmpeg não encontrado. Instale com sudo apt install ffmpeg."_s));
    if (pathsChanged)
        Q_EMIT changed();
    Q_EMIT refreshed();
}

void LocalWhisperInstaller::reinstall()
{
    if (m_cancel)
        m_cancel->cancel();
    const quint64 generation = ++m_generation;
    m_cancel = CancellationToken();
    const CancellationToken cancel = *m_cancel;
    // The new install starts once the cancelled one has stopped its command.
    m_install = QtConcurrent::run([this, previous = m_install, generation, cancel]() mutable {
        previous.waitForFinished();
        install(generation, cancel);
    });
}

void LocalWhisperInstaller::post(quint64 generation, std::function<void()> change)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation, change = std::move(change)] {
            if (generation == m_generation)
                change();
        },
        Qt::QueuedConnection);
}

void LocalWhisperInstaller::install(quint64 generation, const CancellationToken &cancel)
{
    const auto stage = [this, generation](Stage s) { post(generation, [this, s] { setStage(s); }); };
    const auto log = [this, generation](const QString &line) { post(generation, [this, line] { setLastLogLine(line); }); };
    const QDir folder(m_services.folder);
    QString staging; // this install's folder, once the sources are checked
    const auto inStaging = [&staging](const QString &name) -> QString { return staging + u'/' + name; };

    stage({Stage::Kind::checking, {}});
    log(QString());
    const std::optional<QString> ffmpeg = m_services.findFFmpeg();
    post(generation, [this, ffmpeg] {
        m_ffmpegPath = ffmpeg;
        Q_EMIT changed();
    });
    if (!ffmpeg) {
        stage(Stage::failed(u"FFmpeg não encontrado. Instale com: sudo apt install ffmpeg"_s));
        return;
    }
    const std::optional<QString> python = m_services.findPython();
    if (!python) {
        stage(Stage::failed(u"Python 3.10+ não encontrado. Instale com: sudo apt install python3 python3-venv"_s));
        return;
    }
    post(generation, [this, python] {
        m_pythonPath = python;
        Q_EMIT changed();
    });

    // One command to its end; its output lines go to the log line as they come.
    const auto run = [&](const QString &program, const QStringList &arguments,
                         std::chrono::milliseconds timeout) -> std::expected<void, StepFailure> {
        if (cancel.isCancelled())
            return std::unexpected(StepFailure{true, {}});
        QString tail;
        QByteArray printed; // the last of it, for pip's reason
        OutputLineSplitter lines([&](const QString &line) {
            tail = Graphemes::suffix(line, kLogLineCharacters);
            log(tail);
        });
        const auto keep = [&printed, &lines](const QByteArray &bytes) {
            lines.append(bytes);
            printed += bytes;
            if (printed.size() > 64 * 1024)
                printed.remove(0, printed.size() - 64 * 1024);
        };
        ToolRun job;
        job.program = program;
        job.arguments = arguments;
        job.workingDirectory = staging;
        // pip's own settings (an index mirror, a certificate) and the proxies; no key or
        // token of the application's.
        job.inheritedNames = ChildEnvironment::networkNames() + QStringList{u"PIP_*"_s};
        job.environment = {{u"PATH"_s, u"/usr/local/bin:/usr/bin:/bin:"_s + qEnvironmentVariable("PATH")}};
        job.timeout = timeout;
        job.cancel = cancel;
        job.onStandardOutput = keep;
        job.onStandardError = keep;
        const ToolResult result = ToolRunner::run(job);
        if (result.cancelled)
            return std::unexpected(StepFailure{true, {}});
        if (!result.started)
            return std::unexpected(StepFailure{false, result.startError});
        if (!result.succeeded()) {
            const QString output = QString::fromUtf8(printed);
            return std::unexpected(StepFailure{false, hashFailureText(output).value_or(tail.isEmpty() ? kCommandFailed : tail)});
        }
        return {};
    };
    // Before anything is written: the runtime's files are all there and every
    // requirement carries its hash.
    const auto checkSources = [&]() -> std::expected<void, StepFailure> {
        const QDir sources(m_services.sources);
        QStringList unhashed;
        for (const QString &name : kRuntimeFiles) {
            QFile source(sources.filePath(name));
            if (!sources.exists() || !source.open(QIODevice::ReadOnly))
                return std::unexpected(StepFailure{false, kBundleMissing});
            if (name.startsWith(u"requirements"_s))
                unhashed += unhashedRequirements(source.readAll());
        }
        if (!unhashed.isEmpty())
            return std::unexpected(StepFailure{false, unhashedText(unhashed)});
        return {};
    };
    const auto copySources = [&]() -> std::expected<void, StepFailure> {
        const QFileInfo runtime(folder.path());
        if (!AppPaths::ensurePrivateDirectory(runtime.absolutePath()))
            return std::unexpected(StepFailure{false, u"Não foi possível criar a pasta "_s + runtime.absolutePath()});
        // Of an install that did not end (the application was killed).
        for (const QFileInfo &leftover : runtime.absoluteDir().entryInfoList(
                 {runtime.fileName() + QLatin1StringView(kStagingSuffix) + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks))
            removeWhisperFolder(leftover.absoluteFilePath());
        staging = folder.path() + QLatin1StringView(kStagingSuffix)
                  + QString::number(QRandomGenerator::system()->generate(), 16);
        if (!AppPaths::ensurePrivateDirectory(staging))
            return std::unexpected(StepFailure{false, u"Não foi possível criar a pasta "_s + staging});
        const QDir sources(m_services.sources);
        for (const QString &name : kRuntimeFiles) {
            QFile source(sources.filePath(name));
            if (!source.copy(inStaging(name)))
                return std::unexpected(StepFailure{false, source.errorString()});
            // Files from the application's resources come read-only.
            QFile::setPermissions(inStaging(name), QFile::ReadOwner | QFile::WriteOwner);
        }
        return {};
    };
    // The whole new runtime takes the old one's place; the old one goes only after.
    const auto putInPlace = [&]() -> std::expected<void, StepFailure> {
        const QString previous = folder.path() + u".previous"_s;
        removeWhisperFolder(previous);
        const bool hadRuntime = QFileInfo::exists(folder.path());
        const StepFailure failed{false, u"Não foi possível substituir a pasta "_s + folder.path()};
        if (hadRuntime && !QDir().rename(folder.path(), previous))
            return std::unexpected(failed);
        if (!QDir().rename(staging, folder.path())) {
            if (hadRuntime)
                QDir().rename(previous, folder.path());
            return std::unexpected(failed);
        }
        removeWhisperFolder(previous);
        return {};
    };

    stage({Stage::Kind::copying, {}});
    auto outcome = checkSources();
    if (outcome)
        outcome = copySources();
    // The environment is made in the new folder and run from the runtime folder once in
    // place; only its interpreter is used, through its relative link, never its scripts.
    const QString venvPython = inStaging(u".venv/bin/python3"_s);
    if (outcome) {
        stage({Stage::Kind::creatingVenv, {}});
        log(u"python3 -m venv .venv"_s);
        outcome = run(*python, {u"-m"_s, u"venv"_s, inStaging(u".venv"_s)}, 10min);
    }
    if (outcome) {
        // pip and the build tools first, from their own file of hashes: the new pip is
        // checked like everything else, and so is what builds the packages that come as
        // sources (no isolated build that would fetch its tools unchecked).
        stage({Stage::Kind::installingDeps, {}});
        outcome = run(venvPython,
                      {u"-m"_s, u"pip"_s, u"install"_s, u"--require-hashes"_s, u"--only-binary"_s, u":all:"_s,
                       u"--upgrade"_s, u"-r"_s, inStaging(kBuildRequirements)},
                      30min);
    }
    if (outcome)
        outcome = run(venvPython,
                      {u"-m"_s, u"pip"_s, u"install"_s, u"--require-hashes"_s, u"--no-build-isolation"_s, u"-r"_s,
                       inStaging(u"requirements.txt"_s)},
                      2h);
    if (outcome)
        outcome = putInPlace();
    if (!outcome) {
        // Nothing half installed: the runtime folder is as it was.
        if (!staging.isEmpty() && QFileInfo::exists(staging))
            removeWhisperFolder(staging);
        stage(outcome.error().cancelled ? Stage{} : Stage::failed(outcome.error().message));
        return;
    }
    post(generation, [this] {
        m_config.set(Settings::whisperInstalledVersion, QString::fromLatin1(kVersion));
        setStage({Stage::Kind::ready, {}});
        setLastLogLine(u"Whisper local pronto"_s);
    });
}

} // namespace orv

#include "moc_LocalWhisperInstaller.cpp"
