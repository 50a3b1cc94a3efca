/*
 * Shows the waiting requests of one tab as chips under an optional pause banner, and turns clicks,
 * keys and drags on them into calls on AgentSessions. The child widgets hold no lasting state:
 * rebuild() throws them away and makes new ones from the session's queue and from m_logic, which
 * keeps the edit and the drag in progress across rebuilds. Handlers change the session or m_logic
 * first, and the redraw follows from the event loop. Each chip carries its request's id as a
 * property, from which eventFilter() learns which request an event concerns.
 */
#include "ui/agent/QueuedMessagesBar.h"

#include "app/AgentSessions.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"

#include <QApplication>
#include <QDrag>
#include <QGraphicsOpacityEffect>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv {

namespace {

// Dynamic property with the request's id as text. The chip's frame and its text label both carry
// it; the edit field does not, so eventFilter() sees a null id there.
constexpr char kChipId[] = "orvQueuedId";

// The queue as it is now, not as it was when the chips were drawn; empty while the tab has no
// session.
QList<QueuedMessage> queueOf(const AgentSessions &agents, const QUuid &tabId)
{
    const auto s = agents.find(tabId);
    return s ? s->state().queue : QList<QueuedMessage>{};
}

} // namespace

// Follows the tab's session whether it exists already or is added later, then draws once directly
// so that the bar starts with the right content and visibility.
QueuedMessagesBar::QueuedMessagesBar(AgentSessions &agents, const QUuid &tabId, QWidget *parent)
    : QWidget(parent), m_agents(agents), m_tabId(tabId)
{
    setObjectName(QStringLiteral("QueuedMessagesBar"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(8, 4, 8, 4);
    m_column->setSpacing(6);
    // Queued: a change often comes from a click inside the bar, whose button must not be
    // deleted while it is still emitting.
    // Only the tab's own queue: its session may be made after the bar.
    const auto follow = [this](AgentSession *session) {
        if (session->tabId() == m_tabId)
            connect(session, &AgentSession::queueChanged, this, &QueuedMessagesBar::rebuild, Qt::QueuedConnection);
    };
    connect(&m_agents, &AgentSessions::sessionAdded, this, follow);
    if (const auto session = m_agents.find(m_tabId))
        follow(session.get());
    rebuild();
}

// Replaces the banner and all chips. It must not run directly from a child's signal or event,
// because that child is among the widgets released here; the handlers below post it instead.
void QueuedMessagesBar::rebuild()
{
    // takeAt() gives up only the layout item, so the item and its widget are released separately.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide(); // a stale chip must not take a click meant for the new one
            w->deleteLater();
        }
        delete item;
    }
    const auto s = m_agents.find(m_tabId);
    const QList<QueuedMessage> queue = s ? s->state().queue : QList<QueuedMessage>{};
    const bool paused = s && s->state().queuePaused;
    // A paused queue shows the banner even when it holds no requests.
    setVisible(QueuedMessagesBarLogic::isVisible(queue, paused));
    // paused is true only when a session was found, so s can be dereferenced here.
    if (paused)
        m_column->addWidget(makeBanner(s->state().queuePauseReason));
    if (!queue.isEmpty()) {
        auto *row = new QWidget;
        auto *chips = new QHBoxLayout(row);
        chips->setContentsMargins(10, 6, 10, 6);
        chips->setSpacing(6);
        for (const QueuedMessagesBarLogic::Chip &chip : m_logic.chips(queue))
            chips->addWidget(makeChip(chip));
        chips->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("QueuedChips"));
        scroll->setWidget(row);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Measured after the chips are in the row. With both scroll bars off, no extra height is
        // needed for one.
        scroll->setFixedHeight(row->sizeHint().height());
        m_column->addWidget(scroll);
    }
}

// The two buttons only call AgentSessions and ask for no rebuild: the banner changes when the
// session reports queueChanged.
QWidget *QueuedMessagesBar::makeBanner(const std::optional<QString> &reason)
{
    auto *banner = new QWidget;
    banner->setObjectName(QStringLiteral("QueuePausedBanner"));
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(10, 8, 10, 0);
    row->setSpacing(8);
    auto *icon = new QLabel;
    icon->setPixmap(symbolIcon(QStringLiteral("exclamationmark.triangle.fill"), OrvTheme::orange()).pixmap(11, 11));
    row->addWidget(icon);
    auto *text = new QLabel(QueuedMessagesBarLogic::bannerText(reason));
    // Otherwise QLabel would guess the format, and a reason containing markup would be drawn as
    // rich text.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    OrvTheme::setTextColor(text, OrvTheme::textSecondary());
    row->addWidget(text, 1);
    const auto button = [banner](const QString &title, const QColor &color) {
        auto *b = new QPushButton(title, banner);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { border: none; font-weight: 600; color: %1; }").arg(color.name()));
        return b;
    };
    auto *resume = button(QStringLiteral("Continuar"), OrvTheme::accent());
    auto *discard = button(QStringLiteral("Descartar"), OrvTheme::red());
    connect(resume, &QPushButton::clicked, this, [this] { m_agents.resumeQueue(m_tabId); });
    connect(discard, &QPushButton::clicked, this, [this] { m_agents.discardQueue(m_tabId); });
    row->addWidget(resume);
    row->addWidget(discard);
    return banner;
}

// Builds one chip in either of two forms: an edit field while chip.editing is set, a text label
// otherwise. The bar filters the events of the frame and of whichever of the two is inside.
QWidget *QueuedMessagesBar::makeChip(const QueuedMessagesBarLogic::Chip &chip)
{
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("QueuedChip"));
    box->setProperty(kChipId, chip.id.toString());
    box->setAcceptDrops(true);
    box->installEventFilter(this);
    const QColor accent = OrvTheme::accent();
    // The object name in the selector matters: QLabel is a QFrame too, so a plain QFrame rule
    // would also put the border around the labels inside.
    box->setStyleSheet(QStringLiteral("QFrame#QueuedChip { background: %1; border: 0.5px solid %2; border-radius: 6px; }")
                           .arg(withAlpha(accent, 0.08).name(QColor::HexArgb), withAlpha(accent, 0.15).name(QColor::HexArgb)));
    if (chip.dragging) {
        auto *faded = new QGraphicsOpacityEffect(box);
        faded->setOpacity(0.4);
        box->setGraphicsEffect(faded);
    }
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(6);
    auto *badge = new QLabel(QString::number(chip.position));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(16, 16);
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; font: bold 10px monospace; }")
                             .arg(OrvTheme::accentDim().name(QColor::HexArgb), accent.name()));
    row->addWidget(badge);
    if (chip.editing) {
        // Filled from m_logic rather than from the queue, so that a rebuild in the middle of
        // typing brings back what was typed.
        auto *field = new QLineEdit(m_logic.editingText());
        field->setObjectName(QStringLiteral("QueuedChipEditor"));
        field->setMinimumWidth(80);
        field->setMaximumWidth(240);
        // Lets eventFilter() catch Escape in the field.
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this, [this](const QString &text) { m_logic.setEditingText(text); });
        connect(field, &QLineEdit::returnPressed, this, [this] {
            // Blank text gives no edit, so the stored request stays as it was. The rebuild is
            // posted in both cases, since a blank edit changes no queue and the field would
            // otherwise remain.
            if (const auto edit = m_logic.commitEdit())
                m_agents.updateQueued(edit->first, m_tabId, edit->second);
            QMetaObject::invokeMethod(this, &QueuedMessagesBar::rebuild, Qt::QueuedConnection);
        });
        row->addWidget(field);
        field->setFocus();
    } else {
        auto *label = new QLabel(chip.label);
        label->setObjectName(QStringLiteral("QueuedChipLabel"));
        label->setTextFormat(Qt::PlainText);
        label->setToolTip(QStringLiteral("Duplo clique para editar"));
        OrvTheme::setTextColor(label, OrvTheme::textPrimary());
        // The label needs the id and the filter as well, being the widget under the pointer when
        // the text is double-clicked.
        label->setProperty(kChipId, chip.id.toString());
        label->installEventFilter(this);
        row->addWidget(label);
    }
    auto *remove = new QToolButton;
    remove->setObjectName(QStringLiteral("QueuedChipRemove"));
    remove->setAutoRaise(true);
    remove->setIcon(symbolIcon(QStringLiteral("xmark"), withAlpha(OrvTheme::textSecondary(), 0.6)));
    remove->setIconSize(QSize(9, 9));
    remove->setToolTip(QStringLiteral("Remover da fila"));
    // The id is captured by value because chip refers to an element of a temporary list that is
    // gone before any click.
    connect(remove, &QToolButton::clicked, this, [this, id = chip.id] {
        // Ends the edit only if it belongs to this request; removing another chip leaves the
        // typing alone.
        if (m_logic.editingId() == id)
            m_logic.cancelEdit();
        m_agents.removeQueued(id, m_tabId);
    });
    row->addWidget(remove);
    return box;
}

// Handles the gestures of all chips in one place. Returning true consumes the event; cases that
// break hand it on to the base class.
bool QueuedMessagesBar::eventFilter(QObject *watched, QEvent *event)
{
    const QUuid id = QUuid::fromString(watched->property(kChipId).toString());
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        if (!id.isNull()) {
            // Looks the request up again, since it may have left the queue after the chip was
            // drawn; then no edit begins and the rebuild only refreshes the row.
            for (const QueuedMessage &m : queueOf(m_agents, m_tabId)) {
                if (m.id == id)
                    m_logic.beginEdit(m);
            }
            QMetaObject::invokeMethod(this, &QueuedMessagesBar::rebuild, Qt::QueuedConnection);
            return true;
        }
        break;
    case QEvent::KeyPress:
        // Escape is consumed only during an edit, so at other times it still reaches the rest of
        // the window.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && m_logic.editingId()) {
            m_logic.cancelEdit();
            QMetaObject::invokeMethod(this, &QueuedMessagesBar::rebuild, Qt::QueuedConnection);
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
        m_pressPosition = static_cast<QMouseEvent *>(event)->position().toPoint();
        break;
    case QEvent::MouseMove:
        if (!id.isNull() && (static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton)
            && (static_cast<QMouseEvent *>(event)->position().toPoint() - m_pressPosition).manhattanLength()
                >= QApplication::startDragDistance()) {
            m_logic.beginDrag(id);
            // The drag belongs to the bar, not to the chip, because chips may be replaced while it
            // runs.
            auto *drag = new QDrag(this);
            auto *mime = new QMimeData;
            // The drop side does not read this text; it relies on the id kept by m_logic.
            mime->setText(id.toString(QUuid::WithoutBraces));
            drag->setMimeData(mime);
            // Returns only when the drag has ended. Events are still processed meanwhile, so
            // queued rebuilds show the new order while the button is held.
            drag->exec(Qt::MoveAction);
            // Also covers a drag that is cancelled or released outside every chip, where no Drop
            // event arrives here.
            m_logic.endDrag();
            QMetaObject::invokeMethod(this, &QueuedMessagesBar::rebuild, Qt::QueuedConnection);
            return true;
        }
        break;
    case QEvent::DragEnter:
        if (!id.isNull()) {
            static_cast<QDragEnterEvent *>(event)->acceptProposedAction();
            // The request moves as soon as the pointer enters another chip, not on release. A drag
            // that did not start in this bar has no dragged id, so it moves nothing.
            if (const auto move = m_logic.dropEntered(id, queueOf(m_agents, m_tabId)))
                m_agents.moveQueued(move->id, move->relativeTo, move->position, m_tabId);
            return true;
        }
        break;
    case QEvent::DragMove:
        static_cast<QDragMoveEvent *>(event)->acceptProposedAction();
        return true;
    // The order was already settled by the DragEnter events, so this only ends the drag.
    case QEvent::Drop:
        static_cast<QDropEvent *>(event)->acceptProposedAction();
        m_logic.endDrag();
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void QueuedMessagesBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps an outline along the card's edge inside the widget.
    paintGlassCard(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8);
}

} // namespace orv

#include "moc_QueuedMessagesBar.cpp"
