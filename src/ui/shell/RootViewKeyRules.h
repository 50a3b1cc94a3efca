#pragma once
// The keyboard shortcuts that the main window answers itself, before the focused
// control sees the key: tab switching, global search, command palette, the input bar,
// the timeline, cockpit and git tabs and the terminal font size. The rules read a
// key press in the shortcuts' own terms (KeyMapping::chordOf); the first rule that
// matches decides, and a key no rule takes goes on to the focused control unchanged.
// Pure logic.
#include "ui/base/KeyMapping.h"

namespace orv {

enum class RootShortcut {
    none, // the key goes on to its normal destination
    selectNextTab,
    selectPreviousTab,
    toggleGlobalSearch,
    toggleCommandPalette,
    focusInputBar,
    openTimeline,
    openCockpit,
    openGitTab,
    increaseFontSize,
    decreaseFontSize,
    resetFontSize,
};

namespace RootViewKeyRules {
RootShortcut match(const KeyChord &chord);
} // namespace RootViewKeyRules

} // namespace orv
