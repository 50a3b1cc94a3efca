/*
 * Maps a destructive git action to the way its confirmation looks and behaves. Three functions
 * visit the action's variant to pick its severity, symbol and button text; the others take only
 * the severity and derive the label and the rule for enabling the button. There is no state, so
 * the dialog can call them in any order.
 */
#include "ui/git/GitDestructiveConfirmLogic.h"

namespace orv::GitDestructiveConfirmLogic {

namespace {
// Merges several lambdas into one visitor by inheriting their call operators; overload resolution
// then picks the one for the type held.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets the template arguments be deduced from the lambdas in braces, which C++17 does not do for
// an aggregate without this guide.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;
} // namespace

Kind kind(const GitDestructiveAction &action)
{
    // The generic lambda is chosen only when no exact type matches, so force delete, force push
    // and dropping stashes land there. An alternative added to the variant would also count as
    // irreversible without a compile error.
    return std::visit(Overloaded{
                          [](const GitDestructiveAction::ResetHard &reset) {
                              // The one case that depends on data: a hard reset with uncommitted
                              // changes is irreversible, with a clean tree merely sensitive.
                              return reset.hasDirtyTree ? Kind::irreversible : Kind::sensitive;
                          },
                          [](const GitDestructiveAction::PushToProtected &) { return Kind::sensitive; },
                          [](const auto &) { return Kind::irreversible; },
                      },
                      action.value);
}

QString symbol(const GitDestructiveAction &action)
{
    // No generic case here or in confirmText, so a new alternative fails to compile until it has
    // its own symbol and text.
    return std::visit(Overloaded{
                          [](const GitDestructiveAction::ResetHard &) {
                              return QStringLiteral("arrow.uturn.backward.circle.fill");
                          },
                          [](const GitDestructiveAction::ForceDeleteBranch &) { return QStringLiteral("trash.fill"); },
                          [](const GitDestructiveAction::ForcePush &) {
                              return QStringLiteral("arrow.up.forward.circle.fill");
                          },
                          [](const GitDestructiveAction::PushToProtected &) { return QStringLiteral("lock.shield.fill"); },
                          [](const GitDestructiveAction::DropAllStashes &) { return QStringLiteral("tray.full.fill"); },
                      },
                      action.value);
}

QString confirmText(const GitDestructiveAction &action)
{
    return std::visit(Overloaded{
                          [](const GitDestructiveAction::ResetHard &) { return QStringLiteral("Sim, descartar mudanças"); },
                          [](const GitDestructiveAction::ForceDeleteBranch &) { return QStringLiteral("Sim, apagar branch"); },
                          [](const GitDestructiveAction::ForcePush &) { return QStringLiteral("Sim, force-push"); },
                          [](const GitDestructiveAction::PushToProtected &) { return QStringLiteral("Sim, push direto"); },
                          [](const GitDestructiveAction::DropAllStashes &) { return QStringLiteral("Sim, apagar tudo"); },
                      },
                      action.value);
}

QString kindLabel(Kind kind)
{
    return kind == Kind::irreversible ? QStringLiteral("Operação irreversível") : QStringLiteral("Operação sensível");
}

bool needsAcknowledgement(Kind kind)
{
    return kind == Kind::irreversible;
}

bool confirmEnabled(Kind kind, bool acknowledged)
{
    // Sensitive actions ignore the flag. An irreversible one gives false until acknowledged is
    // true.
    return kind == Kind::sensitive || acknowledged;
}

} // namespace orv::GitDestructiveConfirmLogic
