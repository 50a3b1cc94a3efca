#pragma once
// The terminal pane's rules without a window: the path bar's segments, the line that
// moves the shell when a segment is chosen, and the blocks toggle's face.
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

class TabOperations;

class TerminalPaneLogic {
public:
    struct PathSegment {
        QString title;
        QString path;
        bool operator==(const PathSegment &) const = default;
    };
    struct BlocksToggle {
        QString toolTip;
        bool accent = false; // accent colour while the panel shows, else secondary
        bool operator==(const BlocksToggle &) const = default;
    };

    // "/", then one segment per folder down to the path itself.
    static QList<PathSegment> pathSegments(const QString &directory);

    // "cd " and the folder quoted for the given shell, control characters included,
    // so that no byte of a folder name reaches the line editor as a keystroke. None
    // when that shell cannot take the name safely.
    static std::optional<QString> changeDirectoryCommand(const QString &shellPath, const QString &folder);

    // A segment chosen in the path bar of the terminal tab `tabId`: types the cd line
    // into the selected tab's shell, then stores the folder as the tab's folder (one
    // after-change tail). Nothing at all when the shell cannot take the name safely.
    static void navigate(TabOperations &tabs, const QUuid &tabId, const QString &shellPath, const QString &folder);

    static BlocksToggle blocksToggle(bool panelShown);
};

} // namespace orv
