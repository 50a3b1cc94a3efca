/*
 * Shows the history as a side panel with a header, a list of conversation groups or an empty
 * notice, and a handle on the right edge that changes the width. Changes in the history, the
 * titles or the watched tabs lead to refresh(), which redraws from the services. Header buttons
 * and the event filter start the other actions: clearing after a confirmation, opening the larger
 * window, closing through the owner's callback, and dragging. Dragging runs from eventFilter
 * through dragHandle, which limits m_width, to applyWidth, which sets the real sizes.
 */
#include "ui/history/HistoryPanelView.h"

#include "ai/ConversationTitleStore.h"
#include "app/HistoryState.h"
#include "app/TabListState.h"
#include "config/HistoryStore.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/history/HistoryGroupList.h"
#include "ui/history/HistoryModalView.h"
#include "ui/history/HistoryPanelLogic.h"
#include "ui/history/HistoryTabWatch.h"
#include "ui/history/HistoryWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

QToolButton *headerButton(const QString &symbol, const QColor &color, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol, color));
    button->setIconSize(QSize(10, 10));
    button->setFixedSize(20, 20);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The grip in the middle of the handle.
class ResizeHandle : public QWidget {
public:
    explicit ResizeHandle(QWidget *parent) : QWidget(parent)
    {
        setFixedWidth(5);
        setCursor(Qt::SizeHorCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Centres a 2 by 28 grip. In a handle 5 wide and 600 high it starts at x 1.5 and y 286.
        const QRectF grip(QPointF((width() - 2) / 2.0, (height() - 28) / 2.0), QSizeF(2, 28));
        QPainterPath path;
        path.addRoundedRect(grip, 1, 1);
        painter.fillPath(path, withAlpha(palette().color(QPalette::PlaceholderText), 0.12 / 0.5));
    }
};

// Blocks in exec() until the user answers. Comparing the clicked button means that Cancel, Escape
// and closing the box all count as no; just the destructive button returns true.
bool askBeforeClearing(QWidget *parent)
{
    QMessageBox box(QMessageBox::Warning, u"Limpar histórico?"_s,
                    u"Todas as entradas do histórico serão apagadas. Esta ação não pode ser desfeita."_s,
                    QMessageBox::NoButton, parent);
    QPushButton *clear = box.addButton(u"Limpar"_s, QMessageBox::DestructiveRole);
    box.addButton(u"Cancelar"_s, QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == clear;
}

} // namespace

// The width starts at kStartWidth for each new panel. m_confirmClear starts as the message box
// above and is kept as a callable, so clearHistory does not depend on a dialog directly.
HistoryPanelView::HistoryPanelView(Services services, Replay onReplay, std::function<void()> onClose,
                                   QWidget *parent, TimerSource *timers)
    : QWidget(parent), m_services(services), m_onReplay(std::move(onReplay)),
      m_onClose(std::move(onClose)), m_confirmClear(askBeforeClearing), m_width(HistoryPanelLogic::kStartWidth)
{
    setObjectName(u"historyPanel"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_column = new QWidget(this);
    m_column->setAutoFillBackground(true);
    QPalette background = m_column->palette();
    background.setColor(QPalette::Window, OrvTheme::bg());
    m_column->setPalette(background);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(m_column);
    // The header is a plain QWidget, so its double click is caught by the filter. A double click
    // on the title label reaches it too, as a label passes on mouse events it does not use, while
    // the buttons keep theirs.
    m_header->installEventFilter(this);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(12, 10, 12, 10);
    header->setSpacing(6);
    header->addWidget(new SymbolLabel(u"clock.arrow.circlepath"_s, 11, OrvTheme::accent(), m_header));
    auto *title = new QLabel(u"Histórico"_s, m_header);
    title->setFont(scaledFont(font(), 12, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    m_clear = new QToolButton(m_header);
    m_clear->setObjectName(u"historyClear"_s);
    m_clear->setAutoRaise(true);
    m_clear->setText(u"Limpar"_s);
    m_clear->setFont(scaledFont(font(), 11));
    m_clear->setCursor(Qt::PointingHandCursor);
    QPalette red = m_clear->palette();
    red.setColor(QPalette::ButtonText, withAlpha(OrvTheme::red(), 0.7));
    m_clear->setPalette(red);
    connect(m_clear, &QToolButton::clicked, this, &HistoryPanelView::clearHistory);
    header->addWidget(m_clear);
    m_expand = headerButton(u"arrow.up.left.and.arrow.down.right"_s, OrvTheme::textSecondary(), m_header);
    m_expand->setObjectName(u"historyExpand"_s);
    m_expand->setToolTip(u"Expandir"_s);
    connect(m_expand, &QToolButton::clicked, this, &HistoryPanelView::showModal);
    header->addWidget(m_expand);
    m_close = headerButton(u"xmark"_s, withAlpha(OrvTheme::textSecondary(), 0.6), m_header);
    m_close->setObjectName(u"historyClose"_s);
    // The panel does not hide itself; it leaves closing to the owner, and without a callback the
    // click does nothing.
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    header->addWidget(m_close);
    column->addWidget(m_header);
    column->addWidget(dividerLine(Qt::Horizontal, m_column));

    auto *contentBox = new QWidget(m_column);
    m_content = new QStackedLayout(contentBox);
    m_empty = new QWidget(contentBox);
    auto *empty = new QVBoxLayout(m_empty);
    empty->setSpacing(8);
    empty->addStretch(1);
    empty->addWidget(new SymbolLabel(u"clock"_s, 22, withAlpha(OrvTheme::textSecondary(), 0.3), m_empty), 0,
                     Qt::AlignHCenter);
    auto *emptyText = new QLabel(u"Nenhum comando ainda"_s, m_empty);
    emptyText->setFont(scaledFont(font(), 10));
    OrvTheme::setTextColor(emptyText, OrvTheme::textSecondary());
    empty->addWidget(emptyText, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    m_content->addWidget(m_empty);
    // This has to pass m_onReplay and not the constructor's parameter, which was moved from in the
    // initializer list and may be empty by now.
    m_list =
        new HistoryGroupList(4, QMargins(0, 4, 0, 4), m_onReplay, services.clipboard, contentBox, timers);
    m_content->addWidget(m_list);
    column->addWidget(contentBox, 1);
    row->addWidget(m_column);

    m_handle = new ResizeHandle(this);
    m_handle->setObjectName(u"historyResizeHandle"_s);
    m_handle->installEventFilter(this);
    row->addWidget(m_handle);

    m_tabWatch = new HistoryTabWatch(services.tabs, this);
    connect(m_tabWatch, &HistoryTabWatch::changed, this, &HistoryPanelView::refresh);
    connect(&services.history, &HistoryState::historyChanged, this, &HistoryPanelView::refresh);
    connect(&services.titles, &ConversationTitleStore::titlesChanged, this, &HistoryPanelView::refresh);
    // applyWidth needs both the column and the handle, and refresh needs the list and the tab
    // watch, so these two calls end the constructor.
    applyWidth();
    refresh();
}

// The modal is a child of the top-level window, not of the panel, so it would outlive the panel
// unless removed here. deleteLater lets a handler of the dialog that is still running finish
// first.
HistoryPanelView::~HistoryPanelView()
{
    if (m_modal)
        m_modal->deleteLater();
}

void HistoryPanelView::refresh()
{
    const QList<HistoryEntry> &history = m_services.history.entries();
    m_clear->setVisible(!history.isEmpty());
    // An empty history still goes through the list and the watch, so that neither holds on to
    // groups from before the history was cleared.
    if (history.isEmpty()) {
        m_content->setCurrentWidget(m_empty);
        m_list->setGroups({}, m_services.tabs.activeTabId());
        m_tabWatch->drew({});
        return;
    }
    QHash<QUuid, QString> conversationTitles;
    const auto records = m_services.titles.titles();
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        conversationTitles.insert(it.key(), it->title);
    // The empty query selects the whole history, since searching belongs to the larger window.
    const QList<HistoryGroup> groups = HistoryPanelLogic::groups(
        history, QString(), HistoryPanelLogic::tabTitles(m_services.tabs.tabs()), conversationTitles);
    m_list->setGroups(groups, m_services.tabs.activeTabId());
    m_tabWatch->drew(groups);
    m_content->setCurrentWidget(m_list);
}

void HistoryPanelView::dragHandle(double dx)
{
    // The limited value is stored, so m_width stays between 200 and 500 however far the pointer
    // goes.
    m_width = HistoryPanelLogic::draggedWidth(m_width, dx);
    applyWidth();
}

void HistoryPanelView::applyWidth()
{
    // The column takes the whole-number part of m_width and the panel adds the handle: 280 becomes
    // a column of 280 and a panel of 285. m_width keeps its fraction, so the rounding does not
    // build up over a drag.
    m_column->setFixedWidth(int(m_width));
    setFixedWidth(int(m_width) + m_handle->width());
}

void HistoryPanelView::showModal()
{
    // One modal at a time: a second request brings the open one to the front.
    if (m_modal) {
        m_modal->raise();
        return;
    }
    m_modal = new HistoryModalView(m_services, m_onReplay, window());
    // The dialog frees itself on closing, so m_modal has to read as null from then on; the test
    // above and the destructor both depend on it. open() returns at once and does not wait for the
    // dialog.
    m_modal->setAttribute(Qt::WA_DeleteOnClose);
    m_modal->open();
}

void HistoryPanelView::clearHistory()
{
    // The empty test comes first, so there is no question when there is nothing to clear. An empty
    // m_confirmClear means clearing without asking. The view is not touched here, since refresh()
    // is connected to historyChanged.
    if (m_services.history.entries().isEmpty() || (m_confirmClear && !m_confirmClear(this)))
        return;
    m_services.history.clear();
}

bool HistoryPanelView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header && event->type() == QEvent::MouseButtonDblClick) {
        showModal();
        return true;
    }
    if (watched == m_handle) {
        // Each move adds the distance from where the drag began, as the width already
        // moved by the earlier moves of the same drag.
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            m_dragStartX = mouse->position().x();
            return true;
        }
        if (event->type() == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) {
            // Positions are relative to the handle, which moves along with the width. Pressed at x
            // 2 and moved to x 12, dx is 10 and the width goes from 280 to 290; the handle shifts
            // by 10, so the pointer is back at x 2. m_dragStartX must therefore stay as it was at
            // the press.
            const double dx = mouse->position().x() - m_dragStartX;
            // A step below one pixel is not lost: the start stays put, so the offset is still
            // there at the next move.
            if (std::abs(dx) >= 1)
                dragHandle(dx);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orv

#include "moc_HistoryPanelView.cpp"
