#pragma once
// What one mosaic pane's header shows and what its controls ask for, without a window.
#include "models/MosaicNode.h"

#include <QHash>
#include <QString>
#include <QUuid>

namespace orv {

struct MosaicPaneHeader {
    QString title;      // an explorer's folder name, or "Terminal"
    QString iconSymbol; // "folder.fill" or "terminal.fill"
    bool showsClose = false;
    bool isFocused = false;
    bool operator==(const MosaicPaneHeader &) const = default;
};

class MosaicPaneLogic {
public:
    // Focused only when the tab has a focused pane recorded and it is this one.
    static bool isFocused(const QHash<QUuid, QUuid> &focusedPaneIds, const QUuid &tabId, const QUuid &paneId);
    // Closing is offered only while the tab has two panes or more.
    static MosaicPaneHeader header(const PaneContent &content, int totalPanes, bool isFocused);

    // "Terminal": always a new shell, also on a pane that shows a terminal already.
    static PaneContent terminalContent();
    // "Explorer": the tab's folder, not the folder the pane may show now.
    static PaneContent explorerContent(const QString &tabDirectory);
};

} // namespace orv
