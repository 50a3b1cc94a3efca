/*
 * Turns a layout tree into child widgets and keeps them in step with it. setMosaicLayout flattens
 * the tree, reuses or creates one widget per id, discards the leftovers and has place position the
 * rest; a resize repeats only the placing. Edits go the other way: a child's signal runs a
 * MosaicViewLogic function on m_layout and report emits the result, while m_layout itself stays as
 * it is until setMosaicLayout is called again.
 */
#include "ui/tabs/MosaicView.h"

#include "ui/tabs/MosaicDivider.h"
#include "ui/tabs/MosaicPaneView.h"
#include "ui/tabs/MosaicViewLogic.h"
#include "app/TabListState.h"

#include <QResizeEvent>

#include <cmath>

namespace orv {

namespace {
// Both edges rounded, so neighbours share their edge and no pixel gap opens.
QRect pixelRect(const QRectF &r)
{
    // Spans 0 to 100.5 and 100.5 to 106.5 become 0 to 101 and 101 to 107: both meet at 101,
    // whatever their own widths round to.
    const int left = int(std::lround(r.left()));
    const int top = int(std::lround(r.top()));
    const int right = int(std::lround(r.right()));
    const int bottom = int(std::lround(r.bottom()));
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

// Lists the leaves depth first: a split of A and (B, C) gives A, B, C.
void collectPanes(const MosaicNode &node, QList<MosaicNode> &out)
{
    if (node.isPane()) {
        out.append(node);
        return;
    }
    collectPanes(node.first(), out);
    collectPanes(node.second(), out);
}

template <typename W>
void discard(W *widget)
{
    // Hidden at once, because deleteLater frees the widget only when control returns to the event
    // loop, and it would stay visible until then.
    widget->hide();
    widget->deleteLater(); // it may be the sender of the edit being handled
}
} // namespace

MosaicView::MosaicView(const MosaicServices &services, const QUuid &tabId, QWidget *parent)
    : QWidget(parent), m_services(services), m_tabId(tabId)
{
}

MosaicView::~MosaicView() = default;

QList<MosaicPaneView *> MosaicView::paneViews() const
{
    QList<MosaicPaneView *> views;
    if (!m_layout)
        return views;
    // Goes by the layout's order, since m_panes is a hash without a stable one; focusedTerminal
    // needs this to find the first terminal.
    for (const QUuid &id : m_layout->allPaneIds()) {
        if (MosaicPaneView *view = m_panes.value(id))
            views.append(view);
    }
    return views;
}

OrvTerminalView *MosaicView::focusedTerminal() const
{
    const QHash<QUuid, QUuid> &focusedPanes = m_services.tabList.focusedMosaicPaneIds();
    const auto focused = focusedPanes.constFind(m_tabId);
    if (focused != focusedPanes.cend()) {
        if (const MosaicPaneView *pane = m_panes.value(*focused); pane && pane->terminalView())
            return pane->terminalView();
    }
    for (const MosaicPaneView *pane : paneViews()) {
        if (OrvTerminalView *terminal = pane->terminalView())
            return terminal;
    }
    return nullptr;
}

void MosaicView::setMosaicLayout(const MosaicNode &layout, const QString &directory)
{
    // The folder counts too, because every pane view is given it below.
    if (m_layout && *m_layout == layout && m_directory == directory)
        return;
    m_layout = layout;
    m_directory = directory;

    QList<MosaicNode> panes;
    collectPanes(layout, panes);
    const int total = layout.paneCount();
    QHash<QUuid, MosaicPaneView *> keptPanes;
    for (const MosaicNode &pane : panes) {
        const QUuid paneId = pane.id();
        if (keptPanes.contains(paneId))
            continue; // a hand-edited file may repeat an id; one view per id
        // Taking survivors out of m_panes leaves there just the views whose panes are gone, which
        // the loop further down discards.
        MosaicPaneView *view = m_panes.take(paneId);
        if (!view) {
            view = new MosaicPaneView(m_services, m_tabId, paneId, this);
            // The handlers capture the id alone and read m_layout when the signal fires, so a view
            // kept over many layouts edits the current tree, not the one it was created for.
            connect(view, &MosaicPaneView::splitRequested, this, [this, paneId](MosaicAxis axis) {
                if (m_layout)
                    report(MosaicViewLogic::splitPane(*m_layout, paneId, axis, m_directory));
            });
            connect(view, &MosaicPaneView::closeRequested, this, [this, paneId] {
                if (m_layout)
                    report(MosaicViewLogic::closePane(*m_layout, paneId));
            });
            connect(view, &MosaicPaneView::contentChangeRequested, this, [this, paneId](const PaneContent &content) {
                if (m_layout)
                    report(MosaicViewLogic::changeContent(*m_layout, paneId, content));
            });
        }
        // Kept views are updated as well: closing one of two panes leaves the other's content
        // alone but changes its total from 2 to 1.
        view->setPane(pane.content(), directory, total);
        keptPanes.insert(paneId, view);
    }
    for (MosaicPaneView *gone : std::as_const(m_panes))
        discard(gone);
    m_panes = keptPanes;

    const MosaicFrames frames = MosaicViewLogic::frames(layout, QRectF(rect()));
    QHash<QUuid, MosaicDivider *> keptDividers;
    for (const MosaicFrames::Divider &d : frames.dividers) {
        if (keptDividers.contains(d.splitId))
            continue;
        // Reuse matters during a drag: each new ratio can come back here as a new layout, and the
        // divider being dragged must survive it.
        MosaicDivider *divider = m_dividers.take(d.splitId);
        if (!divider) {
            divider = new MosaicDivider(d.splitId, this);
            connect(divider, &MosaicDivider::ratioChangeRequested, this, [this](const QUuid &splitId, double ratio) {
                if (m_layout)
                    report(MosaicViewLogic::setRatio(*m_layout, splitId, ratio));
            });
        }
        keptDividers.insert(d.splitId, divider);
    }
    for (MosaicDivider *gone : std::as_const(m_dividers))
        discard(gone);
    m_dividers = keptDividers;
    place(frames);
}

void MosaicView::place(const MosaicFrames &frames)
{
    for (const MosaicFrames::Pane &p : frames.panes) {
        if (MosaicPaneView *view = m_panes.value(p.id)) {
            view->setGeometry(pixelRect(p.rect));
            view->setVisible(p.rect.width() > 0 && p.rect.height() > 0);
        }
    }
    for (const MosaicFrames::Divider &d : frames.dividers) {
        if (MosaicDivider *divider = m_dividers.value(d.splitId)) {
            divider->setSplit(d.axis, d.ratio, d.length);
            divider->setGeometry(pixelRect(d.rect));
            divider->setVisible(d.rect.width() > 0 && d.rect.height() > 0);
            // A pane view created after the divider would otherwise be stacked above it.
            divider->raise();
        }
    }
}

void MosaicView::report(const std::optional<MosaicNode> &layout)
{
    if (layout)
        Q_EMIT layoutChangeRequested(*layout);
}

void MosaicView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize can come before the first layout, when there is nothing to place.
    if (m_layout)
        place(MosaicViewLogic::frames(*m_layout, QRectF(rect())));
}

} // namespace orv

#include "moc_MosaicView.cpp"
