#pragma once
// Where an approved plan may change files: its working folder or the user's home
// folder (neither on another volume). File actions and the native tools that write
// check every path they touch against it.
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

class FileActionBoundary {
public:
    // The roots are the canonical working folder, then the canonical home folder.
    explicit FileActionBoundary(const QString &directory);

    // Nothing when some root accepts the path; else the first root's reason, a text
    // for the user that begins with the path.
    std::optional<QString> violation(const QString &path) const;

    const QStringList &roots() const { return m_roots; }

private:
    QStringList m_roots;
};

} // namespace orv
