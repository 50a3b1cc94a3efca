#pragma once
// One pane of a mosaic tab: a slim header naming the pane, with its controls while the
// pointer is over it, and below it the pane's content (a terminal session, or the
// explorer kind's registered view on the pane's folder; the unavailable screen without
// one). A click anywhere in the pane makes it the tab's focused pane; the pane
// edits no layout: its controls ask the mosaic view through its signals.
//
// The terminal session is taken from the registry when a terminal is shown (created
// there on first use); the pane never ends one. GUI thread only.
#include "models/MosaicNode.h"
#include "ui/tabs/MosaicPaneLogic.h"
#include "ui/tabs/TabViewRegistry.h"

#include <QString>
#include <QUuid>
#include <QWidget>

class QLabel;
class QToolButton;

namespace orv {

class OrvTerminalView;
class TabKindRegistry;
class TabListState;
class TabOperations;
class TerminalSessionManager;
class TerminalViewRegistry;

// What the views of a mosaic tab are built with.
struct MosaicServices {
    TabOperations &tabs; // a click focuses the pane
    const TabListState &tabList; // the focused panes
    TerminalSessionManager &sessions;
    TerminalViewRegistry &terminalViews;
    const TabKindRegistry &kinds;
    // An explorer pane's content (the explorer kind's view); empty, or no view made: the
    // unavailable screen.
    TabContentMaker makeContent;
};

class MosaicPaneView : public QWidget {
    Q_OBJECT
public:
    MosaicPaneView(const MosaicServices &services, const QUuid &tabId, const QUuid &paneId,
                   QWidget *parent = nullptr);
    ~MosaicPaneView() override;

    // `tabDirectory` is the tab's folder (new explorers open there), not the pane's.
    void setPane(const PaneContent &content, const QString &tabDirectory, int totalPanes);

    QUuid paneId() const { return m_paneId; }
    const PaneContent &content() const { return m_content; }
    MosaicPaneHeader header() const;
    bool controlsVisible() const;
    QWidget *contentView() const { return m_contentView; }
    // The pane's terminal; none for another content.
    OrvTerminalView *terminalView() const;
    QToolButton *contentMenuButton() const { return m_menuButton; }
    QToolButton *splitVerticalButton() const { return m_splitV; }
    QToolButton *splitHorizontalButton() const { return m_splitH; }
    QToolButton *closeButton() const { return m_close; }

Q_SIGNALS:
    void splitRequested(orv::MosaicAxis axis);
    void closeRequested();
    void contentChangeRequested(const orv::PaneContent &content);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchClicks(QObject *object);
    void unwatchClicks(QObject *object);
    void refreshHeader();
    void rebuildContent();
    void setControlsVisible(bool visible);

    // The pane shown as a tab of the explorer kind on its folder (id: the pane's).
    TerminalTab explorerPaneTab() const;

    MosaicServices m_services;
    QUuid m_tabId;
    QUuid m_paneId;
    PaneContent m_content;
    QString m_tabDirectory;
    int m_totalPanes = 1;
    bool m_isHeaderHovered = false;

    QWidget *m_header = nullptr;
    QWidget *m_dot = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_controls = nullptr;
    QToolButton *m_menuButton = nullptr;
    QToolButton *m_splitV = nullptr;
    QToolButton *m_splitH = nullptr;
    QToolButton *m_close = nullptr;
    QWidget *m_contentView = nullptr;
    TabContent m_explorerContent; // the explorer view's hooks while it shows
};

} // namespace orv
