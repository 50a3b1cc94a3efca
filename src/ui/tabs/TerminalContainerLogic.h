#pragma once
// Which content the tab content container shows for the active tab, without a window.
#include "models/TerminalTab.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace orv {

struct ContainerContent {
    enum class Kind {
        noTab,               // "Nenhuma aba aberta"
        terminalPane,
        explorer,
        mosaic,
        mosaicWithoutLayout, // "Layout do mosaico indisponível"
        editorCannotOpen,    // "Não foi possível abrir o arquivo"
        settings,            // the settings panes
        unavailable,         // a mode whose view is not part of this build
    };
    Kind kind = Kind::noTab;
    std::optional<TerminalTab> tab;

    // Content views are rebuilt when this changes: every tab switch gives fresh
    // view-local state, also between two tabs of the same mode.
    bool sameView(const ContainerContent &o) const
    {
        return kind == o.kind && (tab ? tab->id : QUuid()) == (o.tab ? o.tab->id : QUuid());
    }
};

class TerminalContainerLogic {
public:
    // Whether the editor subsystem holds a buffer for an editor tab; without the
    // subsystem there is no probe and editor tabs show the unavailable screen.
    using EditorBufferProbe = std::function<bool(const QUuid &tabId)>;

    // The first tab whose id is the active id decides; none gives the no-tab screen.
    static ContainerContent choose(const QList<TerminalTab> &tabs, const std::optional<QUuid> &activeTabId,
                                   const EditorBufferProbe &hasEditorBuffer = {});

    // The clone folder offered to the remote repository explorer: the folder of the
    // first tab that works in a folder (not settings, cockpit, timeline or remote
    // repositories), else the default folder.
    static QString defaultClonePath(const QList<TerminalTab> &tabs, const QString &defaultDirectory);

    // The text under the title of the unavailable screen.
    static QString unavailableText();
};

} // namespace orv
