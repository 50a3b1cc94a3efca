#pragma once
// The root view's split area: the active tab's content on top and, while the agent has
// something to show, a 5-point drag handle and the results column below it. The share of
// the height given to the tab content (the terminal ratio) starts at 0.6, is set by
// dragging the handle (kept within 0.15 ... 0.85) and lowered to 0.55 when a plan
// preview asks for room. While the results column needs more room than its share (a
// plan preview's step rows), the tab content gives it up, down to 0.15 of the height,
// without a change of the ratio. It lives as long as the view and is shared by every tab: a tab
// switch keeps the divider where it is, and hiding the results column keeps the ratio.
// GUI thread only.
#include "ui/shell/RootViewLogic.h"

#include <QWidget>

class QVariantAnimation;

namespace orv {

class RootViewSplitArea : public QWidget {
    Q_OBJECT
public:
    // Takes both widgets as children.
    RootViewSplitArea(QWidget *tabContent, QWidget *resultsColumn, QWidget *parent = nullptr);
    ~RootViewSplitArea() override;

    double terminalRatio() const { return m_ratio; }
    void setTerminalRatio(double ratio);

    bool resultsShown() const { return m_resultsShown; }
    void setResultsShown(bool shown);

    // Lowers the ratio to 0.55 in a short ease-out when it is higher.
    void focusPlanPreview();

    QWidget *dragHandle() const;
    SplitHeights currentHeights() const;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class DragHandle;
    void arrange();
    void dragStarted();
    void dragMoved(double translation);

    QWidget *m_tabContent;
    QWidget *m_resultsColumn;
    DragHandle *m_handle;
    QVariantAnimation *m_focusAnimation;
    double m_ratio = RootViewLogic::kInitialTerminalRatio;
    bool m_resultsShown = false;
    DividerDrag m_drag;
};

} // namespace orv
