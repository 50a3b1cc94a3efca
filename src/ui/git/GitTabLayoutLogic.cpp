/*
 * Turns heights, ratios, drag distances and flags into the git tab's layout values without storing
 * anything, so the view keeps the ratios and feeds them back in.
 */
#include "ui/git/GitTabLayoutLogic.h"

#include <algorithm>

namespace orv::GitTabLayoutLogic {

Content content(bool isLoading, bool hasCommits, bool isGitRepo)
{
    // A reload with commits already listed doesn't count as loading, so the page isn't swapped out
    // under the user.
    if (isLoading && !hasCommits)
        return Content::loading;
    if (!isGitRepo)
        return Content::notARepo;
    return Content::main;
}

QString rawValue(BottomPanelMode mode)
{
    return mode == BottomPanelMode::staging ? QStringLiteral("Staging") : QStringLiteral("Commit");
}

QString symbol(BottomPanelMode mode)
{
    return mode == BottomPanelMode::staging ? QStringLiteral("checklist") : QStringLiteral("doc.text.magnifyingglass");
}

WorkArea workArea(double height, double bottomRatio, double terminalRatio, bool showTerminal, double minBottomPanel)
{
    WorkArea area;
    const double a = showTerminal ? height * (1 - terminalRatio) : height;
    area.graph = a * (1 - bottomRatio);
    area.bottomPanel = std::max(0.0, a * bottomRatio - kHandle);
    if (showTerminal)
        area.terminal = std::max(height * terminalRatio - kHandle, kMinTerminal);
    // The inner max keeps the clamp's upper bound from falling below 0, and a part already under
    // its floor gives nothing. Height 600, ratios 0.5 and 0.3, need 400: graph 210, panel 202,
    // terminal 172; the graph lends 150, then the terminal 48, leaving 60, 400 and 124.
    const auto lend = [&](double &from, double floor) {
        const double missing = minBottomPanel - area.bottomPanel;
        const double given = std::clamp(from - floor, 0.0, std::max(missing, 0.0));
        from -= given;
        area.bottomPanel += given;
    };
    lend(area.graph, kMinGraph);
    if (showTerminal)
        lend(area.terminal, kMinTerminal);
    return area;
}

double sidebarWidth(double startWidth, double dx)
{
    return std::clamp(startWidth + dx, kMinSidebarWidth, kMaxSidebarWidth);
}

double bottomRatio(double startRatio, double dy, double totalHeight)
{
    if (totalHeight <= 0)
        return startRatio;
    // A ratio of 0.4 dragged down 60 of 600 gives 0.3.
    return std::clamp(startRatio - dy / totalHeight, 0.15, 0.7);
}

double terminalRatio(double startRatio, double dy, double totalHeight)
{
    if (totalHeight <= 0)
        return startRatio;
    return std::clamp(startRatio - dy / totalHeight, 0.1, 0.7);
}

QString stagingBadge(qsizetype staged, qsizetype unstaged)
{
    const qsizetype n = staged + unstaged;
    return n >= 1 ? QString::number(n) : QString();
}

} // namespace orv::GitTabLayoutLogic
