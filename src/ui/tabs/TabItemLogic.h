#pragma once
// What one tab item of the strip shows, decided from the tab, its kind and the item's
// flags; TabItemView only draws it.
#include "agent/TabKind.h"
#include "models/TerminalTab.h"

#include <QString>

namespace orv {

struct TabChip {
    enum class Fill { none, selected, hovered };

    QString title;            // verbatim, never translated
    QString iconSymbol;       // the kind's icon; hidden while the spinner shows
    bool showsSpinner = false;
    bool showsPinMark = false;
    bool showsGitMark = false;
    bool showsCloseButton = false;
    bool accentIcon = false;  // pin mark and mode icon in the accent colour
    bool primaryTitle = false;
    int horizontalPadding = 12;
    Fill fill = Fill::none;
    double outlineOpacity = 0; // the accent outline of pinned tabs; 0 for none

    bool operator==(const TabChip &) const = default;
};

class TabItemLogic {
public:
    static constexpr char kPinSymbol[] = "pin.fill";
    static constexpr char kGitSymbol[] = "arrow.triangle.branch";
    static constexpr char kCloseSymbol[] = "xmark";

    static TabChip chip(const TerminalTab &tab, const TabKind &kind, bool isActive, bool isAgentRunning,
                        bool isHovered, bool isGitRepo);
};

} // namespace orv
