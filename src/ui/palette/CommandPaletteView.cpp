/*
 * Draws the palette as a rounded card with a query field, a list of result rows and a footer of
 * key hints. Typed text goes from the field to the logic, whose resultsChanged signal rebuilds the
 * rows and whose selectionChanged signal only recolours them and scrolls. The keyboard focus is
 * meant for the field: an event filter on it takes the arrows, Return and Escape and turns them
 * into calls on the logic, while a click on a row runs that row by its index. The view keeps no
 * selection or results of its own; its rows must match the logic's results index by index.
 */
#include "ui/palette/CommandPaletteView.h"

#include "ui/base/ElidedLabel.h"
#include "ui/base/KeyMapping.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/palette/CommandPaletteLogic.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orv {

namespace {

using Kind = CommandPaletteItem::Kind;

// A small rounded chip of text on the surface colour: the kind badge and the key hints.
class Chip : public QLabel {
public:
    Chip(const QString &text, qreal points, QFont::Weight weight, QWidget *parent) : QLabel(text, parent)
    {
        setFont(scaledFont(font(), points, weight));
        setContentsMargins(5, 1, 5, 1);
        OrvTheme::setTextColor(this, OrvTheme::textSecondary());
        // Without this, QLabel guesses the format and could read a text that looks like markup as
        // rich text.
        setTextFormat(Qt::PlainText);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(OrvTheme::surface());
        p.drawRoundedRect(QRectF(rect()), 3, 3);
        // Two painters may not be active on one widget, so this one ends before QLabel opens its
        // own to draw the text over the background.
        p.end();
        QLabel::paintEvent(event);
    }
};

// One result: the whole padded rectangle takes the click.
class PaletteRow : public QWidget {
public:
    PaletteRow(int index, std::function<void(int)> clicked, QWidget *parent)
        : QWidget(parent), m_index(index), m_clicked(std::move(clicked))
    {
        setCursor(Qt::PointingHandCursor);
    }

    // The colour is part of the icon's pixmap, so a change of state needs a new pixmap as well as
    // a repaint of the background. makeRow also calls this once to give the icon its first
    // picture.
    void setSelected(bool selected, QLabel *icon, Kind kind)
    {
        m_selected = selected;
        icon->setPixmap(symbolPixmap(CommandPaletteView::iconName(kind), 13,
                                     selected ? OrvTheme::accent() : OrvTheme::textSecondary(),
                                     devicePixelRatioF()));
        update();
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_selected)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(OrvTheme::accent(), 0.12));
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 0, -4, 0), 6, 6);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && m_clicked)
            m_clicked(m_index);
    }

private:
    int m_index;
    std::function<void(int)> m_clicked;
    bool m_selected = false;
};

QWidget *hint(const QString &key, const QString &label, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new Chip(key, 10, QFont::Medium, box), 0, Qt::AlignVCenter); // a key cap, not a column
    auto *text = new QLabel(label, box);
    text->setFont(scaledFont(text->font(), 10));
    OrvTheme::setTextColor(text, withAlpha(OrvTheme::textSecondary(), 0.7));
    row->addWidget(text);
    return box;
}

} // namespace

// The text of the chip at the right end of a row. A value outside the listed kinds falls through
// to an empty string.
QString CommandPaletteView::badgeLabel(Kind kind)
{
    switch (kind) {
    case Kind::tab: return QStringLiteral("Aba");
    case Kind::block: return QStringLiteral("Block");
    case Kind::historyCommand: return QStringLiteral("Histórico");
    case Kind::skill: return QStringLiteral("Skill");
    case Kind::action: return QStringLiteral("Ação");
    case Kind::symbol: return QStringLiteral("Símbolo");
    case Kind::workspace: return QStringLiteral("Workspace");
    case Kind::routine: return QStringLiteral("Rotina");
    case Kind::snippet: return QStringLiteral("Trecho");
    }
    return {};
}

QString CommandPaletteView::iconName(Kind kind)
{
    switch (kind) {
    case Kind::tab: return QStringLiteral("rectangle.stack");
    case Kind::block: return QStringLiteral("square.stack.3d.up");
    case Kind::historyCommand: return QStringLiteral("clock.arrow.circlepath");
    case Kind::skill: return QStringLiteral("sparkle");
    case Kind::action: return QStringLiteral("bolt");
    case Kind::symbol: return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case Kind::workspace: return QStringLiteral("square.stack.3d.up.fill");
    case Kind::routine: return QStringLiteral("list.bullet.clipboard");
    case Kind::snippet: return QStringLiteral("text.quote");
    }
    return {};
}

// Builds the widgets first and connects them last, so that no signal reaches rebuildRows before
// the field, the stack and the row layout exist. The logic is made even earlier, in the
// initializer list, and is owned by the view through m_logic, not by a QObject parent.
CommandPaletteView::CommandPaletteView(CommandPaletteServices services, CommandPaletteSources sources,
                                       std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent),
      m_logic(std::make_unique<CommandPaletteLogic>(services, std::move(sources), std::move(onDismiss)))
{
    setObjectName(QStringLiteral("commandPalette"));
    setFixedSize(kSize);
    // The corners outside the rounded card stay see-through; paintEvent fills just the card.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(30);
    shadow->setOffset(0, 10);
    // An alpha of 89 out of 255 is about 35 percent black.
    shadow->setColor(QColor(0, 0, 0, 89));
    setGraphicsEffect(shadow);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *fieldRow = new QWidget(this);
    fieldRow->setFixedHeight(48);
    auto *fieldLayout = new QHBoxLayout(fieldRow);
    fieldLayout->setContentsMargins(16, 0, 16, 0);
    fieldLayout->setSpacing(10);
    auto *mark = new QLabel(fieldRow);
    mark->setPixmap(symbolPixmap(QStringLiteral("command"), 15, OrvTheme::accent(), devicePixelRatioF()));
    fieldLayout->addWidget(mark);
    m_field = new QLineEdit(fieldRow);
    m_field->setObjectName(QStringLiteral("paletteField"));
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Buscar arquivos, pastas..."));
    m_field->setFont(scaledFont(m_field->font(), 15));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // The filter lets the field keep the focus while the arrows move the highlight, so typing can
    // go on between the moves.
    m_field->installEventFilter(this);
    fieldLayout->addWidget(m_field, 1);
    column->addWidget(fieldRow);
    column->addWidget(dividerLine(Qt::Horizontal, this));

    m_body = new QStackedWidget(this);
    auto *empty = new QWidget(m_body);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch(1);
    auto *emptyMark = new QLabel(empty);
    emptyMark->setPixmap(symbolPixmap(QStringLiteral("command"), 30,
                                      withAlpha(OrvTheme::textSecondary(), 0.3), devicePixelRatioF()));
    emptyColumn->addWidget(emptyMark, 0, Qt::AlignHCenter);
    m_emptyText = new QLabel(empty);
    m_emptyText->setObjectName(QStringLiteral("paletteEmpty"));
    // The typed query is part of this text; as plain text, a query such as "<b>" shows literally.
    m_emptyText->setTextFormat(Qt::PlainText);
    m_emptyText->setFont(scaledFont(m_emptyText->font(), 13));
    OrvTheme::setTextColor(m_emptyText, OrvTheme::textSecondary());
    emptyColumn->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    // The order of the pages matters: rebuildRows selects them by number, 0 for this empty page
    // and 1 for the scroll area added below.
    m_body->addWidget(empty);

    m_scroll = new QScrollArea(m_body);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget(m_scroll);
    list->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(list);
    m_rowsLayout->setContentsMargins(0, 4, 0, 4);
    m_rowsLayout->setSpacing(0);
    // The stretch takes the spare height, so a few rows stay at the top instead of spreading over
    // the list. Rows are inserted by index in front of it.
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(list);
    m_body->addWidget(m_scroll);
    column->addWidget(m_body, 1);
    column->addWidget(dividerLine(Qt::Horizontal, this));

    auto *footer = new QWidget(this);
    footer->setFixedHeight(30);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(14, 0, 14, 0);
    footerRow->setSpacing(14);
    footerRow->addWidget(hint(QStringLiteral("↑↓"), QStringLiteral("Navegar"), footer));
    footerRow->addWidget(hint(QStringLiteral("↩"), QStringLiteral("Abrir"), footer));
    footerRow->addWidget(hint(QStringLiteral("esc"), QStringLiteral("Fechar"), footer));
    footerRow->addStretch(1);
    auto *search = new QLabel(KeyMapping::nativeShortcutText(QStringLiteral("⌘P busca arquivos no sistema")), footer);
    search->setFont(scaledFont(search->font(), 10));
    OrvTheme::setTextColor(search, withAlpha(OrvTheme::textSecondary(), 0.7));
    footerRow->addWidget(search);
    column->addWidget(footer);

    connect(m_field, &QLineEdit::textChanged, m_logic.get(), &CommandPaletteLogic::setQuery);
    connect(m_logic.get(), &CommandPaletteLogic::resultsChanged, this, &CommandPaletteView::rebuildRows);
    connect(m_logic.get(), &CommandPaletteLogic::selectionChanged, this, &CommandPaletteView::updateSelection);
    // Shows the results the logic already has; whatever it signalled while being constructed came
    // before the connections above.
    rebuildRows();
}

// Defined where CommandPaletteLogic is a complete type, which deleting it through a unique_ptr
// requires. As a member, the logic goes before the child widgets, which the QWidget base deletes
// afterwards; its connections end with it.
CommandPaletteView::~CommandPaletteView() = default;

void CommandPaletteView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_field->setFocus(Qt::OtherFocusReason);
}

// A key the palette wants arrives twice: first as ShortcutOverride, where accepting it makes Qt
// deliver it as a normal key press, then as KeyPress, where it is acted on. Returning true keeps
// both from the line edit; other keys go through to it and edit the query.
bool CommandPaletteView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Shift and the keypad flag are left out of the test, so Shift+Return and the Enter key of
        // the keypad work too. With Control, Alt or Meta held, the key is not the palette's.
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        const bool ours = plain && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down
                                    || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
                                    || key->key() == Qt::Key_Escape);
        if (ours && event->type() == QEvent::ShortcutOverride) {
            event->accept(); // no shortcut of the window takes these keys from the field
            return true;
        }
        if (ours) {
            // Escape and Return can close the palette, so no member of the view is used after this
            // switch.
            switch (key->key()) {
            case Qt::Key_Up: m_logic->moveUp(); break;
            case Qt::Key_Down: m_logic->moveDown(); break;
            case Qt::Key_Escape: m_logic->dismiss(); break;
            default: m_logic->runSelected(); break;
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CommandPaletteView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of half a pixel keeps the outline, which is centred on the path, inside the
    // widget's rectangle.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(card, 10, 10);
    p.fillPath(path, withAlpha(OrvTheme::bg(), 0.97));
    p.setPen(QPen(withAlpha(OrvTheme::border(), 0.5), 0.5));
    p.drawPath(path);
}

// Builds the row for one result: icon, title with an optional subtitle, and the kind badge. The
// row comes back unselected and outside any layout; rebuildRows inserts it and updateSelection
// then highlights it if needed.
QWidget *CommandPaletteView::makeRow(const CommandPaletteItem &item, int index)
{
    auto *row = new PaletteRow(index, [this](int i) { m_logic->runAt(i); }, m_scroll->widget());
    row->setObjectName(QStringLiteral("paletteRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 6, 12, 6);
    line->setSpacing(8);
    auto *icon = new QLabel(row);
    // updateSelection finds this label again by its object name, so the two strings must stay the
    // same.
    icon->setObjectName(QStringLiteral("icon"));
    // A fixed width makes the titles start at the same x whatever the width of the icon.
    icon->setFixedWidth(20);
    icon->setAlignment(Qt::AlignCenter);
    line->addWidget(icon);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto *title = new ElidedLabel(item.title, Qt::ElideRight, 1, row);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(scaledFont(title->font(), 13));
    OrvTheme::setTextColor(title, OrvTheme::textPrimary());
    texts->addWidget(title);
    if (item.subtitle) {
        // The key combinations of the actions are written with ⌘; shown as this keyboard types them.
        const QString shown = item.kind == Kind::action ? KeyMapping::nativeShortcutText(*item.subtitle) : *item.subtitle;
        // Eliding in the middle keeps both ends of a long subtitle readable, such as the start of
        // a path and its file name; the title loses its end instead.
        auto *subtitle = new ElidedLabel(shown, Qt::ElideMiddle, 1, row);
        subtitle->setObjectName(QStringLiteral("subtitle"));
        subtitle->setFont(scaledFont(subtitle->font(), 10));
        OrvTheme::setTextColor(subtitle, withAlpha(OrvTheme::textSecondary(), 0.75));
        texts->addWidget(subtitle);
    }
    // The texts take the spare width, which pushes the badge to the right edge.
    line->addLayout(texts, 1);
    auto *badge = new Chip(badgeLabel(item.kind), 9, QFont::Medium, row);
    badge->setObjectName(QStringLiteral("badge"));
    line->addWidget(badge, 0, Qt::AlignVCenter);
    row->setSelected(false, icon, item.kind);
    return row;
}

// Replaces all rows with new ones for the current results, or shows the empty page. The logic's
// list is held by reference, so nothing in here may make the logic rank again.
void CommandPaletteView::rebuildRows()
{
    for (QWidget *row : std::as_const(m_rows)) {
        // Deletion is deferred because a row may still be handling an event when the results
        // change. Until then it remains in the layout, but hidden, and a hidden widget takes no
        // space there.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    const QList<CommandPaletteItem> &results = m_logic->results();
    if (results.isEmpty()) {
        m_emptyText->setText(QStringLiteral("Nada para \"") + m_logic->query() + u'"');
        m_body->setCurrentIndex(0);
        return;
    }
    m_body->setCurrentIndex(1);
    for (int i = 0; i < results.size(); ++i) {
        QWidget *row = makeRow(results[i], i);
        // Old rows still waiting for deletion move behind the new ones: with three old and two
        // new, the layout holds new 0, new 1, the three old and then the stretch.
        m_rowsLayout->insertWidget(i, row);
        m_rows.append(row);
    }
    // Needed since makeRow returns each row unselected.
    updateSelection();
}

// Brings the rows in line with the logic's selected index and scrolls to the highlighted one. The
// loop stops at the shorter of the two lists, so a difference in length cannot index past either.
void CommandPaletteView::updateSelection()
{
    const QList<CommandPaletteItem> &results = m_logic->results();
    for (int i = 0; i < m_rows.size() && i < results.size(); ++i) {
        // The cast holds because m_rows is filled by rebuildRows with what makeRow returns, which
        // is a PaletteRow.
        auto *row = static_cast<PaletteRow *>(m_rows[i]);
        const bool selected = i == m_logic->selectedIndex();
        // Rows that stay unselected are skipped, which saves drawing their icons again. Moving
        // from row 2 to row 3 redraws those two alone.
        if (selected != row->isSelected() || selected)
            row->setSelected(selected, row->findChild<QLabel *>(QStringLiteral("icon")), results[i].kind);
    }
    if (m_logic->selectedIndex() >= 0 && m_logic->selectedIndex() < m_rows.size()) {
        QWidget *row = m_rows[m_logic->selectedIndex()];
        // Centre the highlighted row once the layout has placed it.
        m_scroll->widget()->layout()->activate();
        // With the row at y 300, 40 high, and a viewport of 340, the value is 300 + 20 - 170 =
        // 150, which puts the row's middle at the viewport's middle. The scroll bar limits the
        // value to its range, so near either end of the list the row sits off centre.
        m_scroll->verticalScrollBar()->setValue(row->y() + row->height() / 2 - m_scroll->viewport()->height() / 2);
    }
}

} // namespace orv

#include "moc_CommandPaletteView.cpp"
