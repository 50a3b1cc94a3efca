/*
 * Maps a tab's state to its look with no widgets involved, so equal inputs give equal chips that
 * callers can compare.
 */
#include "ui/tabs/TabItemLogic.h"

namespace orv {

TabChip TabItemLogic::chip(const TerminalTab &tab, const TabKind &kind, bool isActive, bool isAgentRunning,
                           bool isHovered, bool isGitRepo)
{
    TabChip c;
    c.title = tab.title;
    c.iconSymbol = kind.icon;
    c.showsSpinner = isAgentRunning;
    c.showsPinMark = tab.isPinned;
    c.showsGitMark = isGitRepo && kind.marksRepository;
    c.showsCloseButton = !tab.isPinned && (isHovered || isActive);
    c.accentIcon = isActive;
    c.primaryTitle = isActive;
    c.horizontalPadding = tab.isPinned ? 8 : 12;
    c.fill = isActive ? TabChip::Fill::selected : (isHovered ? TabChip::Fill::hovered : TabChip::Fill::none);
    // A pinned tab has an outline of 0.3 when active and 0.1 otherwise; an unpinned one has 0.
    c.outlineOpacity = tab.isPinned ? (isActive ? 0.3 : 0.1) : 0;
    return c;
}

} // namespace orv
