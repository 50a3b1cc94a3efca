#pragma once
// Which content the tab content container shows for the active tab, without a window.
#include "models/TerminalTab.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

class TabKindRegistry;
class TabViewRegistry;

struct ContainerContent {
    enum class Kind {
        noTab,       // "Nenhuma aba aberta"
        view,        // the view its kind registered
        unavailable, // a kind whose view is not part of this build
    };
    Kind kind = Kind::noTab;
    std::optional<TerminalTab> tab;

    // Content views are rebuilt when this changes: every tab switch gives fresh
    // view-local state, also between two tabs of the same kind, and so does a tab that
    // changed its kind.
    bool sameView(const ContainerContent &o) const
    {
        return kind == o.kind && (tab ? tab->id : QUuid()) == (o.tab ? o.tab->id : QUuid()) &&
               (tab ? tab->tabMode : TabMode::terminal) == (o.tab ? o.tab->tabMode : TabMode::terminal);
    }
};

class TerminalContainerLogic {
public:
    // The first tab whose id is the active id decides; none gives the no-tab screen,
    // a kind without a registered view the unavailable screen.
    static ContainerContent choose(const QList<TerminalTab> &tabs, const std::optional<QUuid> &activeTabId,
                                   const TabViewRegistry &views);

    // The clone folder offered to the remote repository explorer: the folder of the
    // first tab whose kind works in a folder, else the default folder.
    static QString defaultClonePath(const QList<TerminalTab> &tabs, const QString &defaultDirectory,
                                    const TabKindRegistry &kinds);

    // The text under the title of the unavailable screen.
    static QString unavailableText();
};

} // namespace orv
