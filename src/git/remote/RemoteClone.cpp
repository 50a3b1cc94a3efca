/*
 * Runs git clone with an optional account token and reports its progress and outcome. start() puts
 * cloneRepository() on the remote pool and brings text and result back to the receiver's thread
 * through a future watcher. cloneRepository() blocks and asks credentialEnvironment() whether, and
 * how, the token may reach git for this address. destination() is a separate step that callers use
 * beforehand to build the target folder.
 */
#include "git/remote/RemoteClone.h"

#include "git/GitRunner.h"
#include "git/remote/RemoteHTTP.h"
#include "git/remote/RemoteTask.h"
#include "git/remote/RemoteWire.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace orv::RemoteClone {

QStringList credentialEnvironment(const QString &url, const QString &token, RemoteProviderType provider)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const bool https = url.startsWith(QLatin1String("https://"));
    const bool loopbackHttp = url.startsWith(QLatin1String("http://")) && RemoteHosts::isLoopback(parsed);
    if (!parsed.isValid() || !(https || loopbackHttp))
        return {};
    // Only the service of the account: its web host (where clones live) or API host.
    if (!RemoteHosts::isServiceUrl(parsed, provider))
        return {};
    QUrl origin;
    origin.setScheme(parsed.scheme());
    origin.setHost(parsed.host());
    origin.setPort(parsed.port());
    const QString user =
        provider == RemoteProviderType::azureDevOps ? QStringLiteral("pat") : QStringLiteral("x-access-token");
    // The helper text names the variables only; the token itself stays in the
    // environment of this one git run. The empty helper first drops the user's own
    // helpers for the run, so no credential store keeps the token.
    const QString helper = QStringLiteral(
        "!f() { test \"$1\" = get || exit 0; printf 'username=%s\\npassword=%s\\n' \"$ORV_CLONE_USER\" "
        "\"$ORV_CLONE_TOKEN\"; }; f");
    // The count must equal the number of KEY/VALUE pairs, numbered from 0. Their order matters
    // too: the empty helper clears the list, and the scoped one is then added to it.
    return {
        QStringLiteral("GIT_CONFIG_COUNT=2"),
        QStringLiteral("GIT_CONFIG_KEY_0=credential.helper"),
        QStringLiteral("GIT_CONFIG_VALUE_0="),
        QStringLiteral("GIT_CONFIG_KEY_1=credential.") + origin.toString() + QStringLiteral(".helper"),
        QStringLiteral("GIT_CONFIG_VALUE_1=") + helper,
        QStringLiteral("ORV_CLONE_USER=") + user,
        QStringLiteral("ORV_CLONE_TOKEN=") + token,
    };
}

RemoteResult<void> cloneRepository(const QString &url, const QString &destination,
                                   const std::optional<QString> &token, RemoteProviderType provider,
                                   const ProgressHandler &onProgress, const CancellationToken &cancel)
{
    GitRunOptions options;
    options.mode = GitRunMode::userCommand; // the user's clone, with the user's credentials
    options.timeout = std::chrono::hours(2);
    options.cancel = cancel;
    // Without a token the environment is left alone, so the user's own credential helpers still
    // apply.
    if (token)
        options.environment = credentialEnvironment(url, *token, provider);
    // Capturing onProgress by reference is fine because runRaw() returns before this function
    // does. A chunk that is not valid UTF-8 by itself, such as one cut inside a character, is
    // skipped; this text is for display and does not affect the outcome.
    options.onStandardError = [&onProgress](const QByteArray &chunk) {
        const auto text = RemoteWire::strictUtf8(chunk);
        if (!text || !onProgress)
            return;
        const QString trimmed = text->trimmed();
        if (!trimmed.isEmpty())
            onProgress(trimmed);
    };
    // git needs an existing working folder. The parent of the target is used when it exists,
    // otherwise the root; the "--" below keeps an address that starts with "-" from being read as
    // an option.
    const QString folder = QFileInfo(destination).absolutePath();
    auto result = GitRunner::runRaw(QDir(folder).exists() ? folder : QDir::rootPath(),
                                    {QStringLiteral("clone"), QStringLiteral("--progress"), QStringLiteral("--"), url,
                                     destination},
                                    options);
    if (result)
        return {};
    if (result.error().kind == GitError::Kind::launchFailed)
        return std::unexpected(RemoteGitError::platform(result.error().message));
    if (result.error().exitCode == 0) // time-out or cancel: git's own text is not there
        return std::unexpected(RemoteGitError::apiFailed(0, QStringLiteral("git clone falhou: ") + result.error().message));
    return std::unexpected(RemoteGitError::apiFailed(result.error().exitCode, QStringLiteral("git clone falhou")));
}

void start(QObject *receiver, const QString &url, const QString &destination, const std::optional<QString> &token,
           RemoteProviderType provider, std::function<void(const QString &)> onProgress,
           std::function<void(const RemoteResult<void> &)> done, const CancellationToken &cancel)
{
    // Progress travels as the future's progress text, so it reaches the receiver's
    // thread in order and never a receiver that is gone.
    auto *watcher = new QFutureWatcher<RemoteResult<void>>(receiver);
    if (onProgress)
        QObject::connect(watcher, &QFutureWatcherBase::progressTextChanged, receiver,
                         [onProgress](const QString &text) { onProgress(text); });
    // Connected before setFuture(), so a clone that ends at once is not missed. deleteLater()
    // waits for the event loop, so result() can still be read here.
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        if (done)
            done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(&remotePool(), [=](QPromise<RemoteResult<void>> &promise) {
        // Qt drops a progress report whose value does not rise, so the step grows with each text
        // merely to let the text through.
        int step = 0;
        promise.addResult(cloneRepository(url, destination, token, provider,
                                          [&](const QString &text) { promise.setProgressValueAndText(++step, text); },
                                          cancel));
    }));
}

std::expected<QString, QString> destination(const QString &base, const QString &name, const QString &home)
{
    const QString homeFolder = home.isEmpty() ? QDir::homePath() : home;
    QString folder = base.trimmed();
    // Only "~" alone or "~/" at the start is expanded: "~/Developer" with home /home/u and name
    // app gives /home/u/Developer/app. A form like "~other/x" stays as it is and is refused below
    // as not absolute.
    if (folder == QLatin1String("~"))
        folder = homeFolder;
    else if (folder.startsWith(QLatin1String("~/")))
        folder = homeFolder + folder.mid(1);
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return std::unexpected(QStringLiteral("Pasta de destino inválida: use um caminho absoluto"));
    // The name must stay a single folder directly under the base, hence no slash, "." or "..";
    // control characters are those below 0x20 and 0x7f.
    const bool control = std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || control)
        return std::unexpected(QStringLiteral("Nome de repositório inválido para uma pasta: ") + name);
    return QDir::cleanPath(folder) + QLatin1Char('/') + name;
}

} // namespace orv::RemoteClone
