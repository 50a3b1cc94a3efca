/*
 * Turns a report of the repository's programs into the notice's title, sentence and tool tip, or
 * into nothing when there is nothing new to say. One pass over the programs fills the hook names,
 * the key names and the detail lines. The two name lists are then shortened separately and joined
 * into one sentence, so a long list of hooks never crowds out the keys.
 */
#include "ui/git/GitProgramNoticeLogic.h"

#include <QStringList>

namespace orv::GitProgramNoticeLogic {

namespace {

// "a, b, c e mais 4"
QString shortList(const QStringList &names)
{
    // With nine names the first six are joined and 9 - 6 = 3 gives " e mais 3"; with six or fewer
    // nothing is added.
    QString text = names.mid(0, kListed).join(QStringLiteral(", "));
    if (names.size() > kListed)
        text += QStringLiteral(" e mais ") + QString::number(names.size() - kListed);
    return text;
}

} // namespace

std::optional<Notice> notice(const std::optional<GitRepoProgramsReport> &report,
                             const std::optional<QString> &acknowledgedFingerprint)
{
    // An absent acknowledgement never equals a fingerprint, so a set nobody has acknowledged goes
    // on to be shown.
    if (!report || report->programs.isEmpty() || acknowledgedFingerprint == report->fingerprint())
        return std::nullopt;
    QStringList hooks;
    QStringList keys;
    QStringList details;
    for (const GitRepoProgram &program : report->programs) {
        (program.isHook() ? hooks : keys).append(program.isHook() ? program.name.mid(5) : program.name);
        details.append(program.name + QStringLiteral(": ") + program.command);
    }
    QStringList parts;
    if (!hooks.isEmpty())
        parts.append((hooks.size() == 1 ? QStringLiteral("o hook ") : QStringLiteral("os hooks ")) + shortList(hooks));
    if (!keys.isEmpty())
        parts.append(shortList(keys));
    Notice n;
    n.title = QStringLiteral("Este repositório define programas que o git roda");
    n.text = QStringLiteral("Commit, fetch, pull, push, merge, checkout e stash feitos aqui rodam, como num terminal, ")
             + parts.join(QStringLiteral("; e ")) + QStringLiteral(". As leituras do app (status, diffs, histórico) "
                                                                  "não rodam nenhum deles.");
    n.details = details.join(u'\n');
    return n;
}

} // namespace orv::GitProgramNoticeLogic
