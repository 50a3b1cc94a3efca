// Commands, processes, packages, the clipboard, git and docker.
#include "git/GitRunner.h"
#include "platform/Graphemes.h"
#include "terminal/CommandExecutor.h"
#include "tools/NativeTools.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace orv::NativeTools {

namespace Arg = ToolArguments;

namespace {

// Debian package names (policy 5.6.1), with an optional ":arch".
bool isPackageName(const QString &name)
{
    // At least two characters, the first a lowercase letter or digit: "g++" and "libc6:i386"
    // match, "Vim" and "-y" do not.
    static const QRegularExpression re(QStringLiteral("^[a-z0-9][a-z0-9+.-]+(:[a-z0-9-]+)?$"));
    return re.match(name).hasMatch();
}

// The line is only shown to the user, to be typed in a terminal. A well-formed name stays bare
// ("sudo apt install vim"); anything else is quoted into a single argument.
QString aptCommand(const QString &verb, const QString &package)
{
    return QStringLiteral("sudo apt ") + verb + u' ' + (isPackageName(package) ? package : Arg::shellQuoted(package));
}

// git_info only reads, so it goes through the git runner like every read of the
// application: argv in the folder (no shell line), and the read-only configuration,
// under which the repository's hooks, fsmonitor, filters, text conversions, external
// diffs and pager never start. What git printed comes back, its errors included.
QString gitRead(const Context &c, const QString &folder, const QStringList &arguments)
{
    GitRunOptions options;
    options.timeout = std::chrono::seconds(30);
    options.cancel = c.cancel;
    const auto out = GitRunner::runRaw(folder, arguments, options);
    // A failure of the run itself is answered as text too, so the actions of gitInfo() need no
    // error path of their own.
    if (!out)
        return out.error().message + u'\n';
    return QString::fromUtf8(out->standardOutput) + QString::fromUtf8(out->standardError);
}

} // namespace

// Runs a command line and answers one text: its output, its errors behind "[stderr] ", a note when
// the time ran out, and the exit code, which is added even when the command printed nothing. A
// refusal also comes back through Answer::ok.
Answer executeCommand(Context &c, const QString &command, const std::optional<QString> &dir,
                      const std::optional<QString> &timeout)
{
    // Asked before anything else, so a blocked command never reaches the executor.
    if (std::optional<QString> refusal = OrvToolExecutor::refusalIfBlocked(command))
        return Answer::ok(*refusal);
    const QString folder = dir.value_or(c.workingDirectory);
    // Without a timeout `ok` stays false, which leads to the same 60 seconds as text that is no
    // number, "nan", "inf", 0 or a negative value.
    bool ok = false;
    double seconds = timeout ? QLocale::c().toDouble(*timeout, &ok) : 0;
    if (!ok || !std::isfinite(seconds) || seconds <= 0)
        seconds = 60;
    // At most one day: "1e6" becomes 86400.
    seconds = std::min(seconds, 24.0 * 3600);
    const CommandOutput out = CommandExecutor::run(command, folder, seconds, std::nullopt, {}, c.cancel);
    QString text;
    if (!out.stdoutText.isEmpty())
        text = out.stdoutText;
    if (!out.stderrText.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + QStringLiteral("[stderr] ") + out.stderrText;
    if (out.timedOut)
        text += QStringLiteral("\n[TIMEOUT após ") + QString::number(qint64(seconds)) + QStringLiteral("s]");
    text += QStringLiteral("\n[exit_code: ") + QString::number(out.exitCode) + u']';
    return Answer::ok(text);
}

// A target that parses as an integer is a PID for kill; anything else is a name for killall, which
// signals every process of that name. In both shell lines "&&" and "||" pick the message by the
// exit status, and 2>&1 keeps the tool's own error in the answer.
Answer killProcess(Context &c, const QString &target, const std::optional<QString> &signal)
{
    const QString sig = signal.value_or(QStringLiteral("TERM"));
    // TERM becomes the one quoted word -TERM. The signal is the caller's text, so it is quoted
    // before it joins a shell line.
    const QString option = Arg::shellQuoted(u'-' + sig);
    if (const std::optional<qint64> pid = Arg::parseInteger(target)) {
        // 0, -1 and negative numbers name process groups or every process of the
        // user, never the one process that was asked for.
        if (*pid <= 0)
            return Answer::ok(QStringLiteral("Erro: PID inválido: ") + target
                              + QStringLiteral(". Informe o PID de um processo (maior que zero)."));
        // Written again from the parsed number, so the shell line carries plain digits and not the
        // text of the target.
        const QString id = QString::number(*pid);
        return Answer::ok(c.shell(QStringLiteral("kill ") + option + u' ' + id + QStringLiteral(" 2>&1 && echo ")
                                  + Arg::shellQuoted(QStringLiteral("Processo ") + id + QStringLiteral(" encerrado com sinal ") + sig)
                                  + QStringLiteral(" || echo ")
                                  + Arg::shellQuoted(QStringLiteral("Falha ao encerrar processo ") + id)));
    }
    // "--" ends the options of killall: a name that begins with "-" is then taken as a name.
    return Answer::ok(c.shell(QStringLiteral("killall ") + option + QStringLiteral(" -- ") + Arg::shellQuoted(target)
                              + QStringLiteral(" 2>&1 && echo ")
                              + Arg::shellQuoted(QStringLiteral("Processos ") + target + QStringLiteral(" encerrados com sinal ") + sig)
                              + QStringLiteral(" || echo ")
                              + Arg::shellQuoted(QStringLiteral("Falha ao encerrar processos ") + target)));
}

// The actions that change the system (install, uninstall, update) run nothing and answer the
// command to type; search, list, info and outdated only read, and head cuts their output to 40 or
// 60 lines.
Answer managePackages(Context &c, const QString &action, const std::optional<QString> &packageName)
{
    const QString package = packageName.value_or(QString());
    auto missing = [&](const QString &what) {
        return Answer::ok(QStringLiteral("Erro: ") + what + QStringLiteral(" é obrigatório para ") + action);
    };
    // Installing and removing need the administrator's password: the user runs the
    // command in a terminal, where apt can ask for it and show what it changes.
    auto refused = [](const QString &command) {
        return Answer{QStringLiteral("Recusado: gerenciar pacotes do sistema exige privilégios de administrador. "
                                     "Rode no terminal: ")
                          + command,
                      true};
    };
    if (action == u"install") {
        if (package.isEmpty())
            return missing(QStringLiteral("nome do pacote"));
        return refused(aptCommand(QStringLiteral("install"), package));
    }
    if (action == u"uninstall") {
        if (package.isEmpty())
            return missing(QStringLiteral("nome do pacote"));
        return refused(aptCommand(QStringLiteral("remove"), package));
    }
    if (action == u"update")
        return refused(QStringLiteral("sudo apt update && sudo apt upgrade"));
    if (action == u"search") {
        if (package.isEmpty())
            return Answer::ok(QStringLiteral("Erro: termo de busca é obrigatório para search"));
        // apt-cache reads a leading "-" as an option; the term is a pattern, so a
        // bracket expression finds the same names.
        QString term = package;
        // "-dev" is searched as "[-]dev".
        if (term.startsWith(u'-'))
            term = QStringLiteral("[-]") + term.mid(1);
        return Answer::ok(c.shell(QStringLiteral("apt-cache search ") + Arg::shellQuoted(term) + QStringLiteral(" 2>&1 | head -40")));
    }
    // The single quotes keep the shell from expanding ${Package} and ${Version}, which dpkg-query
    // fills in itself. It also gets the "\n" as two characters and turns them into the line break.
    if (action == u"list")
        return Answer::ok(c.shell(QStringLiteral("dpkg-query -W -f='${Package} ${Version}\\n' 2>&1 | head -40")));
    if (action == u"info") {
        if (package.isEmpty())
            return missing(QStringLiteral("nome do pacote"));
        // Quoting would not help here: apt-cache would still read a name that begins with "-" as
        // an option, and the pattern refuses such a name.
        if (!isPackageName(package))
            return Answer::ok(QStringLiteral("Erro: nome de pacote inválido: ") + package);
        return Answer::ok(c.shell(QStringLiteral("apt-cache show --no-all-versions ") + package + QStringLiteral(" 2>&1 | head -60")));
    }
    // Errors are dropped here, unlike in the other actions, because apt prints a warning on stderr
    // when its output goes to a pipe.
    if (action == u"outdated")
        return Answer::ok(c.shell(QStringLiteral("apt list --upgradable 2>/dev/null | head -40")));
    return Answer::ok(QStringLiteral("Ação apt não reconhecida: ") + action);
}

Answer getClipboard(Context &c)
{
    // The cast gives null both without an application object and for a plain QCoreApplication,
    // which has no clipboard.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return Answer::ok(QStringLiteral("Erro: área de transferência indisponível (sem sessão gráfica)."));
    QString text;
    // QClipboard may be used on the GUI thread only. The lambda fills the text through a
    // reference; a false result is answered as a cancel.
    if (!runOnGuiThread([&] { text = QGuiApplication::clipboard()->text(); }, c.cancel))
        return Answer::raised(QStringLiteral("Cancelado pelo usuário"));
    // The text is also empty when the clipboard holds something without a text form, such as an
    // image alone.
    return Answer::ok(text.isEmpty() ? QStringLiteral("[Clipboard vazio]") : text);
}

Answer setClipboard(Context &c, const QString &content)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return Answer::ok(QStringLiteral("Erro: área de transferência indisponível (sem sessão gráfica)."));
    if (!runOnGuiThread([&] { QGuiApplication::clipboard()->setText(content); }, c.cancel))
        return Answer::raised(QStringLiteral("Cancelado pelo usuário"));
    return Answer::ok(QStringLiteral("Conteúdo copiado para a área de transferência (")
                      + QString::number(Graphemes::count(content)) + QStringLiteral(" caracteres)"));
}

Answer gitInfo(Context &c, const QString &action, const std::optional<QString> &path, const std::optional<QString> &limit)
{
    // Resolved first, so that the boundary check sees the very folder git will run in.
    const QString folder = c.resolvePath(path.value_or(QStringLiteral(".")));
    if (auto refused = c.boundaryViolation(folder))
        return Answer::raised(QStringLiteral("Recusado: ") + *refused);
    // Used by log alone. No limit, or text that is no integer, gives 10; "0" is raised to 1 and
    // "50000" lowered to 10000.
    const qint64 count = std::clamp<qint64>(Arg::parseInteger(limit.value_or(QString())).value_or(10), 1, 10000);
    if (action == u"status")
        return Answer::ok(gitRead(c, folder, {QStringLiteral("status")}));
    if (action == u"log")
        return Answer::ok(gitRead(c, folder, {QStringLiteral("log"), QStringLiteral("--oneline"), QStringLiteral("--graph"),
                                              QStringLiteral("-n"), QString::number(count)}));
    if (action == u"branch")
        return Answer::ok(gitRead(c, folder, {QStringLiteral("branch"), QStringLiteral("-a")}));
    if (action == u"diff") {
        // The statistics, then the first 80 lines of the patch.
        QStringList patch = gitRead(c, folder, {QStringLiteral("diff")}).split(u'\n');
        // Text that ends in a line break leaves an empty last part when split ("a\nb\n" gives "a",
        // "b" and ""), which must not count as one of the 80 lines. Empty output gives just that
        // part, so the patch ends up empty.
        const bool ended = !patch.isEmpty() && patch.last().isEmpty();
        if (ended)
            patch.removeLast();
        const QString head = patch.mid(0, 80).join(u'\n') + (patch.isEmpty() ? QString() : QStringLiteral("\n"));
        // A second run of git, made after the patch was read though printed before it. Neither run
        // is given --cached, so changes already staged are left out of both.
        return Answer::ok(gitRead(c, folder, {QStringLiteral("diff"), QStringLiteral("--stat")}) + QStringLiteral("---\n")
                          + head);
    }
    if (action == u"remote")
        return Answer::ok(gitRead(c, folder, {QStringLiteral("remote"), QStringLiteral("-v")}));
    if (action == u"stash_list")
        return Answer::ok(gitRead(c, folder, {QStringLiteral("stash"), QStringLiteral("list")}));
    return Answer::ok(QStringLiteral("Ação git não reconhecida: ") + action);
}

// Picks one fixed command line by the action; no text of the caller goes into it, and `all`
// matters for containers alone.
Answer dockerInfo(Context &c, const QString &action, bool all)
{
    // In the table formats \t is already a real tab when the shell sees it, and the single quotes
    // keep the whole format in one argument. compose_status tries the compose plugin first and
    // docker-compose when that fails, so the answer can also hold the error of the first.
    QString command;
    if (action == u"containers")
        command = QStringLiteral("docker ps") + (all ? QStringLiteral(" -a") : QString())
            + QStringLiteral(" --format 'table {{.Names}}\t{{.Status}}\t{{.Ports}}\t{{.Image}}' 2>&1");
    else if (action == u"images")
        command = QStringLiteral("docker images --format 'table {{.Repository}}\t{{.Tag}}\t{{.Size}}\t{{.CreatedSince}}' 2>&1");
    else if (action == u"volumes")
        command = QStringLiteral("docker volume ls 2>&1");
    else if (action == u"info")
        command = QStringLiteral("docker info 2>&1 | head -30");
    else if (action == u"compose_status")
        command = QStringLiteral("docker compose ps 2>&1 || docker-compose ps 2>&1");
    else
        return Answer::ok(QStringLiteral("Ação docker não reconhecida: ") + action);
    return Answer::ok(c.shell(command));
}

} // namespace orv::NativeTools
