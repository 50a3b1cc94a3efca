// send_email: a draft in the desktop's mail program through xdg-email. Nothing is sent
// from here; the user reviews the draft and sends it.
#include "models/FileActionParameterParser.h"
#include "platform/PathText.h"
#include "tools/NativeTools.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

// POSIX leaves the declaration of this variable to the program; posix_spawn needs it to pass our
// environment on.
extern char **environ;

namespace orv::NativeTools {

namespace {

namespace Arg = ToolArguments;

// `started` stays false when the log file or the spawn fails, and `exitCode` means something only
// once `ended` is true.
struct MailerRun {
    bool started = false;
    bool ended = false; // false: still open when the wait ran out
    int exitCode = 0;
    QString output;
};

// xdg-email hands the draft to the mail program, and with some programs it lasts as
// long as the compose window: after `waitMs` the program is left open, in a session
// of its own, and a thread of ours reaps it when it ends.
MailerRun runMailer(const QString &program, const QStringList &arguments, int waitMs, const CancellationToken &cancel)
{
    MailerRun run;
    QTemporaryFile log;
    if (!log.open())
        return run;
    // The arguments are encoded as UTF-8 to match the --utf8 option that sendEmail passes.
    std::vector<QByteArray> words{program.toLocal8Bit()};
    for (const QString &argument : arguments)
        words.push_back(argument.toUtf8());
    // argv holds pointers into `words`, so it is filled only after `words` has stopped growing,
    // and `words` must live until the spawn.
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    // Both output streams go to a file and not to a pipe, so a program that outlasts the wait can
    // go on writing with nobody reading.
    posix_spawn_file_actions_adddup2(&files, log.handle(), 1);
    posix_spawn_file_actions_adddup2(&files, log.handle(), 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A child inherits the signal mask of the calling thread; the empty set makes sure that it
    // starts with nothing blocked. The mask and the new session take effect only through the flags
    // set below.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so `program` must be a full path. It returns an error
    // number directly and does not use errno.
    const int spawned = posix_spawn(&pid, argv.front(), &files, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return run;
    run.started = true;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // Polls every 50 ms until the program ends, the time runs out or the user cancels. Neither of
    // the last two kills the program.
    while (!run.ended && std::chrono::steady_clock::now() < deadline && !cancel.isCancelled()) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            run.ended = true;
            // A death by signal is reported the way shells do it: signal 15 gives 143.
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        } else if (done < 0 && errno != EINTR) {
            // Any failure but an interrupted call would repeat, so the polling stops with `ended`
            // still false.
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (!run.ended) {
        // Without this wait the ended program would stay a zombie for as long as we run. The
        // thread outlives this call, so it captures the pid by value and no other local.
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    // The child's writes moved the file offset it shares with us, so reading has to go back to the
    // start.
    log.seek(0);
    run.output = QString::fromUtf8(log.readAll()).trimmed();
    return run;
}

} // namespace

// Collects the fields and the attachments, builds the command line and turns the outcome of
// runMailer into a text. Only a missing xdg-email is marked as an error; the other failures are
// ordinary answers.
Answer sendEmail(Context &c, const Args &a)
{
    const QString to = Arg::text(a, QStringLiteral("to"));
    const QString subject = Arg::text(a, QStringLiteral("subject"));
    const QString body = Arg::text(a, QStringLiteral("body"));
    const QString cc = Arg::text(a, QStringLiteral("cc"));
    const QString bcc = Arg::text(a, QStringLiteral("bcc"));

    // The single path first, then the list; paths where nothing is are dropped. The
    // mail program takes files only.
    QStringList paths = FileActionParameterParser::fileList(Arg::optional(a, QStringLiteral("attachments")));
    if (const QString single = Arg::text(a, QStringLiteral("attachment")); !single.isEmpty())
        paths.prepend(single);
    QStringList attachments;
    for (const QString &path : paths) {
        // The path as given is tried second, which still finds a file whose real name begins with
        // a tilde.
        const QString expanded = PathText::expandTilde(path);
        if (QFileInfo(expanded).isFile())
            attachments.append(expanded);
        else if (QFileInfo(path).isFile())
            attachments.append(path);
    }

    // Gives the full path that runMailer needs, or an empty string when the program is not found.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty())
        return Answer::missingService(QStringLiteral("send_email"),
                                      QStringLiteral("o programa xdg-email (pacote xdg-utils) não está instalado"));
    // Every value follows its option as one argument: none can become an option.
    QStringList arguments{QStringLiteral("--utf8")};
    // An empty value drops its option too, so a call with only the subject "Oi" yields --utf8
    // --subject Oi.
    auto add = [&](const char *option, const QString &value) {
        if (!value.isEmpty())
            arguments << QString::fromLatin1(option) << value;
    };
    add("--to", to);
    add("--cc", cc);
    add("--bcc", bcc);
    add("--subject", subject);
    add("--body", body);
    for (const QString &file : attachments)
        add("--attach", file);

    const MailerRun run = runMailer(program, arguments, c.environment.mailClientWaitMs, c.cancel);
    if (!run.started)
        return Answer::ok(QStringLiteral("Erro: não foi possível iniciar o xdg-email."));
    // Tested only while the program is still open: one that ended before the cancellation was
    // noticed is reported by its exit code.
    if (!run.ended && c.cancel.isCancelled())
        return Answer::ok(QStringLiteral("Cancelado pelo usuário (o rascunho pode ainda abrir no programa de email; nada foi enviado)."));
    // A program still open when the wait ran out skips this branch and counts as an opened draft.
    if (run.ended && run.exitCode != 0) {
        // xdg-utils' codes; its own last lines say the rest.
        const QString why = run.exitCode == 3 ? QStringLiteral(", nenhum programa de email está configurado no desktop")
            : run.exitCode == 2              ? QStringLiteral(", um anexo não foi encontrado")
                                             : QString();
        const QStringList lines = run.output.split(u'\n', Qt::SkipEmptyParts);
        // Keeps the last three lines: of 5 it starts at index 2, and with 2 the maximum holds the
        // start at 0.
        const QString said = lines.mid(std::max<qsizetype>(0, lines.size() - 3)).join(u'\n');
        return Answer::ok(QStringLiteral("Erro: o rascunho não abriu no programa de email (xdg-email terminou com código ")
                          + QString::number(run.exitCode) + why + u')' + (said.isEmpty() ? QString() : QStringLiteral(": ") + said));
    }
    QString details = QStringLiteral("para: ") + (to.isEmpty() ? QStringLiteral("(sem destinatário)") : to);
    if (!subject.isEmpty())
        details += QStringLiteral(", assunto: ") + subject;
    // Counts the attachments that were found, not those asked for: three paths with one missing
    // give 2.
    if (!attachments.isEmpty())
        details += QStringLiteral(", ") + QString::number(attachments.size()) + QStringLiteral(" anexo(s)");
    return Answer::ok(QStringLiteral("Rascunho aberto no programa de email padrão (") + details
                      + QStringLiteral("). O email NÃO foi enviado: revise o rascunho e envie você mesmo."));
}

} // namespace orv::NativeTools
