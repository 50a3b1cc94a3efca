/*
 * Keeps one section widget per history group and reuses it across updates. m_sections finds a
 * section by group id and m_order holds the same widgets in display order; setGroups() renews both
 * together. The column ends in a stretch that must stay last, so sections are inserted from the
 * top and a footer just before the stretch.
 */
#include "ui/history/HistoryGroupList.h"

#include "ui/history/HistoryGroupSection.h"
#include "ui/history/HistoryPanelLogic.h"

#include <QVBoxLayout>

namespace orv {

HistoryGroupList::HistoryGroupList(int spacing, const QMargins &padding, std::function<void(const HistoryEntry &)> onReplay,
                                   ClipboardHistoryStore &clipboard, QWidget *parent, TimerSource *timers)
    : QScrollArea(parent), m_onReplay(std::move(onReplay)), m_clipboard(clipboard), m_timers(timers)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(this);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(padding);
    m_column->setSpacing(spacing);
    m_column->addStretch(1);
    setWidget(content);
}

void HistoryGroupList::setGroups(const QList<HistoryGroup> &groups, const std::optional<QUuid> &activeTabId)
{
    QHash<QString, HistoryGroupSection *> kept;
    QList<HistoryGroupSection *> order;
    for (const HistoryGroup &group : groups) {
        const bool active = HistoryPanelLogic::isActiveTab(group, activeTabId);
        // take() removes each reused section, so what remains afterwards belongs to vanished
        // groups. From A, B to B, C: B is reused, C is created and A is deleted below. Ids must be
        // unique within `groups`.
        HistoryGroupSection *section = m_sections.take(group.id);
        if (section)
            section->setGroup(group, active);
        else
            section = new HistoryGroupSection(group, active, m_onReplay, m_clipboard, widget(), m_timers);
        kept.insert(group.id, section);
        order.append(section);
    }
    qDeleteAll(m_sections);
    m_sections = std::move(kept);
    // An unchanged order leaves the layout alone. Otherwise all sections are taken out first, so
    // that index i is the final position.
    if (order != m_order) {
        for (HistoryGroupSection *section : order)
            m_column->removeWidget(section);
        for (qsizetype i = 0; i < order.size(); ++i)
            m_column->insertWidget(int(i), order.at(i));
        m_order = order;
    }
}

QList<HistoryGroupSection *> HistoryGroupList::sections() const
{
    return m_order;
}

void HistoryGroupList::setFooter(QWidget *footer)
{
    footer->setParent(widget());
    // The last item is the stretch: with three sections the count is 4 and the footer goes in at
    // index 3.
    m_column->insertWidget(m_column->count() - 1, footer);
}

} // namespace orv

#include "moc_HistoryGroupList.cpp"
