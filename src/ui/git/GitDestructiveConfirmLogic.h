#pragma once
// How the confirmation of an operation that loses work presents it: irreversible ones
// (red, a box to tick before confirming) or sensitive ones (orange), the symbol and the
// confirm button's text. Pure.
#include "git/GitDestructiveAction.h"

#include <QString>

namespace orv::GitDestructiveConfirmLogic {

enum class Kind { irreversible, sensitive };

Kind kind(const GitDestructiveAction &action);
QString symbol(const GitDestructiveAction &action);
QString confirmText(const GitDestructiveAction &action);
// "Operação irreversível" / "Operação sensível".
QString kindLabel(Kind kind);
bool needsAcknowledgement(Kind kind);
bool confirmEnabled(Kind kind, bool acknowledged);

} // namespace orv::GitDestructiveConfirmLogic
