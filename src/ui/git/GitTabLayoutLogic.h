#pragma once
// The git tab's layout rules: which content shows, how the work area's height is shared
// between the graph, the bottom panel and the terminal, and how the three handles move
// their values (the value at the start of the drag plus the drag's translation,
// clamped). Pure.
#include <QString>

namespace orv::GitTabLayoutLogic {

enum class Content { loading, notARepo, main };
Content content(bool isLoading, bool hasCommits, bool isGitRepo);

enum class BottomPanelMode { staging, commitDetail };
QString rawValue(BottomPanelMode mode); // "Staging", "Commit"
QString symbol(BottomPanelMode mode);

struct WorkArea {
    double graph = 0;
    double bottomPanel = 0;
    double terminal = 0; // 0 when hidden
    bool operator==(const WorkArea &) const = default;
};
inline constexpr double kHandle = 8;
inline constexpr double kMinGraph = 60; // two rows of commits
inline constexpr double kMinTerminal = 60;
// `minBottomPanel`: what the panel's content needs (the staging lists and the commit
// bar); a short window takes it from the graph first, then the terminal, each down to
// its own minimum.
WorkArea workArea(double height, double bottomRatio, double terminalRatio, bool showTerminal,
                  double minBottomPanel = 0);

inline constexpr double kMinSidebarWidth = 160;
inline constexpr double kMaxSidebarWidth = 320;
double sidebarWidth(double startWidth, double dx);
// Dragging down makes the panel below smaller.
double bottomRatio(double startRatio, double dy, double totalHeight);
double terminalRatio(double startRatio, double dy, double totalHeight);

// The staging tab's badge: staged + unstaged, none when 0.
QString stagingBadge(qsizetype staged, qsizetype unstaged);

} // namespace orv::GitTabLayoutLogic
