/*
 * Supplies the Portuguese title and warning for the operation held in the action's variant, and
 * tells whether a branch name is protected. title and explanation both visit value with one lambda
 * per alternative, using only the fields that alternative carries. The protected-name check stands
 * apart: neither text method calls it, so an action is described as whatever alternative its
 * creator chose.
 */
#include "git/GitDestructiveAction.h"

#include "git/GitRecords.h"

namespace orv {

namespace {

// Merges several lambdas into one callable for std::visit. The using line puts every inherited
// operator() into one overload set; without it the call would be ambiguous between the bases.
// There is no catch-all, so a new variant alternative fails to compile until title and explanation
// both handle it.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

QString GitDestructiveAction::title() const
{
    // Each lambda spells out QString because std::visit requires the same return type from all of
    // them.
    return std::visit(
        Overloaded{
            [](const ResetHard &) -> QString { return QStringLiteral("Reset --hard descarta mudanças locais"); },
            [](const ForceDeleteBranch &a) -> QString { return QStringLiteral("Forçar delete da branch '") + a.name + u'\''; },
            [](const ForcePush &a) -> QString {
                return QStringLiteral("Force-push em '") + a.branch + QStringLiteral("' reescreve história remota");
            },
            [](const PushToProtected &a) -> QString {
                return QStringLiteral("Push direto em branch protegida '") + a.branch + u'\'';
            },
            [](const DropAllStashes &a) -> QString {
                return QStringLiteral("Apagar todos os ") + QString::number(a.count) + QStringLiteral(" stashes");
            }},
        value);
}

QString GitDestructiveAction::explanation() const
{
    return std::visit(
        Overloaded{
            [](const ResetHard &a) -> QString {
                QString text = QStringLiteral("HEAD vai para ") + gitPrefixCharacters(a.commitHash, 7) + u'.';
                // A dirty tree returns early with the stronger warning, so the reflog hint appears
                // only without one: reflog leads back to commits, not to uncommitted edits.
                if (a.hasDirtyTree)
                    return text + QStringLiteral("\n\n⚠️ Você tem mudanças não commitadas — elas serão perdidas e "
                                                 "não há undo. Considere `git stash` antes.");
                return text + QStringLiteral(" Commits após esse hash deixarão de ser alcançáveis pelo branch atual "
                                             "(recuperáveis via `git reflog` por ~90 dias).");
            },
            [](const ForceDeleteBranch &a) -> QString {
                return QStringLiteral("A branch '") + a.name +
                       QStringLiteral("' pode conter commits que não estão em nenhuma outra branch. Esses commits "
                                      "ficam órfãos e são limpos pelo `git gc` em ~30 dias.");
            },
            [](const ForcePush &a) -> QString {
                return QStringLiteral("Force-push reescreve a história remota de '") + a.branch +
                       QStringLiteral("'. Quem já tinha pull dessa branch verá conflitos no próximo pull. Use somente "
                                      "em branches pessoais.");
            },
            [](const PushToProtected &a) -> QString {
                // All eight protected names, not only the six best known.
                return u'\'' + a.branch +
                       QStringLiteral("' é uma branch protegida (main, master, develop, production, prod, release, "
                                      "stable, default). Em times maduros isso geralmente exige um Pull Request, não "
                                      "push direto.");
            },
            [](const DropAllStashes &a) -> QString {
                return QString::number(a.count) + QStringLiteral(" stash(es) serão removidos permanentemente. Não há undo.");
            }},
        value);
}

namespace GitProtectedBranches {

const QSet<QString> &names()
{
    // Entries must be lower-case, since isProtected lowers the branch name before the lookup. The
    // PushToProtected explanation repeats this list and has to change with it.
    static const QSet<QString> set{QStringLiteral("main"),    QStringLiteral("master"),     QStringLiteral("develop"),
                                   QStringLiteral("production"), QStringLiteral("prod"), QStringLiteral("release"),
                                   QStringLiteral("stable"),  QStringLiteral("default")};
    return set;
}

bool isProtected(const QString &branch)
{
    // Compares the whole name: "Main" is protected, "release/1.2" and "origin/main" are not.
    return !branch.isEmpty() && names().contains(branch.toLower());
}

} // namespace GitProtectedBranches

} // namespace orv
