/*
 * Draws a bell button whose popover lists the agent's notifications. Bell and list both follow the
 * changed signal of the shared AgentNotificationCenter: the button redraws its icon and tooltip,
 * and an open list rebuilds its rows. A click on a row goes to the callback given to the list,
 * where the button closes the popover and then hands the entry to its owner. The center is held by
 * reference and must outlive these widgets.
 */
#include "ui/agent/NotificationCenterButton.h"

#include "ui/agent/AgentRunPresentation.h"
#include "ui/agent/AgentViewKit.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/LayoutTools.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace orv::AgentViewKit;
namespace P = orv::AgentRunPresentation;

namespace orv {

namespace {

// One entry: a single click target.
class EntryRow final : public QWidget {
public:
    // The row keeps its own copy of the entry, so what it passes on does not depend on the
    // center's list, which may change while the row is shown.
    EntryRow(const AgentNotification &entry, std::function<void(const AgentNotification &)> onOpen, QWidget *parent)
        : QWidget(parent), m_entry(entry), m_onOpen(std::move(onOpen))
    {
        setObjectName(u"notificationRow"_s);
        setCursor(Qt::PointingHandCursor);
        auto *r = new QHBoxLayout(this);
        r->setContentsMargins(10, 8, 10, 8);
        r->setSpacing(8);
        const Look look = P::notificationKindLook(entry.kind);
        auto *icon = symbolLabel(look.symbol, namedColor(look.color), 13, this);
        icon->setFixedWidth(18);
        r->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = plainLabel(entry.title, this);
        title->setWordWrap(true);
        texts->addWidget(title);
        // Source and detail share one line, as in "source · detail", and the second part is left
        // out when there is none. Eliding in the middle keeps the start of the source and the end
        // of the detail readable.
        QString second = entry.source.label();
        if (entry.detail)
            second += u" · "_s + *entry.detail;
        auto *detail = new ElidedLabel(second, Qt::ElideMiddle, 1, this);
        setFontSize(detail, 11);
        OrvTheme::setTextColor(detail, OrvTheme::textSecondary());
        texts->addWidget(detail);
        r->addLayout(texts, 1);
        if (AgentNotification::needsAction(entry.kind))
            r->addWidget(pill({}, u"Ação"_s, OrvTheme::orange(), 0.15, this), 0, Qt::AlignTop);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The click counts when the left button is released inside the row; dragging off the row
        // before letting go cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onOpen)
            m_onOpen(m_entry);
    }

private:
    AgentNotification m_entry;
    std::function<void(const AgentNotification &)> m_onOpen;
};

} // namespace

NotificationCenterView::NotificationCenterView(AgentNotificationCenter &center,
                                               std::function<void(const AgentNotification &)> onOpen, QWidget *parent)
    : QWidget(parent), m_center(center), m_onOpen(std::move(onOpen)), m_layout(new QVBoxLayout(this))
{
    setObjectName(u"notificationCenter"_s);
    setFixedWidth(360);
    setMaximumHeight(420);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(&m_center, &AgentNotificationCenter::changed, this, &NotificationCenterView::rebuild);
    rebuild();
}

// Clears the layout and builds header and content anew from the center's present state, once at
// construction and again at each changed signal. An empty list ends early with a placeholder
// instead of the scroll area.
void NotificationCenterView::rebuild()
{
    clearLayout(m_layout);
    auto *header = new QWidget(this);
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(12, 8, 12, 8);
    auto *title = plainLabel(u"Precisam de você"_s, header);
    setFontSize(title, 13, QFont::DemiBold);
    h->addWidget(title);
    if (const qsizetype pending = m_center.pendingCount(); pending > 0) {
        auto *count = pill({}, QString::number(pending), OrvTheme::orange(), 0.2, header);
        count->setObjectName(u"pendingCount"_s);
        h->addWidget(count);
    }
    h->addStretch();
    if (m_center.hasInformational()) {
        auto *clear = textButton({}, u"Limpar avisos"_s, OrvTheme::textSecondary(), header);
        clear->setObjectName(u"dismissInformational"_s);
        clear->setToolTip(u"Remove o que é só informação. O que exige ação continua."_s);
        // The handler does not redraw anything itself; the list follows when the center emits
        // changed.
        connect(clear, &QToolButton::clicked, this, [this] { m_center.dismissInformational(); });
        h->addWidget(clear);
    }
    m_layout->addWidget(header);
    m_layout->addWidget(dividerLine(Qt::Horizontal, this));
    if (m_center.notifications().isEmpty()) {
        auto *empty = new QWidget(this);
        empty->setObjectName(u"notificationsEmpty"_s);
        auto *e = new QVBoxLayout(empty);
        e->setContentsMargins(0, 24, 0, 24);
        e->addWidget(symbolLabel(u"checkmark.circle"_s, withAlpha(OrvTheme::textSecondary(), 0.5), 22, empty), 0,
                     Qt::AlignHCenter);
        auto *text = plainLabel(u"Nada esperando por você"_s, empty);
        OrvTheme::setTextColor(text, OrvTheme::textSecondary());
        e->addWidget(text, 0, Qt::AlignHCenter);
        m_layout->addWidget(empty);
        adjustSize();
        return;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    auto *l = new QVBoxLayout(list);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    for (const AgentNotification &entry : m_center.notifications()) {
        l->addWidget(new EntryRow(entry, m_onOpen, list));
        l->addWidget(dividerLine(Qt::Horizontal, list));
    }
    l->addStretch();
    scroll->setWidget(list);
    // The list asks for its natural height up to 360 pixels: rows of 150 in total give 150, while
    // rows of 900 give 360 and the rest scrolls.
    scroll->setMinimumHeight(std::min(360, list->sizeHint().height()));
    m_layout->addWidget(scroll, 1);
    adjustSize();
}

NotificationCenterButton::NotificationCenterButton(AgentNotificationCenter &center,
                                                   std::function<void(const AgentNotification &)> onOpen,
                                                   QWidget *parent)
    : QToolButton(parent), m_center(center), m_onOpen(std::move(onOpen))
{
    setObjectName(u"notificationBell"_s);
    setAccessibleName(u"Notificações"_s);
    setAutoRaise(true);
    setIconSize(QSize(16, 16));
    connect(this, &QToolButton::clicked, this, &NotificationCenterButton::toggle);
    connect(&m_center, &AgentNotificationCenter::changed, this, &NotificationCenterButton::updateLook);
    updateLook();
}

// The number of pending entries decides symbol, colour and tooltip: from one on the icon turns
// orange, at zero it keeps the default colour.
void NotificationCenterButton::updateLook()
{
    const qsizetype pending = m_center.pendingCount();
    m_symbol = P::bellSymbol(pending);
    setIcon(pending > 0 ? symbolIcon(m_symbol, OrvTheme::orange()) : symbolIcon(m_symbol));
    setToolTip(P::bellTooltip(pending));
}

// Closes the popover if it is showing, otherwise builds a new one. Nothing is reused between
// openings: the popover deletes itself on closing, and its list goes with it.
void NotificationCenterButton::toggle()
{
    if (isShowing()) {
        m_popover->close();
        return;
    }
    auto *popover = new QWidget(this, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setObjectName(u"notificationPopover"_s);
    auto *layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QWidget> guard = popover;
    // guard turns null once the popover is deleted. close() merely schedules that deletion, so
    // entry, which lives in the clicked row, is still valid when m_onOpen receives it.
    layout->addWidget(new NotificationCenterView(m_center,
                                                 [this, guard](const AgentNotification &entry) {
                                                     // The popover closes before the entry opens.
                                                     if (guard)
                                                         guard->close();
                                                     if (m_onOpen)
                                                         m_onOpen(entry);
                                                 },
                                                 popover));
    m_popover = popover;
    popover->adjustSize();
    // Asks for a place below the button with the right edges aligned: a button 28 wide and a
    // popover 360 wide give x = 28 - 360 = -332. adjustSize() has to run first, since the
    // popover's width enters this sum.
    placePopup(popover, mapToGlobal(QPoint(width() - popover->width(), height())), this);
    popover->show();
}

} // namespace orv

#include "moc_NotificationCenterButton.cpp"
