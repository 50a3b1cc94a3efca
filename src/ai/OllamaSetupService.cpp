/*
 * Takes a machine from having no Ollama to having a listed model: it checks the status, installs
 * through Homebrew or a digest-checked script, starts the server and pulls models. The operations
 * are asynchronous chains of callbacks, and each publishes its progress through setStep(),
 * appendLog() or the pull text, followed by changed(). Child processes report through signals,
 * while blocking HTTP work runs in m_pool and returns its result by a queued call, so members are
 * changed on the service's own thread. Pool tasks work on copies of what they need and reach the
 * service through a QPointer. Whether the configured server is local decides if anything may be
 * installed or launched here.
 */
#include "ai/OllamaSetupService.h"

#include "ai/LLMSession.h"
#include "ai/ModelValidationService.h"
#include "ai/OllamaSetupSettings.h"
#include "ai/ProviderSettings.h"
#include "config/ConfigStore.h"
#include "config/SettingForms.h"
#include "platform/OrvLog.h"
#include "platform/SystemFacts.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QMetaMethod>
#include <QPointer>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace orv {

namespace Settings {
using namespace SettingForms;
// constinit guarantees initialisation at compile time, so these settings can be used from other
// static initialisers whatever the link order. The defaults come from functions evaluated when
// they are needed.
constinit const Setting<QString> ollamaInstallerURL =
    text("ollamaInstallerURL", [](const ConfigStore &) { return QStringLiteral("https://ollama.com/install.sh"); });
constinit const Setting<QString> ollamaInstallerSHA256 =
    text("ollamaInstallerSHA256", [](const ConfigStore &) { return QString(); });
constinit const Setting<QString> ollamaDownloadPage =
    text("ollamaDownloadPage", [](const ConfigStore &) { return QStringLiteral("https://ollama.com/download/linux"); });
} // namespace Settings

namespace {

// The installer is a shell script of a few kilobytes; anything far larger is not it.
constexpr qint64 kInstallerCap = qint64(4) << 20;

// Bytes that don't decode as UTF-8, such as a chunk cut inside a multi-byte character, give an
// empty string, and so does pure white space. The callers skip empty chunks, so neither adds a
// blank line to the log.
QString trimmedChunk(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    if (text.contains(QChar::ReplacementCharacter))
        return {};
    return text.trimmed();
}

} // namespace

OllamaSetupService::Options OllamaSetupService::defaultOptions()
{
    Options o;
    // These places are looked at before the shell is asked, so an installation outside the search
    // path is still found.
    o.programLocations = {u"/usr/local/bin/ollama"_s, u"/usr/bin/ollama"_s,
                          u"/home/linuxbrew/.linuxbrew/bin/ollama"_s,
                          QDir::homePath() + u"/.ollama/bin/ollama"_s};
    return o;
}

// Built on the first call and shared afterwards, so callers may keep the reference. The final flag
// is true for the first entry alone.
const QList<OllamaModelInfo> &OllamaSetupService::recommendedModels()
{
    static const QList<OllamaModelInfo> models{
        {u"qwen2.5-coder:7b"_s, u"Qwen 2.5 Coder 7B"_s, u"~4.7 GB"_s,
         u"Especialista em código e comandos de terminal. Melhor custo-benefício para dev."_s, true},
        {u"llama3.1:8b"_s, u"Llama 3.1 8B"_s, u"~4.7 GB"_s, u"Modelo geral da Meta. Bom em instruções e raciocínio."_s,
         false},
        {u"deepseek-coder-v2:16b"_s, u"DeepSeek Coder V2 16B"_s, u"~8.9 GB"_s,
         u"Excelente em código mas requer mais RAM (~16 GB)."_s, false},
        {u"codellama:7b"_s, u"Code Llama 7B"_s, u"~3.8 GB"_s, u"Modelo da Meta focado em código. Leve e rápido."_s,
         false},
        {u"mistral:7b"_s, u"Mistral 7B"_s, u"~4.1 GB"_s, u"Modelo europeu eficiente. Bom equilíbrio geral."_s, false},
    };
    return models;
}

// The configured digest may have upper-case letters or surrounding spaces, since it is normalised
// to the lower-case form that toHex() produces. A blank digest matches nothing, so a missing
// setting can't pass for agreement.
bool OllamaSetupService::installerMatches(const QByteArray &script, const QString &expectedHex)
{
    const QString expected = expectedHex.trimmed().toLower();
    if (expected.isEmpty())
        return false;
    return QString::fromLatin1(QCryptographicHash::hash(script, QCryptographicHash::Sha256).toHex()) == expected;
}

OllamaSetupService::OllamaSetupService(ConfigStore &config, Options options, QObject *parent)
    : QObject(parent), m_config(config), m_options(std::move(options))
{
}

// Cancelling comes first so that a worker inside a request can end early. Waiting then ensures
// that no pool task outlives the object; results already queued for it are discarded by QObject's
// destructor.
OllamaSetupService::~OllamaSetupService()
{
    m_cancel.cancel();
    m_pool.waitForDone();
}

// Read from the configuration at each call, so a changed address takes effect with the next
// operation.
QString OllamaSetupService::baseURL() const
{
    return m_config.get(Settings::ollamaBaseURL);
}

bool OllamaSetupService::serverIsLocal() const
{
    const QUrl url(baseURL());
    const QString host = url.host();
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString OllamaSetupService::downloadPage() const
{
    return m_config.get(Settings::ollamaDownloadPage);
}

QString OllamaSetupService::downloadPageShort() const
{
    const QUrl url(downloadPage());
    return url.host() + u"/download"_s;
}

// The step is stored before the signal, so a slot that reads it sees the new one. For the same
// reason callers update m_installed, m_running or m_installedModels before calling this.
void OllamaSetupService::setStep(OllamaSetupStep step)
{
    m_step = std::move(step);
    Q_EMIT changed();
}

void OllamaSetupService::appendLog(const QString &line)
{
    // The separator goes before each line but the first, so the log never ends in an empty line.
    if (!m_installLog.isEmpty())
        m_installLog += u'\n';
    m_installLog += line;
    Q_EMIT changed();
}

// ---- Probes -------------------------------------------------------------------------------

void OllamaSetupService::shellSucceeds(const QString &command, std::function<void(bool)> then)
{
    auto *process = new QProcess(this);
    process->setProgram(SystemFacts::userShell());
    // A login shell reads the user's profile, so the command sees the search path of a terminal,
    // which a desktop session may lack.
    process->setArguments({u"-lc"_s, command});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());
    // Shared by both handlers below so that the continuation runs at most once, whichever signal
    // comes first.
    auto done = std::make_shared<bool>(false);
    auto finish = [process, then, done](bool ok) {
        if (*done)
            return;
        *done = true;
        // Deletion is deferred because this code runs inside one of the process's own signals.
        process->deleteLater();
        then(ok);
    };
    connect(process, &QProcess::finished, this,
            [process, finish](int code, QProcess::ExitStatus status) { finish(status == QProcess::NormalExit && code == 0); });
    // A process that failed to start never emits finished(), so this is its only report. Other
    // errors, such as a crash, are followed by finished() and are left to that handler.
    connect(process, &QProcess::errorOccurred, this, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(false);
    });
    process->start();
}

void OllamaSetupService::runShell(const QString &command, std::function<void(bool)> then)
{
    auto *process = new QProcess(this);
    process->setProgram(SystemFacts::userShell());
    process->setArguments({u"-lc"_s, command});
    // Error output joins standard output, so the log shows both in the order they arrive.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    auto done = std::make_shared<bool>(false);
    connect(process, &QProcess::readyRead, this, [this, process] {
        const QString chunk = trimmedChunk(process->readAll());
        if (!chunk.isEmpty())
            appendLog(chunk);
    });
    connect(process, &QProcess::finished, this, [this, process, then, done](int code, QProcess::ExitStatus status) {
        if (*done)
            return;
        *done = true;
        // Output may still be buffered when the process ends; it has to be logged before the
        // process is deleted and before the continuation adds its own lines.
        const QString rest = trimmedChunk(process->readAll());
        if (!rest.isEmpty())
            appendLog(rest);
        process->deleteLater();
        then(status == QProcess::NormalExit && code == 0);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, then, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || *done)
            return;
        *done = true;
        appendLog(u"Erro: "_s + process->errorString());
        process->deleteLater();
        then(false);
    });
    process->start();
}

// The continuation runs before this returns when a known location holds the program, and later
// from a process signal otherwise. Callers must work with both. A location counts when it is a
// file; whether it can be executed isn't tested.
void OllamaSetupService::checkInstalled(std::function<void(bool)> then)
{
    for (const QString &path : std::as_const(m_options.programLocations)) {
        const QFileInfo info(path);
        if (info.isFile()) {
            then(true);
            return;
        }
    }
    shellSucceeds(u"command -v ollama"_s, std::move(then));
}

void OllamaSetupService::checkRunning(std::function<void(bool)> then)
{
    // The setting is read here, on the service's thread; the worker gets a copy and doesn't touch
    // the configuration.
    const QString base = baseURL();
    QPointer<OllamaSetupService> self(this);
    m_pool.start([self, base, then, cancel = m_cancel] {
        const bool running =
            ModelValidationService::checkOllama(base, ModelValidationService::probeSession(), cancel).running;
        // The queued call moves the continuation from the pool thread to the service's thread,
        // where it may change members and emit signals.
        if (self)
            QMetaObject::invokeMethod(self, [then, running] { then(running); }, Qt::QueuedConnection);
    });
}

// An empty list reaches the continuation both when the server has no models and when the fetch
// failed, so callers that need the difference run checkRunning() first.
void OllamaSetupService::fetchInstalledModels(std::function<void(QStringList)> then)
{
    const QString base = baseURL();
    QPointer<OllamaSetupService> self(this);
    m_pool.start([self, base, then, cancel = m_cancel] {
        const QStringList models =
            ModelValidationService::fetchOllamaInstalledModels(base, ModelValidationService::probeSession(), cancel);
        if (self)
            QMetaObject::invokeMethod(self, [then, models] { then(models); }, Qt::QueuedConnection);
    });
}

// ---- Operations ---------------------------------------------------------------------------

void OllamaSetupService::checkStatus()
{
    setStep({OllamaSetupStep::Kind::checking, {}});
    // Final part of the local and the remote route. A silent server ends in ollamaInstalled, a
    // running one without models in ollamaRunning, and one that lists at least one model, say
    // "mistral:7b", in ready.
    const auto afterRunning = [this](bool running) {
        m_running = running;
        if (!running) {
            setStep({OllamaSetupStep::Kind::ollamaInstalled, {}});
            return;
        }
        fetchInstalledModels([this](const QStringList &models) {
            m_installedModels = models;
            setStep({models.isEmpty() ? OllamaSetupStep::Kind::ollamaRunning : OllamaSetupStep::Kind::ready, {}});
        });
    };
    // A server elsewhere is not this machine's program: only whether it answers counts.
    if (!serverIsLocal()) {
        // For a remote server, answering is the only evidence of an installation, so m_installed
        // follows the reply.
        checkRunning([this, afterRunning](bool running) {
            m_installed = running;
            if (running)
                afterRunning(true);
            else
                setStep({OllamaSetupStep::Kind::error,
                         u"O servidor Ollama configurado não é desta máquina e não respondeu. Verifique o endereço "
                         u"em Base URL."_s});
        });
        return;
    }
    // The continuation is captured by value because this function may have returned long before
    // the check reports.
    checkInstalled([this, afterRunning](bool installed) {
        m_installed = installed;
        if (!installed) {
            setStep({OllamaSetupStep::Kind::notInstalled, {}});
            return;
        }
        checkRunning(afterRunning);
    });
}

void OllamaSetupService::installOllama()
{
    m_installLog.clear();
    setStep({OllamaSetupStep::Kind::installingOllama, {}});
    // Installing here couldn't help a server on another host, so the attempt ends in the error
    // step without running any command.
    if (!serverIsLocal()) {
        appendLog(u"O servidor Ollama configurado não é desta máquina: nada é instalado aqui."_s);
        finishInstall(false, false);
        return;
    }
    // Homebrew is preferred when present. If it is absent or its install fails, the script route
    // is tried, and only that route's failure ends the installation with an error.
    shellSucceeds(u"command -v brew"_s, [this](bool hasBrew) {
        if (!hasBrew) {
            installWithScript([this](bool ok) { finishInstall(ok, false); });
            return;
        }
        appendLog(u"Homebrew detectado. Instalando Ollama via brew..."_s);
        runShell(u"brew install ollama"_s, [this](bool ok) {
            if (ok) {
                finishInstall(true, true);
                return;
            }
            appendLog(u"Falha no brew install. Tentando instalador oficial..."_s);
            installWithScript([this](bool ok) { finishInstall(ok, false); });
        });
    });
}

// Every route of the installation ends here. Success leads to ollamaInstalled, not to a running
// server: starting it is left to startOllama(). The second argument only selects the wording of
// the success line.
void OllamaSetupService::finishInstall(bool ok, bool viaBrew)
{
    if (ok) {
        appendLog(viaBrew ? u"Ollama instalado com sucesso via Homebrew."_s : u"Ollama instalado com sucesso."_s);
        m_installed = true;
        setStep({OllamaSetupStep::Kind::ollamaInstalled, {}});
        return;
    }
    setStep({OllamaSetupStep::Kind::error, u"Não foi possível instalar o Ollama. Tente manualmente: "_s + downloadPage()});
}

// Passes a series of gates before anything runs: a configured digest, an https address, a complete
// download, a matching hash, a written temporary file and an answer to the password request. Each
// failed gate logs its reason and calls the continuation with false once.
void OllamaSetupService::installWithScript(std::function<void(bool)> then)
{
    appendLog(u"Baixando instalador oficial do Ollama..."_s);
    const QString digest = m_config.get(Settings::ollamaInstallerSHA256).trimmed().toLower();
    // Without a digest to check against, the script is never fetched to be run.
    if (digest.isEmpty()) {
        appendLog(u"Instalador não verificado: nenhum SHA-256 configurado (\"ollamaInstallerSHA256\")."_s);
        then(false);
        return;
    }
    const QUrl url(m_config.get(Settings::ollamaInstallerURL));
    if (url.scheme() != u"https"_s || url.host().isEmpty()) {
        appendLog(u"Endereço do instalador inválido: só https é aceito."_s);
        then(false);
        return;
    }
    QPointer<OllamaSetupService> self(this);
    // The digest travels with the task, so the script is compared with the value read before the
    // download, even if the setting changes meanwhile.
    m_pool.start([self, url, then, digest, cancel = m_cancel] {
        LLMRequest request;
        request.url = url;
        request.method = "GET";
        request.timeout = std::chrono::seconds(30);
        const LLMResult<LLMResponse> response =
            ModelValidationService::probeSession().send(request, cancel);
        std::optional<QByteArray> body;
        // The body is kept only for status 200 and at most 4 MiB. A network failure, another
        // status or an oversized reply all leave it empty and are reported together as a failed
        // download.
        if (response && response->status == 200 && response->body.size() <= kInstallerCap)
            body = response->body;
        if (!self)
            return;
        // From here on the log, the process and the password signal are involved, which belong to
        // the service's thread.
        QMetaObject::invokeMethod(
            self,
            [self, body, then, digest] {
                if (!body) {
                    self->appendLog(u"Falha ao baixar o instalador."_s);
                    then(false);
                    return;
                }
                // The hash is taken over the bytes in memory, and those same bytes are then
                // written and run; nothing is fetched a second time.
                if (!installerMatches(*body, digest)) {
                    self->appendLog(u"O SHA-256 do instalador não confere com o configurado; ele não foi executado."_s);
                    then(false);
                    return;
                }
                // QTemporaryFile removes its file when destroyed, so ownership is shared among the
                // callbacks that still need the script on disk.
                auto file = std::make_shared<QTemporaryFile>(QDir::tempPath() + u"/orv-ollama-install-XXXXXX.sh"_s);
                // Comparing the written count with the size catches a short write, and flushing
                // brings out errors that buffering would hide. Without both, a cut-off script
                // could be run.
                if (!file->open() || file->write(*body) != body->size() || !file->flush()) {
                    self->appendLog(u"Erro: "_s + file->errorString());
                    then(false);
                    return;
                }
                // Closing leaves the file on disk, and its name stays valid for the installer.
                file->close();
                // May be called long after this function has returned, once the user has answered,
                // hence the test that the service still exists. An absent password means the user
                // declined.
                const auto run = [self, file, then](std::optional<QString> password) {
                    if (!self)
                        return;
                    if (!password) {
                        self->appendLog(u"Instalação cancelada."_s);
                        then(false); // the temporary file goes with the last holder
                        return;
                    }
                    // The callback holds the file only to keep it in place until the script has
                    // finished.
                    self->runInstaller(file->fileName(), password, [file, then](bool ok) { then(ok); });
                };
                // With no listener nobody would ever answer and the installation would stay
                // pending, so this counts as a cancellation.
                if (!self->isSignalConnected(QMetaMethod::fromSignal(&OllamaSetupService::sudoPasswordNeeded))) {
                    run(std::nullopt);
                    return;
                }
                // The receiver has to call the function exactly once, with a password or with
                // nothing. Until then the step remains installingOllama, and a second call would
                // start another installer.
                Q_EMIT self->sudoPasswordNeeded(run);
            },
            Qt::QueuedConnection);
    });
}

void OllamaSetupService::runInstaller(const QString &path, const std::optional<QString> &password,
                                      std::function<void(bool)> then)
{
    // The option overrides the effective user id when it is set. As root the script runs directly
    // and a given password is ignored.
    const bool root = m_options.runsAsRoot.value_or(geteuid() == 0);
    auto *process = new QProcess(this);
    if (root) {
        process->setProgram(u"/bin/sh"_s);
        process->setArguments({path});
    } else {
        // The password goes on standard input, never on a command line.
        process->setProgram(u"sudo"_s);
        // With -S, sudo reads the password from standard input rather than from a terminal, which
        // this process doesn't have.
        process->setArguments({u"-S"_s, u"-p"_s, QString(), u"/bin/sh"_s, path});
    }
    process->setProcessChannelMode(QProcess::MergedChannels);
    auto done = std::make_shared<bool>(false);
    // Written once the process is running; the line break ends the password for sudo. Closing the
    // channel afterwards, with or without a password, gives the script an end of input instead of
    // letting it wait for an answer.
    connect(process, &QProcess::started, this, [process, root, password] {
        if (!root && password)
            process->write(password->toUtf8() + '\n');
        process->closeWriteChannel();
    });
    connect(process, &QProcess::readyRead, this, [this, process] {
        const QString chunk = trimmedChunk(process->readAll());
        if (!chunk.isEmpty())
            appendLog(chunk);
    });
    connect(process, &QProcess::finished, this, [process, then, done](int code, QProcess::ExitStatus status) {
        if (*done)
            return;
        *done = true;
        process->deleteLater();
        then(status == QProcess::NormalExit && code == 0);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, then, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || *done)
            return;
        *done = true;
        appendLog(u"Erro: "_s + process->errorString());
        process->deleteLater();
        then(false);
    });
    process->start();
}

void OllamaSetupService::startOllama()
{
    appendLog(u"Iniciando Ollama em background..."_s);
    // A remote server can't be launched from here; for it this operation only waits and checks
    // whether it answers.
    if (serverIsLocal()) {
        // A detached start doesn't depend on this local object: the server keeps running after the
        // object is gone and after the application quits. Its streams go to the null device so
        // that it holds on to none of the application's.
        QProcess serve;
        serve.setProgram(m_options.ollamaProgram);
        serve.setArguments({u"serve"_s});
        serve.setStandardInputFile(QProcess::nullDevice());
        serve.setStandardOutputFile(QProcess::nullDevice());
        serve.setStandardErrorFile(QProcess::nullDevice());
        (void)serve.startDetached(); // a failure to launch shows in the check below
    }
    QPointer<OllamaSetupService> self(this);
    // The server needs a moment before it accepts connections. It is checked once after the wait,
    // not repeatedly, so a slower start is reported as a failure. With this object as context, the
    // timer doesn't fire after its destruction.
    QTimer::singleShot(m_options.startWaitMs, this, [this] {
        checkRunning([this](bool running) {
            m_running = running;
            if (!running) {
                appendLog(u"Ollama não iniciou. Tente rodar 'ollama serve' no terminal."_s);
                setStep({OllamaSetupStep::Kind::error, u"Não foi possível iniciar o Ollama. Rode 'ollama serve' manualmente."_s});
                return;
            }
            appendLog(u"Ollama está rodando."_s);
            fetchInstalledModels([this](const QStringList &models) {
                m_installedModels = models;
                setStep({models.isEmpty() ? OllamaSetupStep::Kind::ollamaRunning : OllamaSetupStep::Kind::ready, {}});
            });
        });
    });
}

void OllamaSetupService::pullModel(const QString &model)
{
    m_pullProgress = u"Iniciando download de "_s + model + u"..."_s;
    setStep({OllamaSetupStep::Kind::pullingModel, model});
    auto *process = new QProcess(this);
    process->setProgram(m_options.ollamaProgram);
    // The name is passed as an argument of its own, with no shell in between, so it needs no
    // quoting.
    process->setArguments({u"pull"_s, model});
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    auto done = std::make_shared<bool>(false);
    connect(process, &QProcess::readyRead, this, [this, process] {
        const QString chunk = trimmedChunk(process->readAll());
        if (!chunk.isEmpty()) {
            // Replaced, not appended: pull output consists of successive progress states, and only
            // the latest is worth showing.
            m_pullProgress = chunk;
            Q_EMIT changed();
        }
    });
    connect(process, &QProcess::finished, this, [this, process, model, done](int code, QProcess::ExitStatus status) {
        if (*done)
            return;
        *done = true;
        process->deleteLater();
        if (status != QProcess::NormalExit || code != 0) {
            setStep({OllamaSetupStep::Kind::error, u"Falha ao baixar "_s + model + u". Verifique sua conexão."_s});
            return;
        }
        // The list is fetched again because the server's answer, not the exit code, decides the
        // final step.
        fetchInstalledModels([this, model](const QStringList &models) {
            m_installedModels = models;
            // A pull that exits 0 can still leave nothing installed (a full disk, a server
            // that lost the blob): "ready" is said only for a model the server lists.
            const bool listed = std::any_of(models.cbegin(), models.cend(), [&model](const QString &name) {
                // A name without a tag means ":latest", so "mistral" is satisfied by
                // "mistral:latest" but not by "mistral:7b". This is stricter than
                // ollamaHasModel(), which would accept the latter and could take an older variant
                // for the one just pulled.
                return name == model || (!model.contains(u':') && name == model + u":latest"_s);
            });
            if (!listed) {
                setStep({OllamaSetupStep::Kind::error,
                         u"O download de "_s + model + u" terminou, mas o Ollama não lista o modelo. Tente de novo."_s});
                return;
            }
            // Set before the step so that the single changed() signal covers both the message and
            // the new state.
            m_pullProgress = model + u" instalado com sucesso!"_s;
            setStep({OllamaSetupStep::Kind::ready, {}});
        });
    });
    // Covers a program that can't be launched, for example because it isn't on the search path. No
    // exit code exists in that case, so the message quotes the process error instead of blaming
    // the connection.
    connect(process, &QProcess::errorOccurred, this, [this, process, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || *done)
            return;
        *done = true;
        process->deleteLater();
        setStep({OllamaSetupStep::Kind::error, u"Falha ao executar ollama pull: "_s + process->errorString()});
    });
    process->start();
}

} // namespace orv

#include "moc_OllamaSetupService.cpp"
