#include "media/LocalWhisperInstaller.h"

#include "config/ConfigStore.h"
#include "config/MediaSettings.h"
#include "files/ToolRunner.h"
#include "media/AudioExtractor.h"
#include "media/OutputLineSplitter.h"
#include "platform/AppPaths.h"
#include "platform/Graphemes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

LocalWhisperInstaller &LocalWhisperInstaller::shared()
{
    static LocalWhisperInstaller installer(ConfigStore::shared(), {});
    return installer;
}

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
        OutputLineSplitter lines([&](const QString &line) {
            tail = Graphemes::suffix(line, kLogLineCharacters);
            log(tail);
        });
        ToolRun job;
        job.program = program;
        job.arguments = arguments;
        job.workingDirectory = folder.path();
        const QString home = qEnvironmentVariable("HOME");
        job.environment = {{u"PATH"_s, u"/usr/local/bin:/usr/bin:/bin:"_s + qEnvironmentVariable("PATH")},
                           {u"HOME"_s, home.isEmpty() ? QDir::homePath() : home}};
        job.timeout = timeout;
        job.cancel = cancel;
        job.onStandardOutput = [&lines](const QByteArray &bytes) { lines.append(bytes); };
        job.onStandardError = [&lines](const QByteArray &bytes) { lines.append(bytes); };
        const ToolResult result = ToolRunner::run(job);
        if (result.cancelled)
            return std::unexpected(StepFailure{true, {}});
        if (!result.started)
            return std::unexpected(StepFailure{false, result.startError});
        if (!result.succeeded())
            return std::unexpected(StepFailure{false, tail.isEmpty() ? kCommandFailed : tail});
        return {};
    };
    const auto copySources = [&]() -> std::expected<void, StepFailure> {
        if (!AppPaths::ensurePrivateDirectory(folder.path()))
            return std::unexpected(StepFailure{false, u"Não foi possível criar a pasta "_s + folder.path()});
        const QDir sources(m_services.sources);
        if (!sources.exists())
            return std::unexpected(StepFailure{false, kBundleMissing});
        for (const QString &name : {u"transcriber.py"_s, u"requirements.txt"_s}) {
            QFile source(sources.filePath(name));
            if (!source.exists())
                return std::unexpected(StepFailure{false, kBundleMissing});
            QFile old(folder.filePath(name));
            if (old.exists() && !old.remove())
                return std::unexpected(StepFailure{false, old.errorString()});
            if (!source.copy(folder.filePath(name)))
                return std::unexpected(StepFailure{false, source.errorString()});
            // Files from the application's resources come read-only.
            QFile::setPermissions(folder.filePath(name), QFile::ReadOwner | QFile::WriteOwner);
        }
        return {};
    };

    stage({Stage::Kind::copying, {}});
    auto outcome = copySources();
    if (outcome) {
        stage({Stage::Kind::creatingVenv, {}});
        log(u"python3 -m venv .venv"_s);
        outcome = run(*python, {u"-m"_s, u"venv"_s, folder.filePath(u".venv"_s)}, 10min);
    }
    const QString pip = folder.filePath(u".venv/bin/pip"_s);
    if (outcome) {
        stage({Stage::Kind::installingDeps, {}});
        outcome = run(pip, {u"install"_s, u"--upgrade"_s, u"pip"_s}, 30min);
    }
    if (outcome)
        outcome = run(pip, {u"install"_s, u"-r"_s, folder.filePath(u"requirements.txt"_s)}, 2h);
    if (!outcome) {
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
