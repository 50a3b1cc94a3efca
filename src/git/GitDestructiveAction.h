#pragma once
// An operation that loses work or bypasses branch rules, as the confirmation shows it,
// and the branch names treated as protected.
#include <QSet>
#include <QString>

#include <variant>

namespace orv {

struct GitDestructiveAction {
    struct ResetHard {
        QString commitHash;
        bool hasDirtyTree = false;
        bool operator==(const ResetHard &) const = default;
    };
    struct ForceDeleteBranch {
        QString name;
        bool operator==(const ForceDeleteBranch &) const = default;
    };
    struct ForcePush {
        QString branch;
        bool operator==(const ForcePush &) const = default;
    };
    struct PushToProtected {
        QString branch;
        bool operator==(const PushToProtected &) const = default;
    };
    struct DropAllStashes {
        qint64 count = 0;
        bool operator==(const DropAllStashes &) const = default;
    };
    std::variant<ResetHard, ForceDeleteBranch, ForcePush, PushToProtected, DropAllStashes> value;

    QString title() const;
    QString explanation() const;
    bool operator==(const GitDestructiveAction &) const = default;
};

namespace GitProtectedBranches {
// main, master, develop, production, prod, release, stable, default
const QSet<QString> &names();
// Not empty and its lower-case form one of names().
bool isProtected(const QString &branch);
} // namespace GitProtectedBranches

} // namespace orv
