// The criteria decided by asking the machine: packages (dpkg, else the search path),
// applications (their desktop entries), processes (pgrep), user services (systemctl
// --user), listening ports (ss), HTTP status (a HEAD request over http or https),
// settings values (defaults, where a defaults tool exists) and git state; and the two
// default probes.
#include "agent/VerificationChecks.h"

#include "git/GitRunner.h"
#include "platform/Graphemes.h"
#include "terminal/CommandExecutor.h"
#include "tools/DesktopEntries.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace orv {

namespace {

// Limit for each of the three default probes, in seconds. The HTTP probe needs milliseconds and
// multiplies it: 10 * 1000 = 10000.
constexpr int kProbeSeconds = 10;
// 65536 bytes, for a body that a HEAD answer should not have at all.
constexpr qint64 kHttpBodyCap = 64 * 1024;

} // namespace

// Starts with the default probes, each bound to the run's cancellation token. In the initializers
// the name in parentheses is the parameter, not the member of the same name.
VerificationContext::VerificationContext(QString currentDirectory, QList<StepResult> stepResults,
                                         const CancellationToken &cancel)
    : currentDirectory(std::move(currentDirectory)),
      stepResults(std::move(stepResults)),
      commandProbe(defaultCommandProbe(cancel)),
      gitProbe(defaultGitProbe(cancel)),
      httpProbe(defaultHttpProbe(cancel))
{
}

// The token is captured by copy, because the returned closure outlives the reference passed in
// here. The same holds for the git and HTTP probes.
VerificationContext::CommandProbe VerificationContext::defaultCommandProbe(const CancellationToken &cancel)
{
    return [cancel](const QString &command, const std::optional<QString> &folder) {
        return CommandExecutor::run(command, folder, double(kProbeSeconds), std::nullopt, {}, cancel);
    };
}

// Dresses a git run up as a CommandOutput, so that git checks go through the same judgement as
// shell commands.
VerificationContext::GitProbe VerificationContext::defaultGitProbe(const CancellationToken &cancel)
{
    return [cancel](const QStringList &arguments, const std::optional<QString> &folder) {
        GitRunOptions options;
        options.timeout = std::chrono::seconds(kProbeSeconds);
        options.cancel = cancel;
        CommandOutput out;
        // Only a label: the runner gets the argument list itself, so an argument with a space in
        // it stays whole.
        out.command = QStringLiteral("git ") + arguments.join(u' ');
        const auto read = GitRunner::runRaw(folder.value_or(QString()), arguments, options);
        if (read) {
            out.exitCode = 0;
            out.stdoutText = QString::fromUtf8(read->standardOutput);
        } else if (read.error().kind == GitError::Kind::launchFailed) {
            // The value that probed reads as "could not start", which leaves the criterion open
            // instead of failing it.
            out.exitCode = -1;
        } else {
            // No exit status: the runner ended it (time-out or cancel).
            out.timedOut = read.error().exitCode == 0;
            // An ended run reports 0, which would read as success, so it is replaced by 1. A real
            // failure keeps its own code, such as 128.
            out.exitCode = out.timedOut ? 1 : read.error().exitCode;
            out.stderrText = read.error().message;
        }
        return out;
    };
}

// Returns the HTTP status, or nullopt when there is none: another scheme, a cancel or no answer.
// Blocks the calling thread in a local event loop, so the caller needs no running loop of its own.
VerificationContext::HttpProbe VerificationContext::defaultHttpProbe(const CancellationToken &cancel)
{
    return [cancel](const QUrl &url) -> std::optional<int> {
        const QString scheme = url.scheme().toLower();
        if (scheme != u"http" && scheme != u"https")
            return std::nullopt;
        if (cancel.isCancelled())
            return std::nullopt;
        QNetworkAccessManager network;
        QNetworkRequest request(url);
        request.setTransferTimeout(kProbeSeconds * 1000);
        // Redirects are followed, up to ten, but not from https down to http. When the chain is
        // followed through, the status is that of its last address, not the first 301 or 302.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(10);
        QNetworkReply *reply = network.head(request);
        reply->setReadBufferSize(kHttpBodyCap);
        QPointer<QNetworkReply> guarded(reply);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A HEAD answer has no body; a server that sends one anyway is cut off.
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] {
            if (reply->bytesAvailable() > kHttpBodyCap)
                reply->abort();
        });
        // The cancel may come from another thread, while a reply may only be used on its own. The
        // abort is therefore queued and runs inside the loop below; it makes the reply emit
        // finished, which ends the loop.
        const CancellationToken::Registration onCancel = cancel.onCancel([guarded] {
            QMetaObject::invokeMethod(guarded, [guarded] {
                if (guarded)
                    guarded->abort();
            }, Qt::QueuedConnection);
        });
        // If the reply were already finished, its signal would have passed and the loop would have
        // nothing left to quit it.
        if (!reply->isFinished())
            loop.exec();
        // The status is read instead of the reply's error, since a 404 counts as an error for Qt
        // but is a valid answer here. Without a connection the attribute is not set.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        reply->deleteLater();
        if (cancel.isCancelled() || !status.isValid())
            return std::nullopt;
        return status.toInt();
    };
}

namespace VerificationChecks {

namespace {

using VerificationRegistry::barSplit;
using VerificationRegistry::shellQuoted;

const QString kUnavailable = QStringLiteral("Verificador indisponível neste ambiente.");

// The probe's output as a result, with the check's own decision and sentence. A probe
// whose program is missing here (exit code 127) or that could not start decides nothing.
CriterionResult probed(const SuccessCriterion &criterion, const CommandOutput &output, bool passed,
                       const QString &detail)
{
    // Has to come first, because the caller's decision may be wrong after a time-out. With
    // "nginx|stopped", a pgrep that timed out counts as not running, which matches the expected
    // state, and passed arrives as true.
    if (output.timedOut)
        return result(criterion, CriterionVerificationStatus::failed, QStringLiteral("timeout"),
                      QStringLiteral("Verificação excedeu o tempo limite."));
    if (output.exitCode == -1 || output.exitCode == 127)
        return result(criterion, CriterionVerificationStatus::awaitingConfirmation, std::nullopt, kUnavailable);
    // A silent command is shown by its exit code: pgrep without a match gives "1". Long output is
    // cut for the report only; the caller has already decided on the full text.
    QString actual = output.combinedOutput().trimmed();
    actual = actual.isEmpty() ? QString::number(output.exitCode) : Graphemes::prefix(actual, 500);
    return decided(criterion, passed, actual, detail);
}

// Folds an absent and a blank expectation into nullopt, so that callers need one test: " nginx "
// gives "nginx", and three spaces give nullopt.
std::optional<QString> trimmedExpected(const SuccessCriterion &criterion)
{
    if (!criterion.expected)
        return std::nullopt;
    const QString value = criterion.expected->trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

// A criterion that cannot be read is decided as not passed. It does not wait for confirmation,
// unlike a check whose tool is unavailable.
CriterionResult missing(const SuccessCriterion &criterion, const QString &summary,
                        const std::optional<QString> &actual = std::nullopt)
{
    return decided(criterion, false, actual, summary);
}

// Runs in the context's folder. The command probe is called without a test, so the context must
// have one.
CommandOutput probe(const VerificationContext &context, const QString &command)
{
    return context.commandProbe(command, context.currentDirectory);
}

} // namespace

CriterionResult evaluatePackageInstalled(const SuccessCriterion &criterion, const VerificationContext &context)
{
    const auto name = trimmedExpected(criterion);
    if (!name)
        return missing(criterion, QStringLiteral("Pacote esperado não informado."));
    const QString q = shellQuoted(*name);
    // The pipe binds tighter than ||, so the search path is asked only when grep finds no
    // installed package. The grep is needed because dpkg also knows removed packages whose
    // configuration remains. The single quotes keep the shell from expanding ${Status} and
    // ${Version}, which are meant for dpkg-query.
    const CommandOutput out = probe(
        context, QStringLiteral("dpkg-query -W -f='${Status} ${Version}\\n' ") + q +
                     QStringLiteral(" 2>/dev/null | grep '^install ok installed' || command -v ") + q);
    const bool passed = out.exitCode == 0 && !out.timedOut && !out.stdoutText.trimmed().isEmpty();
    return probed(criterion, out, passed,
                  QStringLiteral("Instalação do pacote ") + *name + QStringLiteral(" verificada."));
}

CriterionResult evaluateAppLaunchable(const SuccessCriterion &criterion, const VerificationContext &context)
{
    const auto name = trimmedExpected(criterion);
    if (!name)
        return missing(criterion, QStringLiteral("Aplicativo esperado não informado."));
    // An absolute path is checked for existence only; the desktop entries are not asked.
    if (name->startsWith(QLatin1Char('/')))
        return pathCheck(criterion, *criterion.expected, context, true);
    // The desktop's own list of applications: no folder of it at all means this
    // machine cannot tell.
    bool anyFolder = false;
    // One existing folder is enough to make the lookup meaningful. From then on, an application
    // that is not found is a failure and no longer an open question.
    for (const QString &folder : DesktopEntries::searchFolders())
        anyFolder = anyFolder || QFileInfo(folder).isDir();
    if (!anyFolder)
        return result(criterion, CriterionVerificationStatus::awaitingConfirmation, std::nullopt, kUnavailable);
    const std::optional<DesktopEntries::Application> entry = DesktopEntries::find(*name);
    return decided(criterion, entry.has_value(), entry ? entry->filePath : QStringLiteral("notFound"),
                   QStringLiteral("Launch Services reconhece ") + *name + QStringLiteral("."));
}

CriterionResult evaluateProcessState(const SuccessCriterion &criterion, const VerificationContext &context)
{
    const auto value = trimmedExpected(criterion);
    const QStringList pieces = value ? barSplit(*value, 1) : QStringList{};
    if (pieces.isEmpty())
        return missing(criterion, QStringLiteral("Processo/estado esperado não informado."));
    const QString name = pieces.at(0);
    const QString state = pieces.value(1);
    // Any state other than these three words, or none at all, expects a running process. The
    // comparison is case-sensitive.
    const bool expectRunning = !(state == u"stopped" || state == u"absent" || state == u"notRunning");
    // With -f the pattern is matched against the whole command line, not just the process name.
    // The -- keeps a name that starts with a dash from being taken as an option.
    const CommandOutput out = probe(context, QStringLiteral("pgrep -fl -- ") + shellQuoted(name));
    const bool running = out.exitCode == 0 && !out.timedOut;
    // Passes when both sides agree: for "nginx|stopped", no match gives running = false and
    // expectRunning = false. A missing pgrep also gives running = false, but probed sorts that out
    // by its exit code.
    return probed(criterion, out, running == expectRunning,
                  QStringLiteral("Processo ") + name + QStringLiteral(": ") +
                      (running ? QStringLiteral("em execução") : QStringLiteral("parado")) + QStringLiteral("."));
}

CriterionResult evaluateServiceState(const SuccessCriterion &criterion, const VerificationContext &context)
{
    const auto value = trimmedExpected(criterion);
    const QStringList pieces = value ? barSplit(*value, 1) : QStringList{};
    if (pieces.isEmpty())
        return missing(criterion, QStringLiteral("Serviço/estado esperado não informado."));
    const QString service = pieces.at(0);
    // systemd's words for the states a plan may name.
    QString expected = pieces.size() > 1 ? pieces.at(1).toLower() : QStringLiteral("active");
    // Maps to the words that systemctl is-active prints, so "Running" is lowered and becomes
    // "active". Other words, such as "failed", are compared as they are.
    if (expected == u"started" || expected == u"running")
        expected = QStringLiteral("active");
    else if (expected == u"stopped" || expected == u"none")
        expected = QStringLiteral("inactive");
    const CommandOutput out = probe(context, QStringLiteral("systemctl --user is-active ") + shellQuoted(service));
    // The exit code is left out on purpose: is-active exits with a non-zero code for an inactive
    // unit, which may be just the expected state.
    const bool passed = !out.timedOut && out.stdoutText.trimmed().toLower() == expected;
    return probed(criterion, out, passed,
                  QStringLiteral("Estado esperado de ") + service + QStringLiteral(": ") + expected +
                      QStringLiteral("."));
}

CriterionResult evaluatePortListening(const SuccessCriterion &criterion, const VerificationContext &context)
{
    const auto value = trimmedExpected(criterion);
    // Takes the last piece, so "8080", ":8080" and "localhost:8080" all ask for port 8080. The
    // host part is not checked.
    const QStringList pieces = value ? value->split(QLatin1Char(':'), Qt::SkipEmptyParts) : QStringList{};
    if (pieces.isEmpty() || !wholeInteger(pieces.last()))
        return missing(criterion, QStringLiteral("Porta esperada inválida."), criterion.expected);
    const QString port = pieces.last();
    const CommandOutput out =
        probe(context, QStringLiteral("ss -Hltn ") + shellQuoted(QStringLiteral("sport = :") + port));
    // ss exits with 0 even when no socket matches, so the output decides. This relies on -H, which
    // drops the header line that would otherwise always be there.
    const bool passed = out.exitCode == 0 && !out.timedOut && !out.stdoutText.isEmpty();
    return probed(criterion, out, passed, QStringLiteral("Porta ") + port + QStringLiteral(" está escutando."));
}

CriterionResult evaluateHTTPStatus(const SuccessCriterion &criterion, const VerificationContext &context)
{
    const auto value = trimmedExpected(criterion);
    const QStringList pieces = value ? barSplit(*value, 1) : QStringList{};
    if (pieces.isEmpty())
        return missing(criterion, QStringLiteral("URL/status esperado não informado."));
    // Strict mode refuses malformed text, where the default mode would try to repair it.
    const QUrl url(pieces.at(0), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Only web addresses are probed: anything else is no HTTP endpoint.
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return missing(criterion, QStringLiteral("URL inválida."), *value);
    // A status that is absent or not a number falls back to 200. With "|404" after the address, a
    // 404 answer passes and a 200 fails.
    const qint64 expected = pieces.size() > 1 ? wholeInteger(pieces.at(1)).value_or(200) : 200;
    // An empty probe is allowed and counts as no answer. No answer leaves the criterion open,
    // while a wrong status fails it.
    const std::optional<int> status = context.httpProbe ? context.httpProbe(url) : std::nullopt;
    if (!status)
        return result(criterion, CriterionVerificationStatus::awaitingConfirmation, std::nullopt,
                      QStringLiteral("Endpoint HTTP indisponível para verificação."));
    return decided(criterion, *status == expected, QString::number(*status),
                   url.toString() + QStringLiteral(" respondeu HTTP ") + QString::number(*status) +
                       QStringLiteral("; esperado ") + QString::number(expected) + QStringLiteral("."));
}

CriterionResult evaluateDefaultsValue(const SuccessCriterion &criterion, const VerificationContext &context)
{
    const auto value = trimmedExpected(criterion);
    if (!value)
        return missing(criterion, QStringLiteral("Use domínio|chave|valor em defaultsValue."));
    // All three pieces are required. "app|theme|dark" reads the key theme of the domain app and
    // passes when the trimmed output is "dark".
    const QStringList pieces = barSplit(*value, 2);
    if (pieces.size() != 3)
        return missing(criterion, QStringLiteral("Use domínio|chave|valor em defaultsValue."), *value);
    const CommandOutput out = probe(context, QStringLiteral("defaults read ") + shellQuoted(pieces.at(0)) +
                                                 QLatin1Char(' ') + shellQuoted(pieces.at(1)));
    // Compared as text, so the plan must give the value as the tool prints it: an expected "true"
    // does not match a printed "1".
    const bool passed = out.exitCode == 0 && !out.timedOut && out.stdoutText.trimmed() == pieces.at(2);
    return probed(criterion, out, passed, QStringLiteral("Valor de defaults relido e comparado."));
}

// Understands "clean" and a branch name behind "branch:" or "branch|"; other words are left for
// confirmation.
CriterionResult evaluateGitState(const SuccessCriterion &criterion, const VerificationContext &context)
{
    const auto value = trimmedExpected(criterion);
    if (!value)
        return missing(criterion, QStringLiteral("Estado Git esperado não informado."));
    // The folder's repository is outside input: read through the git runner, which
    // starts none of its programs (fsmonitor, hooks, filters...).
    const auto git = [&context](const QStringList &arguments) {
        return context.gitProbe(arguments, context.currentDirectory);
    };
    if (*value == u"clean") {
        const CommandOutput out = git({QStringLiteral("status"), QStringLiteral("--porcelain")});
        // Porcelain output has one line per change, untracked files included, so empty means
        // clean. The exit code must be tested too, since a failed git also leaves this output
        // empty.
        const bool passed = out.exitCode == 0 && !out.timedOut && out.stdoutText.trimmed().isEmpty();
        return probed(criterion, out, passed, QStringLiteral("Working tree Git verificada."));
    }
    QString branch = *value;
    branch.remove(QStringLiteral("branch:"));
    branch.remove(QStringLiteral("branch|"));
    // A changed text means that a prefix was removed: "branch:main" becomes "main" and is compared
    // with the current branch. On a detached HEAD git prints nothing, so a named branch does not
    // match.
    if (branch != *value || value->startsWith(QStringLiteral("branch"))) {
        const CommandOutput out = git({QStringLiteral("branch"), QStringLiteral("--show-current")});
        const bool passed = out.exitCode == 0 && !out.timedOut && out.stdoutText.trimmed() == branch;
        return probed(criterion, out, passed,
                      QStringLiteral("Branch Git atual comparada com ") + branch + QStringLiteral("."));
    }
    // A word such as "pushed" names an action and not a state that can be read back, so nothing is
    // run for it.
    return result(criterion, CriterionVerificationStatus::awaitingConfirmation, std::nullopt,
                  QStringLiteral("A ação Git ") + *value + QStringLiteral(" exige uma condição pós mais específica."));
}

} // namespace VerificationChecks

} // namespace orv
