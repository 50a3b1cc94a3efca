/*
 * Shows one mosaic pane: a header with hover controls above a content widget that is replaced as
 * needed. setPane() is the way in for new state; it stores the values, refreshes the header and
 * decides whether the content widget can stay. Focus is not stored here but read from the shared
 * tab list whenever something paints, and that list's change signal triggers the repaint. An event
 * filter spread over all child widgets notices clicks anywhere in the pane and records it as
 * focused. The control buttons only emit signals.
 */
#include "ui/tabs/MosaicPaneView.h"

#include "agent/TabKindRegistry.h"
#include "app/TabListState.h"
#include "app/TabOperations.h"
#include "models/TabMode.h"
#include "ui/base/SymbolIcons.h"
#include "terminal/TerminalSessionManager.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/tabs/TabFallbackScreen.h"
#include "ui/tabs/TerminalContainerLogic.h"
#include "ui/terminal/TerminalViewHost.h"

#include <QChildEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace orv {

namespace {
constexpr int kHeaderHeight = 28;
// Margin left free around the children. The focus border is painted by the pane itself, beneath
// its children, and is up to 1.5 wide, so without this room they would cover it.
constexpr int kBorderRoom = 2;

// The header's background: the bar material, tinted with the accent while focused.
class PaneHeader : public QWidget {
public:
    // The state is asked for at paint time, so a focus change needs only an update(). The callback
    // is called unchecked and must not be empty.
    PaneHeader(std::function<bool()> focused, QWidget *parent) : QWidget(parent), m_focused(std::move(focused)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintGlassBackground(p, rect(), GlassMaterial::regular);
        if (m_focused())
            p.fillRect(rect(), withAlpha(OrvTheme::accent(), 0.08));
    }

private:
    std::function<bool()> m_focused;
};

class FocusDot : public QWidget {
public:
    FocusDot(std::function<bool()> focused, QWidget *parent) : QWidget(parent), m_focused(std::move(focused))
    {
        setFixedSize(6, 6);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_focused() ? OrvTheme::accent() : withAlpha(OrvTheme::textSecondary(), 0.25));
        p.drawEllipse(QRectF(0, 0, 6, 6));
    }

private:
    std::function<bool()> m_focused;
};

QToolButton *controlButton(const QString &symbol, const QString &toolTip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(20, 20);
    button->setIconSize(QSize(9, 9));
    button->setIcon(symbolIcon(symbol, OrvTheme::textSecondary()));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    // Clicking a control leaves the keyboard focus where it was, for example in a terminal.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
} // namespace

MosaicPaneView::MosaicPaneView(const MosaicServices &services, const QUuid &tabId, const QUuid &paneId,
                               QWidget *parent)
    : QWidget(parent), m_services(services), m_tabId(tabId), m_paneId(paneId)
{
    // Shared by the header tint and the dot. Both widgets are children of the pane, so the
    // captured `this` stays valid for their painting.
    const auto focused = [this] { return header().isFocused; };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kBorderRoom, kBorderRoom, kBorderRoom, kBorderRoom);
    column->setSpacing(0);

    m_header = new PaneHeader(focused, this);
    m_header->setFixedHeight(kHeaderHeight);
    m_header->setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    m_dot = new FocusDot(focused, m_header);
    m_icon = new QLabel(m_header);
    m_title = new QLabel(m_header);
    // Folder names are shown literally; with automatic format detection, a name that looks like
    // markup would be rendered as rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(scaledFont(font(), 10, QFont::Medium));
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addStretch(1);

    m_controls = new QWidget(m_header);
    auto *controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(2);
    m_menuButton = controlButton(QStringLiteral("square.on.square"), QStringLiteral("Trocar conteúdo do painel"), m_controls);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    auto *menu = new QMenu(m_menuButton);
    menu->addAction(symbolIcon(QStringLiteral("terminal.fill")), QStringLiteral("Terminal"), this,
                    [this] { Q_EMIT contentChangeRequested(MosaicPaneLogic::terminalContent()); });
    menu->addAction(symbolIcon(QStringLiteral("folder.fill")), QStringLiteral("Explorer"), this,
                    [this] { Q_EMIT contentChangeRequested(MosaicPaneLogic::explorerContent(m_tabDirectory)); });
    m_menuButton->setMenu(menu);
    m_splitV = controlButton(QStringLiteral("rectangle.split.1x2"), QStringLiteral("Split Vertical"), m_controls);
    m_splitH = controlButton(QStringLiteral("rectangle.split.2x1"), QStringLiteral("Split Horizontal"), m_controls);
    m_close = controlButton(QStringLiteral("xmark"), QStringLiteral("Fechar Painel"), m_controls);
    connect(m_splitV, &QToolButton::clicked, this, [this] { Q_EMIT splitRequested(MosaicAxis::vertical); });
    connect(m_splitH, &QToolButton::clicked, this, [this] { Q_EMIT splitRequested(MosaicAxis::horizontal); });
    connect(m_close, &QToolButton::clicked, this, &MosaicPaneView::closeRequested);
    for (QToolButton *button : {m_menuButton, m_splitV, m_splitH, m_close})
        controls->addWidget(button);
    row->addWidget(m_controls, 0, Qt::AlignVCenter);
    m_controls->hide();
    m_header->installEventFilter(this);

    column->addWidget(m_header);
    column->addWidget(dividerLine(Qt::Horizontal, this));

    // The signal covers the focused panes of all tabs, so the pane refreshes even when another
    // tab's focus moved. update() is needed besides refreshHeader() because the border is painted
    // by the pane, not the header.
    connect(&m_services.tabList, &TabListState::focusedMosaicPaneIdsChanged, this, [this] {
        refreshHeader();
        update();
    });
    // Comes last so that the walk finds the header and its buttons. Content added later is picked
    // up through ChildAdded events.
    watchClicks(this);
}

MosaicPaneView::~MosaicPaneView() = default;

OrvTerminalView *MosaicPaneView::terminalView() const
{
    // The cast gives null for an explorer view, the fallback screen, or before the first
    // setPane().
    const auto *host = qobject_cast<TerminalViewHost *>(m_contentView);
    return host ? host->terminalView() : nullptr;
}

MosaicPaneHeader MosaicPaneView::header() const
{
    const bool focused = MosaicPaneLogic::isFocused(m_services.tabList.focusedMosaicPaneIds(), m_tabId, m_paneId);
    return MosaicPaneLogic::header(m_content, m_totalPanes, focused);
}

bool MosaicPaneView::controlsVisible() const
{
    return m_isHeaderHovered;
}

void MosaicPaneView::setPane(const PaneContent &content, const QString &tabDirectory, int totalPanes)
{
    // A new session id means a new shell: the terminal host is keyed by it. An
    // explorer is keyed by the pane, so a new folder keeps its view.
    const bool rebuild = !m_contentView || content.kind != m_content.kind ||
                         (content.isTerminal() && content.sessionId != m_content.sessionId);
    // `rebuild` had to be worked out before this line, as it compares with the old content. The
    // fields must be set before anything below, since the header, explorerPaneTab() and
    // rebuildContent() read them.
    m_content = content;
    m_tabDirectory = tabDirectory;
    m_totalPanes = totalPanes;
    refreshHeader();
    // A kept explorer view is offered the new folder through its `follow` hook, and is replaced
    // only if the hook answers `rebuild`. Without a hook it stays as it is. A kept terminal needs
    // nothing: its session is the same.
    if (rebuild) {
        rebuildContent();
    } else if (!content.isTerminal() && m_explorerContent.follow &&
               m_explorerContent.follow(explorerPaneTab()) == TabFollow::rebuild) {
        rebuildContent();
    }
}

// Wraps the pane as a tab so that the explorer kind's view can be used unchanged. The id is the
// pane's, not the tab's, so two explorer panes of one tab stay distinct.
TerminalTab MosaicPaneView::explorerPaneTab() const
{
    TerminalTab tab;
    tab.id = m_paneId;
    tab.tabMode = TabMode::explorer;
    tab.title = m_content.directory;
    tab.currentDirectory = m_content.directory;
    return tab;
}

void MosaicPaneView::refreshHeader()
{
    const MosaicPaneHeader h = header();
    m_icon->setPixmap(symbolPixmap(h.iconSymbol, 9, OrvTheme::accent(), devicePixelRatioF()));
    m_title->setText(h.title);
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, OrvTheme::textPrimary());
    m_title->setPalette(palette);
    // The button sits in `m_controls`, so this takes visible effect only while the header is
    // hovered.
    m_close->setVisible(h.showsClose);
    m_header->update();
    m_dot->update();
}

void MosaicPaneView::rebuildContent()
{
    // Deletion waits for the event loop, as the old view may still be handling the event that led
    // here. Hiding it at once takes it out of the layout, so that it does not share the height
    // with its successor.
    if (m_contentView) {
        m_contentView->hide();
        m_contentView->deleteLater();
        m_contentView = nullptr;
    }
    // The hooks belong to the view just discarded and must not be called for the next content.
    m_explorerContent = {};
    if (m_content.isTerminal()) {
        // The tab's folder is where a new shell starts; an existing session ignores it.
        m_contentView = new TerminalViewHost(m_services.sessions.session(m_content.sessionId, m_tabDirectory),
                                             m_services.terminalViews, this);
    } else {
        if (m_services.makeContent)
            m_explorerContent = m_services.makeContent(explorerPaneTab(), this);
        // Null when there is no maker or it made no view; the fallback screen then takes its
        // place, so `m_contentView` is set on every path.
        m_contentView = m_explorerContent.view;
        if (!m_contentView) {
            const TabKind &kind = m_services.kinds.kind(TabMode::explorer);
            auto *screen = new TabFallbackScreen(kind.icon, kind.title, this);
            screen->addDetail(TerminalContainerLogic::unavailableText(), 12, OrvTheme::textSecondary(), 360);
            m_contentView = screen;
        }
    }
    // The cast relies on the constructor having installed a QVBoxLayout. The stretch of 1 gives
    // the content all the height the header and divider leave.
    static_cast<QVBoxLayout *>(layout())->addWidget(m_contentView, 1);
    m_contentView->show();
}

void MosaicPaneView::setControlsVisible(bool visible)
{
    m_isHeaderHovered = visible;
    m_controls->setVisible(visible);
}

void MosaicPaneView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), OrvTheme::bg());
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = header().isFocused;
    // The rectangle is inset by half the pen width so that the whole stroke stays inside the
    // widget: 1.5 wide when focused means an inset of 0.75, within the 2-point margin.
    const qreal width = focused ? 1.5 : 0.5;
    p.setPen(QPen(focused ? withAlpha(palette().color(QPalette::Highlight), 0.85) : withAlpha(OrvTheme::border(), 0.4),
                  width));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2));
}

// Installs the filter on the object and, recursively, on its child widgets, because a mouse event
// goes to the widget under the pointer and may be consumed there before the pane sees it.
void MosaicPaneView::watchClicks(QObject *object)
{
    object->installEventFilter(this);
    for (QObject *child : object->children()) {
        if (child->isWidgetType())
            watchClicks(child);
    }
}

// Unlike watchClicks() it visits non-widget children too; removing a filter that was never
// installed does nothing.
void MosaicPaneView::unwatchClicks(QObject *object)
{
    object->removeEventFilter(this);
    for (QObject *child : object->children())
        unwatchClicks(child);
}

// Receives the events of every watched widget, not just the header's. Child events keep the set of
// watched widgets up to date as content comes and goes. It ends in the base class, which returns
// false, so each event still reaches its target.
bool MosaicPaneView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildPolished: {
        // Again once the child is polished: a scroll area fills its viewport's events
        // from a filter it installs after the viewport exists, and the filter installed
        // last runs first, so ours moves in front of it (installing twice only moves it).
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            watchClicks(child);
        break;
    }
    case QEvent::ChildRemoved:
        // A terminal view handed back to its session must not report clicks here.
        unwatchClicks(static_cast<QChildEvent *>(event)->child());
        break;
    // A release of any mouse button counts. Note the argument order: the pane's id comes first,
    // then the tab's.
    case QEvent::MouseButtonRelease:
        // Watched alongside every control and the content, never instead of them.
        m_services.tabs.setFocusedPane(m_paneId, m_tabId);
        break;
    case QEvent::Enter:
        // Enter and Leave also arrive from the buttons and the content, hence the comparison.
        // Moving from the header onto one of its own buttons sends the header no Leave, so the
        // controls stay up while they are used.
        if (watched == m_header)
            setControlsVisible(true);
        break;
    case QEvent::Leave:
        if (watched == m_header)
            setControlsVisible(false);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orv

#include "moc_MosaicPaneView.cpp"
