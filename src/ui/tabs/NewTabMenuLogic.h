#pragma once
// The new-tab menu of the "+" button: its entries, rebuilt each time it is shown from
// the kinds' registered entries, the clipboard folder, the recent folders, the presets
// and the active tab. An entry that does not apply is left out, never shown disabled.
#include "models/MosaicNode.h"
#include "models/MosaicPreset.h"
#include "models/RecentDirectory.h"
#include "models/TerminalTab.h"
#include "ui/tabs/MenuEntry.h"

#include <QList>
#include <QString>

#include <optional>

namespace orv {

class TabViewRegistry;

class NewTabMenuLogic {
public:
    static constexpr qsizetype kMaxRecents = 10;

    struct Input {
        const TabViewRegistry *views = nullptr; // the kinds' entries; none: no kind's
        std::optional<QString> clipboardPath;   // an existing folder named by the clipboard
        QList<RecentDirectory> recents;       // newest first
        QList<MosaicPreset> presets;          // stored order
        std::optional<TerminalTab> activeTab;
    };

    static QList<MenuEntry> entries(const Input &input);

    // The path a clipboard text names, before any file-system check: trimmed of blanks
    // and line breaks, a leading "~" expanded. None for a blank text.
    static std::optional<QString> clipboardCandidate(const QString &text, const QString &homeDirectory);

    static QString fixedLayoutTitle(FixedMosaicLayout layout);
    // A new tree with fresh pane, split and session ids on every call.
    static MosaicNode makeFixedLayout(FixedMosaicLayout layout, const QString &directory);
};

} // namespace orv
