/*
 * Turns a GitError into user-facing text; only a failed command gets the "Git: " prefix.
 */
#include "git/GitError.h"

namespace orv {

QString GitError::description() const
{
    switch (kind) {
    case Kind::commandFailed: return QStringLiteral("Git: ") + message;
    case Kind::emptyCommitMessage: return QStringLiteral("Mensagem de commit vazia");
    case Kind::launchFailed: return message;
    }
    return message;
}

} // namespace orv
