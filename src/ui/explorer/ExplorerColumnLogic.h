#pragma once
// The column presentation's navigation without a window: which folders are open as
// columns (the pane's folder first), what was clicked in each, what a click does to
// them, which file the preview column describes, and the sorted entries of a folder
// (folders first, then names as a person counts them: case ignored, runs of digits by
// value).
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orv {

struct ColumnEntry {
    QString path;
    QString name;
    bool isDirectory = false;
    bool operator==(const ColumnEntry &) const = default;
};

class ExplorerColumnLogic {
public:
    // The folder's entries, hidden ones only when asked; empty when it cannot be listed.
    // Blocking.
    static QList<ColumnEntry> contents(const QString &folder, bool showHidden);

    void reset(const QString &root);
    const QStringList &path() const { return m_path; }
    std::optional<QString> selectionIn(const QString &folder) const;

    // A click on `url` in the column of `folder` at `level`. With Ctrl held nothing
    // changes here. Gives whether the columns changed (then the view scrolls).
    bool select(const QString &url, const QString &folder, int level, bool isDirectory, bool commandHeld);
    // The file clicked in the last column, when it is not a folder.
    std::optional<QString> previewTarget(const std::function<bool(const QString &)> &isDirectory) const;

private:
    QStringList m_path;
    QHash<QString, QString> m_selection;
};

} // namespace orv
