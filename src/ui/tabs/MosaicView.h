#pragma once
// Draws a mosaic tab: every pane of the tab's layout as a MosaicPaneView and every
// split as a MosaicDivider, placed by the layout's geometry. It keeps no layout of its
// own: each edit (a divider drag, a split, a close, new content) is reported as the
// tab's whole new layout through layoutChangeRequested, and the view is drawn again
// from the layout the application state then holds (setMosaicLayout).
//
// Pane views and dividers are kept by their ids across layouts, so a drag or an edit
// elsewhere never rebuilds a terminal that stays. GUI thread only.
#include "models/MosaicNode.h"
#include "ui/tabs/MosaicPaneView.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <optional>

namespace orv {

class MosaicDivider;
class OrvTerminalView;
struct MosaicFrames;

class MosaicView : public QWidget {
    Q_OBJECT
public:
    MosaicView(const MosaicServices &services, const QUuid &tabId, QWidget *parent = nullptr);
    ~MosaicView() override;

    // The tab's whole layout and the tab's folder.
    void setMosaicLayout(const MosaicNode &layout, const QString &directory);
    const std::optional<MosaicNode> &mosaicLayout() const { return m_layout; }
    QUuid tabId() const { return m_tabId; }

    MosaicPaneView *paneView(const QUuid &paneId) const { return m_panes.value(paneId); }
    MosaicDivider *divider(const QUuid &splitId) const { return m_dividers.value(splitId); }
    QList<MosaicPaneView *> paneViews() const;
    // The terminal that takes the keyboard: the focused pane's, or, when that pane shows
    // no terminal or none is focused yet, the first terminal of the layout.
    OrvTerminalView *focusedTerminal() const;

Q_SIGNALS:
    void layoutChangeRequested(const orv::MosaicNode &layout);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Moves every pane view and divider to its frame.
    void place(const MosaicFrames &frames);
    void report(const std::optional<MosaicNode> &layout);

    MosaicServices m_services;
    QUuid m_tabId;
    QString m_directory;
    std::optional<MosaicNode> m_layout;
    QHash<QUuid, MosaicPaneView *> m_panes;
    QHash<QUuid, MosaicDivider *> m_dividers;
};

} // namespace orv
