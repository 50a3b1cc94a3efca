/*
 * Stateless rules that turn a pane's content and the tab's pane count into header values, and
 * build the content its menu asks for.
 */
#include "ui/tabs/MosaicPaneLogic.h"

#include "config/RecentDirectoriesStore.h"

namespace orv {

bool MosaicPaneLogic::isFocused(const QHash<QUuid, QUuid> &focusedPaneIds, const QUuid &tabId, const QUuid &paneId)
{
    // A tab without an entry gives false, even for a null pane id, which a defaulted lookup would
    // match.
    const auto it = focusedPaneIds.constFind(tabId);
    return it != focusedPaneIds.cend() && *it == paneId;
}

MosaicPaneHeader MosaicPaneLogic::header(const PaneContent &content, int totalPanes, bool isFocused)
{
    MosaicPaneHeader h;
    if (content.isTerminal()) {
        h.title = QStringLiteral("Terminal");
        h.iconSymbol = QStringLiteral("terminal.fill");
    } else {
        h.title = lastPathComponent(content.directory);
        h.iconSymbol = QStringLiteral("folder.fill");
    }
    h.showsClose = totalPanes >= 2;
    h.isFocused = isFocused;
    return h;
}

PaneContent MosaicPaneLogic::terminalContent()
{
    // The fresh id differs from the pane's present session, which makes MosaicPaneView::setPane()
    // rebuild the content.
    return PaneContent::terminal(QUuid::createUuid());
}

PaneContent MosaicPaneLogic::explorerContent(const QString &tabDirectory)
{
    return PaneContent::explorer(tabDirectory);
}

} // namespace orv
