/*
 * Draws the quick-assist panel from the state of QuickAssistService and turns clicks, keys and
 * menu choices into calls on that service or the controller. The service's signals lead to
 * refresh(), which rebuilds header, chips, result, footer and overlays; the instruction field, the
 * draft editor and the empty holders last as long as the view. The view's own state is small: what
 * is expanded, a local toast, the keys of the last drawing and whether a write-back is under way.
 * Handlers may rebuild the row that holds the clicked button, so replaced widgets are hidden at
 * once and deleted on a later turn.
 */
#include "ui/quickassist/QuickAssistView.h"

#include "app/HotKeyManager.h"
#include "config/ConfigStore.h"
#include "config/QuickAssistSettings.h"
#include "platform/Graphemes.h"
#include "quickassist/QuickAssistFidelity.h"
#include "quickassist/QuickAssistProfileStore.h"
#include "quickassist/QuickAssistRecentsStore.h"
#include "quickassist/QuickAssistService.h"
#include "quickassist/QuickAssistTextDiff.h"
#include "ui/base/MarkdownContentView.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/quickassist/QuickAssistBoundedImage.h"
#include "ui/quickassist/QuickAssistController.h"
#include "ui/quickassist/QuickAssistTextBlock.h"
#include "ui/quickassist/QuickAssistViewLogic.h"
#include "ui/quickassist/SoftWrappedText.h"
#include "ui/settings/AccessibilityRepairCard.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace orv {

namespace Logic = QuickAssistViewLogic;

namespace quick_assist_view {

// The interval handed to SoftWrappedText::wrap wherever this view shows captured text.
// QuickAssistTextBlock takes the wrapping out again when the user copies.
constexpr int kWrapEvery = 24;

// Capturing, done and failed all give false, so a control that depends on this test alone stays
// enabled in those phases.
bool isRunning(const QuickAssistService &s)
{
    return s.phase().is(QuickAssistPhase::Kind::running);
}

QString css(const QColor &c)
{
    // The alpha goes out as a fraction with three decimals, so an alpha of 0.55 ends the string in
    // ",0.550)". arg() writes a decimal point whatever the user's locale, which the style sheet
    // syntax needs.
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

QLabel *textLabel(const QString &text, qreal points, const QColor &color, QWidget *parent, int weight = 400)
{
    auto *l = new QLabel(text, parent);
    // Captured text, titles and messages from the service pass through here; plain format shows
    // any markup characters in them literally, where QLabel's default would guess at rich text.
    l->setTextFormat(Qt::PlainText);
    l->setFont(scaledFont(l->font(), points, QFont::Weight(weight)));
    OrvTheme::setTextColor(l, color);
    return l;
}

QLabel *symbolLabel(const QString &symbol, int size, const QColor &tint, QWidget *parent)
{
    auto *l = new QLabel(parent);
    // The pixmap is drawn for the parent's pixel ratio, so it stays sharp on a scaled screen;
    // without a parent the ratio is 1.
    l->setPixmap(symbolPixmap(symbol, size, tint, parent ? parent->devicePixelRatioF() : 1.0));
    return l;
}

// A plain button drawn as a chip: a rounded rectangle (`radius`; a capsule when
// negative) filled and outlined by its highlight.
QPushButton *chip(const QString &text, QWidget *parent, bool highlighted = false, qreal radius = 7,
                  qreal points = 12, int weight = 500, int padH = 10, int padV = 6)
{
    auto *b = new QPushButton(text, parent);
    b->setFont(scaledFont(b->font(), points, QFont::Weight(weight)));
    b->setCursor(Qt::PointingHandCursor);
    const QColor fill = highlighted ? OrvTheme::accentDim() : OrvTheme::surface();
    const QColor stroke = highlighted ? withAlpha(OrvTheme::accent(), 0.55) : OrvTheme::border();
    // A capsule's radius is half of the text height plus both vertical paddings: a font height of
    // 14 with padV 4 gives (14 + 8) / 2 = 11. The font has to be set before this line, since the
    // metrics come from it.
    const int r = radius < 0 ? (b->fontMetrics().height() + 2 * padV) / 2 : int(radius);
    // The menu indicator is shrunk to nothing because chips with a menu bring their own mark,
    // either a "▾" in the text or an ellipsis icon.
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: %3px; "
                                    "padding: %4px %5px; color: %6; } QPushButton:disabled { color: %7; } "
                                    "QPushButton::menu-indicator { width: 0; image: none; }")
                         .arg(css(fill), css(stroke))
                         .arg(r)
                         .arg(padV)
                         .arg(padH)
                         .arg(css(OrvTheme::textPrimary()), css(withAlpha(OrvTheme::textSecondary(), 0.6))));
    return b;
}

QPushButton *plainButton(const QString &text, qreal points, const QColor &color, QWidget *parent, int weight = 400)
{
    auto *b = new QPushButton(text, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(scaledFont(b->font(), points, QFont::Weight(weight)));
    // Text colours come from the style sheet for both states, so a disabled button fades to
    // half-strength secondary text whatever colour the caller chose.
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px; color: %1; } "
                                    "QPushButton:disabled { color: %2; }")
                         .arg(css(color), css(withAlpha(OrvTheme::textSecondary(), 0.5))));
    return b;
}

// Takes every item out of the layout; widgets are deleted on a later turn (the button
// being handled may be one of them). `keep` survives, unparented from the layout.
void emptyLayout(QLayout *layout, QWidget *keep1 = nullptr, QWidget *keep2 = nullptr)
{
    // takeAt() hands the item over to the caller, which is why every round ends in a delete.
    // Spacers are neither widget nor layout and are simply deleted.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            if (w != keep1 && w != keep2) {
                // Hidden now because deleteLater() leaves the widget in place until the event loop
                // runs, where it would be drawn together with its replacement.
                w->hide();
                w->deleteLater();
            }
        } else if (QLayout *inner = item->layout()) {
            // Deleting a layout does not delete the widgets it arranges, so a nested layout is
            // emptied before it goes.
            emptyLayout(inner, keep1, keep2);
        }
        // For a widget this frees just the layout's item, not the widget itself; a kept widget
        // therefore loses its place but stays alive under its parent.
        delete item;
    }
}

// Keeps `keep1`/`keep2` out of a widget's deletion by moving them up first.
void rescue(QWidget *widget, QWidget *home)
{
    // A widget that is already at home is left alone. Otherwise it is hidden first, so that it
    // does not show up at its old coordinates within the new parent.
    if (widget && widget->parentWidget() != home) {
        widget->hide();
        widget->setParent(home);
    }
}

// Empties a holder widget: its layout and, on a later turn, its child widgets.
void clearHolder(QWidget *holder)
{
    // The layout has to go right away and not later: a QWidget refuses a second layout while it
    // still has one, and the callers install a new one in the same pass. Deleting a null layout
    // does nothing.
    delete holder->layout();
    // Direct children are enough, since deeper widgets die with them. A child still waiting for
    // its deletion from an earlier pass is found again, which is harmless because a repeated
    // deleteLater() has no further effect.
    for (QWidget *child : holder->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
}

QHBoxLayout *row(int spacing)
{
    auto *r = new QHBoxLayout;
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(spacing);
    return r;
}

// A failure: the warning triangle and the message, in orange.
QWidget *errorLabel(const QString &message, QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("quickAssistError"));
    auto *r = new QHBoxLayout(line);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(6);
    r->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle"), 12, OrvTheme::orange(), line), 0, Qt::AlignTop);
    QLabel *text = textLabel(message, 12, OrvTheme::orange(), line);
    text->setWordWrap(true);
    r->addWidget(text, 1);
    return line;
}

// Ctrl+Return in the instruction field is the apply key, never a send: the line edit
// would take it for Return while there is nothing to apply and its shortcut is off.
class QuickAssistInstructionKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Key_Return is the main key and Key_Enter the one on the keypad. Just the Ctrl bit is
            // tested, so Ctrl+Shift+Return is swallowed too. While a matching shortcut is enabled,
            // Qt gives it the keys before they arrive here as a key press.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                key->modifiers().testFlag(Qt::ControlModifier))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

QKeySequence altCtrl(QChar digit)
{
    // The digit 3 gives Ctrl+Alt+3, the same wording that rebuildPrimaryBar prints on the chip.
    return QKeySequence(QStringLiteral("Ctrl+Alt+") + digit);
}

// A layer of one colour that takes mouse presses. The press handler does not call the base class,
// which would ignore the event and pass it to the parent, so a scrim without onClick still absorbs
// the press.
class Scrim : public QWidget {
public:
    Scrim(QColor colour, QWidget *parent) : QWidget(parent), m_colour(colour) {}
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), m_colour);
    }
    void mousePressEvent(QMouseEvent *) override
    {
        // The callback may rebuild the layers and so discard this scrim while its handler is
        // running; that works because clearHolder defers the deletion.
        if (onClick)
            onClick();
    }

private:
    QColor m_colour;
};

} // namespace quick_assist_view
using namespace quick_assist_view;

// Builds the lasting frame: header row, repair body, working body, footer, shortcuts and overlays.
// The variable parts start as empty rows and holders that the rebuild methods fill, so all of them
// have to exist before the first refresh() at the end.
QuickAssistView::QuickAssistView(QuickAssistController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_service(controller.service()),
      m_recents(controller.environment().recents)
{
    setObjectName(QStringLiteral("quickAssistView"));
    setAutoFillBackground(true);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_header = row(8);
    m_header->setContentsMargins(14, 10, 14, 10);
    m_column->addLayout(m_header);

    // The repair state: the card in place of the working body.
    m_repair = new QWidget(this);
    {
        auto *c = new QVBoxLayout(m_repair);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(0);
        c->addWidget(dividerLine(Qt::Horizontal, m_repair));
        auto *inner = new QVBoxLayout;
        inner->setContentsMargins(20, 20, 20, 20);
        // The callback below captures the controller and not the view, so running it touches no
        // member of the view.
        QuickAssistController *ctl = &m_controller;
        inner->addWidget(new AccessibilityRepairCard(
            AccessibilityRepairCard::Actions{m_controller.environment().enableAccessibility,
                                             m_controller.environment().hotKeys,
                                             [ctl] {
                                                 // An unset accessibilityTrusted function counts as
                                                 // trusted. If it is set and answers false, nothing
                                                 // is triggered and the card stays.
                                                 const auto &trusted = ctl->environment().accessibilityTrusted;
                                                 if (!trusted || trusted())
                                                     ctl->trigger();
                                             }},
            m_repair));
        inner->addStretch(1);
        c->addLayout(inner, 1);
    }
    m_column->addWidget(m_repair, 1);

    // The working body has the same stretch as the repair body. refresh() shows exactly one of the
    // two, so the visible one gets all the height between header and footer.
    m_working = new QWidget(this);
    auto *work = new QVBoxLayout(m_working);
    work->setContentsMargins(0, 0, 0, 0);
    work->setSpacing(0);
    m_primaryBar = row(6);
    m_primaryBar->setContentsMargins(14, 0, 14, 10);
    work->addLayout(m_primaryBar);
    m_framing = new QWidget(m_working);
    work->addWidget(m_framing);
    m_replyIntents = new QWidget(m_working);
    work->addWidget(m_replyIntents);
    work->addWidget(dividerLine(Qt::Horizontal, m_working));

    auto *hero = new QVBoxLayout;
    hero->setContentsMargins(14, 10, 14, 8);
    hero->setSpacing(6);
    m_captionRow = row(8);
    hero->addLayout(m_captionRow);
    m_resultBox = new QWidget(m_working);
    m_resultBox->setObjectName(QStringLiteral("quickAssistResultBox"));
    m_resultBox->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one widget, so the border and background do not spread to the
    // children in the box. WA_StyledBackground above makes the plain QWidget paint them.
    m_resultBox->setStyleSheet(QStringLiteral("#quickAssistResultBox { background: %1; border: 1px solid %2; "
                                              "border-radius: 8px; }")
                                   .arg(css(OrvTheme::surface()), css(OrvTheme::border())));
    m_resultBoxLayout = new QVBoxLayout(m_resultBox);
    // One pixel on each side keeps the scroll area from covering the box's border.
    m_resultBoxLayout->setContentsMargins(1, 1, 1, 1);
    m_resultScroll = new QScrollArea(m_resultBox);
    // The thread takes the width of the viewport, so its texts wrap to it; the horizontal bar is
    // off and could not reveal anything wider.
    m_resultScroll->setWidgetResizable(true);
    m_resultScroll->setFrameShape(QFrame::NoFrame);
    m_resultScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *threadHolder = new QWidget;
    threadHolder->setObjectName(QStringLiteral("quickAssistThread"));
    m_thread = new QVBoxLayout(threadHolder);
    m_thread->setContentsMargins(12, 12, 12, 12);
    m_thread->setSpacing(14);
    m_resultScroll->setWidget(threadHolder);
    m_resultScroll->viewport()->setAutoFillBackground(false);
    threadHolder->setAutoFillBackground(false);
    m_resultBoxLayout->addWidget(m_resultScroll);
    hero->addWidget(m_resultBox, 1);
    work->addLayout(hero, 1);
    m_followUps = new QWidget(m_working);
    work->addWidget(m_followUps);
    m_originalStrip = new QWidget(m_working);
    work->addWidget(m_originalStrip);
    m_column->addWidget(m_working, 1);

    // Footer, in both states.
    m_column->addWidget(dividerLine(Qt::Horizontal, this));
    auto *footer = new QVBoxLayout;
    footer->setContentsMargins(14, 10, 14, 10);
    footer->setSpacing(8);
    QHBoxLayout *fieldRow = row(8);
    m_instruction = new QLineEdit(this);
    m_instruction->setObjectName(QStringLiteral("quickAssistInstruction"));
    m_instruction->setFont(scaledFont(m_instruction->font(), 13));
    m_instruction->setFrame(false);
    m_instruction->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: "
                                                "8px; padding: 8px 10px; }")
                                     .arg(css(OrvTheme::surface()), css(OrvTheme::border())));
    // Installing an event filter does not pass on ownership; the field as parent is what deletes
    // the filter.
    m_instruction->installEventFilter(new QuickAssistInstructionKeys(m_instruction));
    connect(m_instruction, &QLineEdit::returnPressed, this, &QuickAssistView::submit);
    // The send button depends on what is typed, so each edit rebuilds the footer. Clearing the
    // field from code takes the same path.
    connect(m_instruction, &QLineEdit::textChanged, this, [this] { rebuildFooter(); });
    fieldRow->addWidget(m_instruction, 1);
    m_send = new QPushButton(this);
    m_send->setObjectName(QStringLiteral("quickAssistSend"));
    m_send->setFlat(true);
    m_send->setToolTip(QStringLiteral("Enviar pedido"));
    m_send->setAccessibleName(QStringLiteral("Enviar pedido"));
    m_send->setIconSize(QSize(22, 22));
    m_send->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
    connect(m_send, &QPushButton::clicked, this, &QuickAssistView::submit);
    fieldRow->addWidget(m_send);
    footer->addLayout(fieldRow);
    m_footerRow = row(10);
    footer->addLayout(m_footerRow);
    m_column->addLayout(footer);

    // The draft lives as long as the view, so editing it never loses the caret.
    m_draftEditor = new QTextEdit(this);
    m_draftEditor->setObjectName(QStringLiteral("quickAssistDraft"));
    m_draftEditor->setAcceptRichText(false);
    m_draftEditor->setFont(scaledFont(m_draftEditor->font(), 13.5));
    m_draftEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_draftEditor->setMinimumHeight(72);
    // Brighter with an accent outline while it has the keyboard.
    m_draftEditor->setStyleSheet(QStringLiteral("QTextEdit { background: %1; border: 1px solid %2; border-radius: 6px; "
                                                "padding: 6px; } QTextEdit:focus { background: %3; border: 1px solid %4; }")
                                     .arg(css(withAlpha(palette().color(QPalette::Base), 0.3)), css(OrvTheme::border()),
                                          css(withAlpha(palette().color(QPalette::Base), 0.55)),
                                          css(withAlpha(OrvTheme::accent(), 0.55))));
    m_draftEditor->hide();
    // textChanged also fires when formatting changes and the characters do not. The comparison
    // keeps such events, and text that already matches the draft, away from the service.
    connect(m_draftEditor, &QTextEdit::textChanged, this, [this] {
        const QString text = m_draftEditor->toPlainText();
        if (text != m_service.draft())
            m_service.setDraft(text);
    });
    // The extra 14 is the style sheet's padding of 6 and border of 1, above and below. A document
    // 100.3 high gives 101 + 14 = 115, while one of 40 gives 54 and is raised to 72. With the
    // scroll bar off, the editor has to be as tall as its text.
    connect(m_draftEditor->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this](const QSizeF &size) { m_draftEditor->setFixedHeight(std::max(72, int(std::ceil(size.height())) + 14)); });
    m_draftSupport = new QWidget(this);
    m_draftSupport->hide();
    // rebuildDraftSupport casts this layout back to QVBoxLayout and keeps refilling it, so its
    // type must not change without that method.
    new QVBoxLayout(m_draftSupport);
    m_draftSupport->layout()->setContentsMargins(0, 0, 0, 0);

    // Keyboard: stop, retry, copy, write back, send.
    const auto shortcut = [this](const QKeySequence &keys, auto run) {
        auto *s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, run);
        return s;
    };
    m_stopShortcut = shortcut(QKeySequence(QStringLiteral("Ctrl+.")), [this] { m_service.cancelRun(); });
    m_retryShortcut = shortcut(QKeySequence(QStringLiteral("Ctrl+R")), [this] { m_service.retryLast(); });
    m_copyShortcut = shortcut(QKeySequence(QStringLiteral("Ctrl+Shift+C")), [this] { m_service.copyResult(); });
    m_applyShortcut = shortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Return")), [this] { apply(false); });
    // The mode is read at the moment of the key press. In copy-only mode there is no field to send
    // from, so the key just applies, as the copy button does; in the other modes it writes back
    // and submits.
    m_sendShortcut = shortcut(QKeySequence(QStringLiteral("Ctrl+Return")), [this] {
        apply(m_service.applyMode() != QuickAssistApplyMode::copyOnly);
    });

    // Layers over everything, placed in resizeEvent.
    m_toast = textLabel(QString(), 11, OrvTheme::textPrimary(), this, 500);
    m_toast->setObjectName(QStringLiteral("quickAssistToast"));
    m_toast->setAttribute(Qt::WA_StyledBackground);
    m_toast->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 12px; "
                                          "padding: 6px 12px; }")
                               .arg(css(OrvTheme::bg()), css(OrvTheme::border())));
    m_toast->hide();
    // showLocalToast starts this timer. When it runs out the view's own message is dropped and the
    // layers are rebuilt, which lets the toast disappear.
    m_localToastTimer.setSingleShot(true);
    m_localToastTimer.setInterval(1800);
    connect(&m_localToastTimer, &QTimer::timeout, this, [this] {
        m_localToast.reset();
        rebuildLayers();
    });
    // The three overlays belong to no layout. rebuildLayers fills and shows them, placeLayers
    // gives them their geometry and stacking.
    m_banner = new QWidget(this);
    m_banner->hide();
    m_sensitive = new QWidget(this);
    m_sensitive->hide();
    m_captureOverlay = new QWidget(this);
    m_captureOverlay->hide();

    // Both changed and streamed text lead to a full refresh. A toast touches just the layers, and
    // a change in the recents just the header.
    connect(&m_service, &QuickAssistService::changed, this, &QuickAssistView::refresh);
    connect(&m_service, &QuickAssistService::streamingTextChanged, this, &QuickAssistView::refresh);
    connect(&m_service, &QuickAssistService::toastChanged, this, &QuickAssistView::rebuildLayers);
    connect(&m_recents, &QuickAssistRecentsStore::changed, this, &QuickAssistView::rebuildHeader);
    // Takes the current request as already seen, so the first refresh() does not handle it as a
    // new one; the focus is set by hand below.
    m_lastFocusRequest = m_service.focusRequest();
    refresh();
    m_instruction->setFocus();
}

QuickAssistView::~QuickAssistView() = default;

QString QuickAssistView::instruction() const
{
    return m_instruction->text();
}

// Brings the whole view in line with the service. It runs for each streamed piece of text as well
// as for other changes, so everything it calls must bear being repeated at any moment, including
// in the middle of typing.
void QuickAssistView::refresh()
{
    // Handled before any rebuild, because onFocusRequest resets flags that the rebuilds below
    // read.
    if (m_service.focusRequest() != m_lastFocusRequest) {
        m_lastFocusRequest = m_service.focusRequest();
        onFocusRequest();
    }
    // A change in either direction counts: going from one turn to two, or from two back to none
    // when a new session begins.
    if (m_service.turns().size() != m_lastTurnCount) {
        m_lastTurnCount = m_service.turns().size();
        // A new result opens collapsed, as plain text.
        m_reviewExpanded = false;
        m_showDiff = false;
    }
    const bool repair = m_service.needsAccessibilityRepair();
    m_repair->setVisible(repair);
    m_working->setVisible(!repair);
    rebuildHeader();
    if (!repair) {
        rebuildPrimaryBar();
        rebuildFraming();
        rebuildReplyIntents();
        rebuildResult();
        rebuildFollowUps();
        rebuildOriginalStrip();
    } else {
        // std::exchange empties the member first, so no pointer to a doomed shortcut stays in it.
        // In the repair state rebuildPrimaryBar does not run, and without this its keys would go
        // on starting actions.
        for (QShortcut *s : std::exchange(m_actionShortcuts, {}))
            s->deleteLater();
    }
    rebuildFooter();
    rebuildLayers();
}

// Puts the view's own state back to that of a new session. It rebuilds none of the expandable
// parts itself; refresh() does so right after calling it.
void QuickAssistView::onFocusRequest()
{
    m_instruction->clear();
    m_originalExpanded = false;
    m_reviewExpanded = false;
    m_showDiff = false;
    m_showOriginalCapture = false;
    m_instruction->setFocus(Qt::OtherFocusReason);
}

// The flag is half of the condition: rebuildLayers also wants a captured region, and without one
// the overlay stays hidden even if this is set.
void QuickAssistView::setShowOriginalCapture(bool show)
{
    m_showOriginalCapture = show;
    rebuildLayers();
}

// ---- Header -------------------------------------------------------------------------

void QuickAssistView::rebuildHeader()
{
    // The header is thrown away and made anew, also when just the recents changed. Nothing may
    // keep a pointer to a widget in it between calls.
    emptyLayout(m_header);
    QWidget *host = this;
    const std::optional<QuickAssistSource> &source = m_service.source();
    const bool ocr = m_service.isOCR();
    QLabel *icon = nullptr;
    // The first match wins. A screen capture gets a symbol that tells whether text was recognised
    // in it, another source gets its own theme icon, and a source whose icon the theme lacks falls
    // through to the sparkles.
    if (ocr) {
        icon = symbolLabel(m_service.hasText() ? QStringLiteral("text.viewfinder") : QStringLiteral("photo"), 14,
                           OrvTheme::accent(), host);
    } else if (source && !source->iconName.isEmpty() && QIcon::hasThemeIcon(source->iconName)) {
        icon = new QLabel(host);
        icon->setPixmap(QIcon::fromTheme(source->iconName).pixmap(16, 16));
    } else {
        icon = symbolLabel(QStringLiteral("sparkles"), 14, OrvTheme::accent(), host);
    }
    icon->setObjectName(QStringLiteral("quickAssistHeaderIcon"));
    m_header->addWidget(icon);
    QLabel *title = textLabel(Logic::headerTitle(ocr, m_service.hasText(),
                                                 source ? std::optional(source->name) : std::nullopt),
                              13, OrvTheme::textPrimary(), host, 600);
    title->setObjectName(QStringLiteral("quickAssistHeaderTitle"));
    m_header->addWidget(title);
    // Window titles are left out for screen captures. An empty result from windowTitleShown means
    // there is nothing worth a label, and then none is made.
    const QString windowTitle =
        !ocr && source && source->windowTitle ? Logic::windowTitleShown(*source->windowTitle, source->name) : QString();
    if (!windowTitle.isEmpty()) {
        QLabel *window = textLabel(QString(), 11, OrvTheme::textSecondary(), host);
        window->setObjectName(QStringLiteral("quickAssistWindowTitle"));
        window->setMinimumWidth(20);
        // The ignored policy keeps a long title from widening the panel; the label may shrink to
        // its minimum of 20. The text is cut in the middle to at most 220 pixels, so both ends
        // stay readable, and the tool tip holds the full title.
        window->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        window->setText(window->fontMetrics().elidedText(windowTitle, Qt::ElideMiddle, 220));
        window->setToolTip(*source->windowTitle);
        m_header->addWidget(window, 1);
    }
    // The condition covers both OCR and a missing source, so the source is dereferenced just when
    // there is one. No host means no capsule.
    if (const std::optional<QString> pageHost = ocr || !source ? std::nullopt : Logic::pageHost(source->pageURL)) {
        QLabel *capsule = textLabel(*pageHost, 10, withAlpha(OrvTheme::textSecondary(), 0.8), host, 500);
        capsule->setObjectName(QStringLiteral("quickAssistPageHost"));
        capsule->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; padding: 2px 5px; }")
                                   .arg(css(OrvTheme::surface())));
        m_header->addWidget(capsule);
    }
    m_header->addStretch(1);

    // With no entries the button is left out altogether, so an empty menu cannot be opened.
    if (!m_recents.entries().isEmpty()) {
        auto *recents = new QToolButton(host);
        recents->setObjectName(QStringLiteral("quickAssistRecents"));
        recents->setAutoRaise(true);
        recents->setIcon(symbolIcon(QStringLiteral("clock.arrow.circlepath"), OrvTheme::textSecondary()));
        recents->setToolTip(QStringLiteral("Sessões recentes — recupere o que foi substituído"));
        recents->setPopupMode(QToolButton::InstantPopup);
        recents->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        // QToolButton::setMenu does not take ownership; the button as parent is what frees the
        // menu when the header is rebuilt.
        auto *menu = new QMenu(recents);
        menu->addSection(QStringLiteral("Recentes (24 h)"));
        for (const QuickAssistRecent &entry : m_recents.entries()) {
            QMenu *sub = menu->addMenu(Logic::recentTitle(entry.operation, entry.originalText));
            // The texts are captured by value, so copying does not depend on the entry still being
            // in the store when the item is chosen.
            connect(sub->addAction(QStringLiteral("Copiar resultado")), &QAction::triggered, this,
                    [text = entry.resultText] { QGuiApplication::clipboard()->setText(text); });
            connect(sub->addAction(QStringLiteral("Copiar texto original")), &QAction::triggered, this,
                    [text = entry.originalText] { QGuiApplication::clipboard()->setText(text); });
        }
        menu->addSeparator();
        // If clearing brings a changed signal, rebuildHeader runs inside this handler. It defers
        // the deletion of the old button, so the menu being used outlives the call.
        connect(menu->addAction(QStringLiteral("Limpar recentes")), &QAction::triggered, this,
                [this] { m_recents.clear(); });
        recents->setMenu(menu);
        m_header->addWidget(recents);
    }
    const bool running = isRunning(m_service);
    // The shortcut and the button follow the same test, so Ctrl+. is live exactly when "Parar" is
    // on show.
    m_stopShortcut->setEnabled(running);
    if (running) {
        m_header->addWidget(new MiniSpinner(host));
        QPushButton *stop = plainButton(QStringLiteral("Parar"), 11, OrvTheme::accent(), host, 500);
        stop->setObjectName(QStringLiteral("quickAssistStop"));
        stop->setToolTip(QStringLiteral("Ctrl+."));
        connect(stop, &QPushButton::clicked, this, [this] { m_service.cancelRun(); });
        m_header->addWidget(stop);
    }
    QPushButton *close = plainButton(QString(), 11, OrvTheme::textSecondary(), host);
    close->setObjectName(QStringLiteral("quickAssistClose"));
    close->setIcon(symbolIcon(QStringLiteral("xmark"), OrvTheme::textSecondary()));
    close->setFixedSize(22, 22);
    close->setToolTip(QStringLiteral("Fechar"));
    // The button has an icon and no text, so a screen reader depends on this name.
    close->setAccessibleName(QStringLiteral("Fechar"));
    connect(close, &QPushButton::clicked, this, [this] { m_controller.close(); });
    m_header->addWidget(close);
}

// ---- Action chips -------------------------------------------------------------------

void QuickAssistView::rebuildPrimaryBar()
{
    emptyLayout(m_primaryBar);
    // These shortcuts belong to the view and not to the chips, so emptyLayout does not reach them.
    // Left in place, each rebuild would add another one with the same keys, and Qt reports such
    // keys as ambiguous instead of activating them.
    for (QShortcut *s : std::exchange(m_actionShortcuts, {}))
        s->deleteLater();
    const bool running = isRunning(m_service);
    const QList<QuickAssistAction> primary = m_service.primaryActions();
    const QList<QuickAssistAction> overflow = m_service.overflowActions();
    const std::optional<QString> &last = m_service.lastActionLabel();
    const auto addShortcut = [&](QuickAssistAction action, QChar digit) {
        auto *s = new QShortcut(altCtrl(digit), this);
        s->setContext(Qt::WindowShortcut);
        s->setEnabled(!running);
        // The phase is tested again when the key is pressed, as a run may have begun since the
        // shortcut was made. The action is captured by value because the loops that call this
        // helper end long before.
        connect(s, &QShortcut::activated, this, [this, action] {
            if (!isRunning(m_service))
                m_service.run(action);
        });
        m_actionShortcuts.append(s);
    };
    for (QuickAssistAction action : primary) {
        const QString text = m_service.displayLabel(action);
        // The digit depends on both lists, and an action may have none. With the digit 1 the chip
        // reads as its label followed by "  Ctrl+Alt+1"; without one it shows the label alone and
        // gets no shortcut.
        const std::optional<QChar> digit = Logic::shortcutDigit(action, primary, overflow);
        // The chip of the last action is highlighted. The comparison uses the bare label without
        // the keys, and an empty optional equals no text, so before the first action no chip
        // stands out.
        QPushButton *b = chip(digit ? text + QStringLiteral("  Ctrl+Alt+") + *digit : text, m_working, last == text);
        b->setObjectName(QStringLiteral("quickAssistChip.") + toRaw(action));
        b->setIcon(symbolIcon(icon(action)));
        b->setEnabled(!running);
        connect(b, &QPushButton::clicked, this, [this, action] { m_service.run(action); });
        m_primaryBar->addWidget(b);
        if (digit)
            addShortcut(action, *digit);
    }
    // The whole menu hangs on the overflow list: with nothing in it there is no "Mais" chip, and
    // the custom actions have no place here either.
    if (!overflow.isEmpty()) {
        QPushButton *more = chip(QStringLiteral("Mais"), m_working);
        more->setObjectName(QStringLiteral("quickAssistMore"));
        more->setIcon(symbolIcon(QStringLiteral("ellipsis")));
        more->setEnabled(!running);
        auto *menu = new QMenu(more);
        menu->setObjectName(QStringLiteral("quickAssistMoreMenu"));
        const QList<QuickAssistCustomAction> custom = m_service.customActions();
        if (!custom.isEmpty()) {
            menu->addSection(QStringLiteral("Suas ações"));
            for (const QuickAssistCustomAction &c : custom) {
                QAction *item = menu->addAction(
                    symbolIcon(c.isFavorite ? QStringLiteral("star.fill") : QStringLiteral("wand.and.rays")), c.name);
                item->setEnabled(!running);
                // The custom action is copied into the handler, since the list it comes from is
                // local to this method.
                connect(item, &QAction::triggered, this, [this, c] { m_service.run(c); });
            }
        }
        menu->addSection(QStringLiteral("Objetivos"));
        const QList<QuickAssistAction> goals = quickAssistGoals();
        // Shared by the two sections below. The raw value kept as the item's data identifies the
        // action independently of its label.
        const auto addAction = [&](QuickAssistAction a) {
            QAction *item = menu->addAction(symbolIcon(icon(a)), m_service.displayLabel(a));
            item->setData(toRaw(a));
            item->setEnabled(!running);
            connect(item, &QAction::triggered, this, [this, a] { m_service.run(a); });
        };
        // Two passes over the same list split it into goals and transformations, keeping the
        // list's order within each section. An action lands in exactly one of them, as the second
        // pass tests the opposite.
        for (QuickAssistAction a : overflow) {
            if (goals.contains(a))
                addAction(a);
        }
        menu->addSection(QStringLiteral("Transformar o resultado"));
        for (QuickAssistAction a : overflow) {
            if (!goals.contains(a))
                addAction(a);
        }
        more->setMenu(menu);
        m_primaryBar->addWidget(more);
        // Actions hidden in the menu can have keys as well. Those that also appear among the
        // primary ones are skipped, because their chip has registered the shortcut already and a
        // second one would make the keys ambiguous.
        for (QuickAssistAction a : overflow) {
            if (!primary.contains(a)) {
                if (const std::optional<QChar> digit = Logic::shortcutDigit(a, primary, overflow))
                    addShortcut(a, *digit);
            }
        }
    }
    m_primaryBar->addStretch(1);
}

// ---- Framing and reply intents ------------------------------------------------------

void QuickAssistView::rebuildFraming()
{
    clearHolder(m_framing);
    // The bar appears when there is a subject to frame: captured text, or a region that the
    // current model can look at. A region without text and without vision support leaves it
    // hidden.
    const bool shows = m_service.hasText() || (m_service.region() && m_service.supportsVision());
    m_framing->setVisible(shows);
    if (!shows)
        return;
    const bool running = isRunning(m_service);
    QHBoxLayout *bar = row(10);
    bar->setContentsMargins(14, 0, 14, 10);
    m_framing->setLayout(bar);
    // Makes one capsule with caption and current value and returns its empty menu for the caller
    // to fill. It holds references to locals of this method, so it must not be kept beyond it. The
    // menu is a child of its chip and goes with it.
    const auto picker = [&](const QString &caption, const QString &value, const QString &help, const QString &name) {
        QPushButton *b = chip(caption + QStringLiteral("  ") + value + QStringLiteral("  ▾"), m_framing, false, -1, 11,
                              500, 8, 4);
        b->setObjectName(name);
        b->setToolTip(help);
        b->setEnabled(!running);
        auto *menu = new QMenu(b);
        b->setMenu(menu);
        bar->addWidget(b);
        return menu;
    };
    QMenu *audience = picker(QStringLiteral("Para"), label(m_service.audience()),
                             QStringLiteral("Para quem este texto é — muda formalidade, tamanho e quanto explicar"),
                             QStringLiteral("quickAssistAudience"));
    // The table supplies each audience and also the order of the menu entries; a value added to
    // the table appears here without further changes.
    for (const auto &[a, _] : RawEnum<QuickAssistAudience>::table) {
        connect(audience->addAction(label(a)), &QAction::triggered, this, [this, a] { m_service.setAudience(a); });
    }
    const QList<QuickAssistApplyScope> scopes = m_service.scopeOptions();
    // With one option or none there is nothing to choose, so the picker is left out.
    if (scopes.size() >= 2) {
        QMenu *scope = picker(QStringLiteral("Aplicar em"), QuickAssistScope::label(m_service.scope()),
                              QStringLiteral("O pedaço que o pedido trata"), QStringLiteral("quickAssistScope"));
        for (QuickAssistApplyScope s : scopes)
            connect(scope->addAction(QuickAssistScope::label(s)), &QAction::triggered, this,
                    [this, s] { m_service.setScope(s); });
    }
    bar->addStretch(1);
}

void QuickAssistView::rebuildReplyIntents()
{
    clearHolder(m_replyIntents);
    // The service decides whether reply intents make sense. Leaving early is fine because
    // clearHolder has emptied the holder by then.
    const bool shows = m_service.showsReplyIntents();
    m_replyIntents->setVisible(shows);
    if (!shows)
        return;
    const bool running = isRunning(m_service);
    QHBoxLayout *bar = row(6);
    bar->setContentsMargins(14, 0, 14, 10);
    m_replyIntents->setLayout(bar);
    bar->addWidget(textLabel(QStringLiteral("Quero"), 10, withAlpha(OrvTheme::textSecondary(), 0.8), m_replyIntents, 600));
    const std::optional<QuickAssistReplyIntent> chosen = m_service.replyIntent();
    for (QuickAssistReplyIntent intent : primaryReplyIntents()) {
        // Comparing with an empty optional gives false, so with no intent chosen all chips are
        // plain.
        const bool selected = chosen == intent;
        QPushButton *b = chip(label(intent), m_replyIntents, selected, -1, 11, 400, 8, 4);
        b->setObjectName(QStringLiteral("quickAssistReply.") + toRaw(intent));
        b->setEnabled(!running);
        // The chips act as toggles: pressing the selected one clears the intent, pressing another
        // one replaces it. The state is fixed when the chip is made, so a change of intent has to
        // lead to a rebuild before the next press.
        connect(b, &QPushButton::clicked, this, [this, intent, selected] {
            m_service.setReplyIntent(selected ? std::nullopt : std::optional(intent));
        });
        bar->addWidget(b);
    }
    // The menu stays usable while a request runs.
    auto *more = new QToolButton(m_replyIntents);
    more->setObjectName(QStringLiteral("quickAssistReplyMenu"));
    more->setAutoRaise(true);
    more->setIcon(symbolIcon(QStringLiteral("ellipsis")));
    more->setPopupMode(QToolButton::InstantPopup);
    more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto *menu = new QMenu(more);
    // Lists the whole table, including the intents that already have a chip. Here choosing an
    // entry sets it and does not toggle.
    for (const auto &[intent, _] : RawEnum<QuickAssistReplyIntent>::table)
        connect(menu->addAction(label(intent)), &QAction::triggered, this,
                [this, intent] { m_service.setReplyIntent(intent); });
    menu->addSeparator();
    // No intent at all is what leaves the decision to the model, the same state as unselecting a
    // chip.
    connect(menu->addAction(QStringLiteral("Deixar a IA decidir")), &QAction::triggered, this,
            [this] { m_service.setReplyIntent(std::nullopt); });
    more->setMenu(menu);
    bar->addWidget(more);
    bar->addStretch(1);
}

// ---- Result area --------------------------------------------------------------------

QString QuickAssistView::threadKey() const
{
    QString key;
    for (const QuickAssistTurn &t : m_service.turns())
        key += t.id.toString(QUuid::WithoutBraces);
    const QuickAssistPhase &phase = m_service.phase();
    key += QString::number(int(phase.kind)) + phase.message;
    // The character 1 marks the sections. What stands before the first mark, namely turn ids,
    // phase and pending request, is the part that rebuildResult uses to tell a new stage from mere
    // streaming.
    key += m_service.pendingRequest().value_or(QString()) + QChar(1) + m_service.streamingText() + QChar(1);
    key += m_service.originalText() + QChar(1);
    key += QString::number(m_service.isOCR()) + QString::number(m_service.region().has_value())
           + QString::number(m_service.supportsVision()) + QString::number(int(m_service.intent().situation))
           + QString::number(m_service.hasText());
    // The height counts because the region's image is bounded by it. Integer division by 8 lets
    // small resizes pass: 296 to 303 all give 37, and 304 gives 38.
    key += QString::number(m_resultBox->height() / 8);
    return key;
}

void QuickAssistView::rebuildResult()
{
    const QuickAssistService &s = m_service;
    const bool running = isRunning(s);
    const std::optional<QString> replaceable = s.replaceableText();

    emptyLayout(m_captionRow);
    // The values are matched to the fields by position, and several are plain booleans, so a
    // swapped pair would still compile.
    QLabel *caption = textLabel(Logic::resultCaption({running, replaceable.has_value(), !s.turns().isEmpty(),
                                                       s.region().has_value(), s.supportsVision(), s.hasText(),
                                                       s.intent().origin}),
                                10, OrvTheme::textSecondary(), m_working, 600);
    caption->setObjectName(QStringLiteral("quickAssistCaption"));
    m_captionRow->addWidget(caption);
    // While a run goes on there is no hint and no restore button. Afterwards an untouched draft
    // gets the hint that it can be edited, and a changed one gets the note and a way back.
    if (replaceable && !running) {
        if (!s.draftWasEdited()) {
            QLabel *hint = textLabel(QStringLiteral("editável — o que você ajustar aqui é o que será aplicado"), 10,
                                     withAlpha(OrvTheme::textSecondary(), 0.8), m_working);
            hint->setObjectName(QStringLiteral("quickAssistEditHint"));
            m_captionRow->addWidget(hint);
        } else {
            QLabel *edited = textLabel(QStringLiteral("editado por você"), 10, OrvTheme::accent(), m_working, 500);
            edited->setObjectName(QStringLiteral("quickAssistEdited"));
            m_captionRow->addWidget(edited);
            QPushButton *restore = plainButton(QStringLiteral("Restaurar proposta"), 10, OrvTheme::textSecondary(),
                                               m_working);
            restore->setObjectName(QStringLiteral("quickAssistRestore"));
            restore->setToolTip(QStringLiteral("Descarta suas edições e volta ao texto que o modelo propôs"));
            connect(restore, &QPushButton::clicked, this, [this] {
                // The proposal is read from the turns at the time of the click, not from the
                // draft, which holds the user's edits. Without a proposal the click does nothing.
                const std::optional<QString> proposal = QuickAssistDraft::replaceableText(m_service.turns());
                if (!proposal)
                    return;
                m_service.setDraft(*proposal);
                showLocalToast(QStringLiteral("Proposta restaurada"));
            });
            m_captionRow->addWidget(restore);
        }
    }
    m_captionRow->addStretch(1);
    // Retrying is offered after a finished run that left a turn. In the failed phase both the
    // button and Ctrl+R are off.
    const bool canRetry = s.phase().is(QuickAssistPhase::Kind::done) && !s.turns().isEmpty();
    m_retryShortcut->setEnabled(canRetry);
    if (canRetry) {
        QPushButton *retry = plainButton(QStringLiteral("Refazer"), 11, OrvTheme::textSecondary(), m_working);
        retry->setObjectName(QStringLiteral("quickAssistRetry"));
        retry->setIcon(symbolIcon(QStringLiteral("arrow.clockwise"), OrvTheme::textSecondary()));
        retry->setToolTip(QStringLiteral("Ctrl+R"));
        connect(retry, &QPushButton::clicked, this, [this] { m_service.retryLast(); });
        m_captionRow->addWidget(retry);
    }

    const QString key = threadKey();
    // Compares the sections before the first mark. One more streamed word leaves them equal, while
    // a new turn or a new phase makes them differ. On the first call the stored key is empty and
    // the new one is not, so that counts as a change.
    const bool turnsChanged = key.left(key.indexOf(QChar(1))) != m_lastThreadKey.left(m_lastThreadKey.indexOf(QChar(1)));
    const bool streamed = key != m_lastThreadKey;
    // An equal key skips the whole thread, so typing in the draft or opening the review leaves the
    // scroll position and the widgets in it untouched.
    if (streamed) {
        m_lastThreadKey = key;
        rebuildThread();
        if (turnsChanged || isRunning(s)) {
            // Follow the newest text to the end.
            QPointer<QScrollArea> scroll(m_resultScroll);
            // Deferred to the next turn of the event loop, because the scroll bar's maximum still
            // belongs to the old content until the new widgets have been laid out. The guarded
            // pointer covers a scroll area that is gone by then.
            QTimer::singleShot(0, this, [scroll] {
                if (scroll)
                    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            });
        }
    }
    // Copies the draft into the editor just when they differ. setPlainText() resets the caret and
    // the undo history, which must not happen for text the user has typed here and the service
    // already has.
    if (m_draftEditor->toPlainText() != s.draft()) {
        // Without the blocker the editor's textChanged would hand the text straight back to the
        // service as if the user had edited it.
        const QSignalBlocker blocker(m_draftEditor);
        m_draftEditor->setPlainText(s.draft());
        // The blocker silences the editor and not its document layout. Sending the size by hand
        // makes the height handler run with the new document in any case.
        m_draftEditor->document()->documentLayout()->documentSizeChanged(m_draftEditor->document()->size());
    }
    // Done on each call, even when the thread was kept: findings, change count and diff follow the
    // draft, which is not part of the thread key.
    rebuildDraftSupport();
}

void QuickAssistView::rebuildThread()
{
    QWidget *holder = m_resultScroll->widget();
    // The editor and its support sit inside a turn widget that is about to be deleted, and
    // children die with their parent. The keep arguments of emptyLayout would not save them there,
    // since they cover widgets found in the layouts and not those nested in another widget. So
    // both move up to the view first.
    rescue(m_draftEditor, this);
    rescue(m_draftSupport, this);
    emptyLayout(m_thread, m_draftEditor, m_draftSupport);
    const QuickAssistService &s = m_service;

    // Recognised text without a turn yet has its own short form: the card and one status line.
    // Once there is a turn, or if no text was recognised, the general path below takes over.
    const bool compactOCR = s.isOCR() && s.hasText() && s.turns().isEmpty();
    if (compactOCR) {
        m_thread->addWidget(ocrSubjectCard(holder));
        QWidget *status = nullptr;
        // Each case sets status, which the code after the switch relies on. During a run this form
        // shows just the spinner, and the streamed text is left out; the default describes the
        // situation for the remaining phases.
        switch (s.phase().kind) {
        case QuickAssistPhase::Kind::capturing:
            status = textLabel(QStringLiteral("Lendo o conteúdo…"), 12, OrvTheme::textSecondary(), holder);
            break;
        case QuickAssistPhase::Kind::running: {
            status = new QWidget(holder);
            QHBoxLayout *r = row(8);
            status->setLayout(r);
            r->addWidget(new MiniSpinner(status));
            r->addWidget(textLabel(QStringLiteral("Escrevendo…"), 12, OrvTheme::accent(), status, 500));
            r->addStretch(1);
            break;
        }
        case QuickAssistPhase::Kind::failed:
            status = errorLabel(s.phase().message, holder);
            break;
        default: {
            QLabel *l = textLabel(Logic::situationText(s.intent().situation), 12, OrvTheme::textSecondary(), holder);
            l->setWordWrap(true);
            status = l;
        }
        }
        status->setObjectName(QStringLiteral("quickAssistOCRStatus"));
        m_thread->addWidget(status);
        m_thread->addStretch(1);
        return;
    }

    // The captured region above the status or thread, except where the OCR card shows it.
    if (s.region() && !(s.isOCR() && s.hasText())) {
        // Before the first layout the box has no useful height, so up to 40 a height of 300 is
        // assumed. When the real height arrives it changes the thread key, and the next refresh
        // draws the image again.
        const qreal boxHeight = m_resultBox->height() > 40 ? m_resultBox->height() : 300;
        // The 24 are the thread's left and right margins of 12. A viewport of 500 leaves 476; one
        // narrower than the margins gives 0, and the image is skipped.
        const qreal width = std::max(0, m_resultScroll->viewport()->width() - 24);
        const qreal maxHeight = Logic::imageMaxHeight(boxHeight, true, !s.turns().isEmpty() || isRunning(s));
        if (width > 0 && maxHeight > 0) {
            m_thread->addWidget(new QuickAssistBoundedImage(s.region()->preview, width, maxHeight,
                                                            [this] { setShowOriginalCapture(true); }, holder));
        }
    }
    if (s.turns().isEmpty()) {
        m_thread->addWidget(emptyOrStatusBody(holder));
    } else {
        const QList<QuickAssistTurn> &turns = s.turns();
        for (qsizetype i = 0; i < turns.size(); ++i) {
            const QuickAssistTurn &t = turns.at(i);
            // Only the last turn can be the latest, and during a run none is. That matters because
            // the one draft editor moves into the latest rewrite and cannot be in two turns; while
            // something runs, earlier rewrites are shown as read-only text.
            const bool latest = i == turns.size() - 1 && !isRunning(s);
            m_thread->addWidget(turnView(t.request, t.response, t.review, t.isRewrite, latest, holder));
        }
        if (isRunning(s)) {
            // The answer being written follows the finished turns. It is passed as no rewrite, so
            // it streams as Markdown and leaves the editor alone.
            m_thread->addWidget(turnView(s.pendingRequest().value_or(QStringLiteral("…")), s.streamingText(),
                                         std::nullopt, false, false, holder));
        }
        // The failure goes below the turns, which stay readable. With no turns emptyOrStatusBody
        // shows it instead.
        if (s.phase().is(QuickAssistPhase::Kind::failed)) {
            m_thread->addWidget(errorLabel(s.phase().message, holder));
        }
    }
    m_thread->addStretch(1);
}

// Fills the thread while it has no turns. Capturing, running and failed return from the switch;
// the other phases go on to one of three bodies, for captured text, for an image alone or for an
// empty start.
QWidget *QuickAssistView::emptyOrStatusBody(QWidget *parent)
{
    const QuickAssistService &s = m_service;
    switch (s.phase().kind) {
    case QuickAssistPhase::Kind::capturing: {
        QLabel *l = textLabel(QStringLiteral("Lendo o conteúdo…"), 13, OrvTheme::textSecondary(), parent);
        l->setObjectName(QStringLiteral("quickAssistReading"));
        return l;
    }
    case QuickAssistPhase::Kind::running:
        return turnView(s.pendingRequest().value_or(QStringLiteral("…")), s.streamingText(), std::nullopt, false, false,
                        parent);
    case QuickAssistPhase::Kind::failed: {
        return errorLabel(s.phase().message, parent);
    }
    default:
        break;
    }
    auto *body = new QWidget(parent);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    // Text with OCR does not get this far, since rebuildThread shows it as the compact card as
    // long as there are no turns.
    if (s.hasText() && !s.isOCR()) {
        body->setObjectName(QStringLiteral("quickAssistCaptured"));
        column->setSpacing(8);
        column->addWidget(new QuickAssistTextBlock(SoftWrappedText::wrap(s.originalText(), kWrapEvery), 13.5,
                                                   OrvTheme::textPrimary(), 0, body));
        QLabel *kind = textLabel(Logic::situationText(s.intent().situation), 12, OrvTheme::textSecondary(), body);
        kind->setWordWrap(true);
        column->addWidget(kind);
        return body;
    }
    column->setSpacing(10);
    // Reached without usable text. The region is the subject if the model can see it; if it
    // cannot, the view falls through to the general invitation below.
    if (s.region() && s.supportsVision()) {
        body->setObjectName(QStringLiteral("quickAssistImageSubject"));
        column->addWidget(textLabel(QStringLiteral("O que você quer saber sobre isto?"), 13, OrvTheme::textPrimary(),
                                    body, 600));
        QLabel *l = textLabel(QStringLiteral("Não há texto reconhecível no recorte. O modelo descreve a imagem."), 12,
                              OrvTheme::textSecondary(), body);
        l->setWordWrap(true);
        column->addWidget(l);
        return body;
    }
    body->setObjectName(QStringLiteral("quickAssistCreate"));
    column->addWidget(textLabel(QStringLiteral("O que você quer escrever ou fazer?"), 14, OrvTheme::textPrimary(), body,
                                600));
    QLabel *hint = textLabel(QStringLiteral("Descreva no campo abaixo. Você também pode selecionar um texto no app de "
                                            "origem e acionar o atalho de novo."),
                             12, OrvTheme::textSecondary(), body);
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addSpacing(4);
    // The screen OCR's hot key as this keyboard types it, when it is on.
    const ConfigStore &config = m_controller.environment().config;
    QString readScreen = QStringLiteral("Ler texto de qualquer região da tela");
    // The keys are appended in parentheses when the OCR hot key is switched on; otherwise the
    // sentence stands alone and names no key that would not work.
    if (config.get(Settings::ocrEnabled))
        readScreen += QStringLiteral(" (") +
                      HotKeyManager::describe(config.get(Settings::ocrKeyCode), config.get(Settings::ocrModifiers)) +
                      u')';
    const std::pair<const char *, QString> capabilities[] = {
        {"pencil.and.outline", QStringLiteral("Corrigir e melhorar o que você está escrevendo — em qualquer app")},
        {"arrowshape.turn.up.left", QStringLiteral("Responder mensagens usando a conversa como contexto")},
        {"doc.text.magnifyingglass", QStringLiteral("Resumir, explicar ou traduzir a página que você está lendo")},
        {"text.viewfinder", readScreen}};
    for (const auto &[symbol, text] : capabilities) {
        QHBoxLayout *r = row(7);
        QLabel *mark = symbolLabel(QString::fromLatin1(symbol), 12, OrvTheme::accent(), body);
        // A fixed width lines up the texts of all rows, however wide the single symbols are.
        mark->setFixedWidth(16);
        mark->setAlignment(Qt::AlignCenter);
        r->addWidget(mark, 0, Qt::AlignTop);
        QLabel *l = textLabel(text, 11.5, OrvTheme::textSecondary(), body);
        l->setWordWrap(true);
        r->addWidget(l, 1);
        column->addLayout(r);
    }
    return body;
}

// Builds one exchange: the request, if it needs a label, and under it whatever stands for the
// answer. Both finished turns and the one being streamed come through here.
QWidget *QuickAssistView::turnView(const QString &request, const QString &response,
                                   const std::optional<QString> &review, bool isRewrite, bool isLatest, QWidget *parent)
{
    const QuickAssistService &s = m_service;
    auto *turn = new QWidget(parent);
    turn->setObjectName(QStringLiteral("quickAssistTurn"));
    auto *column = new QVBoxLayout(turn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // A single finished turn needs no label. With several, or during a run, each one gets its
    // request on top, cut to two lines, so that the answers can be told apart.
    if (s.turns().size() > 1 || isRunning(s)) {
        auto *label = new QuickAssistTextBlock(request, 10, withAlpha(OrvTheme::accent(), 0.85), 2, turn);
        label->setObjectName(QStringLiteral("quickAssistTurnRequest"));
        column->addWidget(label);
    }
    // The order of the branches matters. A normal answer is Markdown, the latest rewrite is the
    // editor, an older rewrite is read-only text. The remaining branches deal with an empty
    // answer: a spinner during a run, then the captured text, and a lone ellipsis if there is
    // none.
    if (!response.isEmpty() && !isRewrite) {
        auto *markdown = new MarkdownContentView(response, 12, 30, turn);
        markdown->setObjectName(QStringLiteral("quickAssistMarkdown"));
        column->addWidget(markdown);
    } else if (!response.isEmpty() && isLatest) {
        // setParent() hides a widget, so show() has to follow once the editor is in the column.
        // Its text is not set here; rebuildResult compares it with the draft after the thread is
        // built.
        m_draftEditor->setParent(turn);
        column->addWidget(m_draftEditor);
        m_draftEditor->show();
        m_draftSupport->setParent(turn);
        column->addWidget(m_draftSupport);
        m_draftSupport->show();
        // The review is not drawn from here: rebuildDraftSupport takes it from the last turn, so
        // that it can be opened and closed without rebuilding the thread.
        Q_UNUSED(review);
    } else if (!response.isEmpty()) {
        auto *text = new QuickAssistTextBlock(response, 13.5, OrvTheme::textSecondary(), 0, turn);
        text->setObjectName(QStringLiteral("quickAssistOldProposal"));
        column->addWidget(text);
    } else if (isRunning(s)) {
        auto *writing = new QWidget(turn);
        writing->setObjectName(QStringLiteral("quickAssistWriting"));
        QHBoxLayout *r = row(8);
        writing->setLayout(r);
        r->addWidget(new MiniSpinner(writing));
        r->addWidget(textLabel(QStringLiteral("Escrevendo…"), 12, OrvTheme::accent(), writing, 500));
        r->addStretch(1);
        // An empty answer with nothing running falls back to the captured text, limited to eight
        // lines. Text that is blank after trimming does not count.
        column->addWidget(writing);
    } else if (!s.originalText().trimmed().isEmpty() && !s.isOCR()) {
        column->addWidget(new QuickAssistTextBlock(SoftWrappedText::wrap(s.originalText(), kWrapEvery), 13,
                                                   OrvTheme::textSecondary(), 8, turn));
    } else {
        column->addWidget(textLabel(QStringLiteral("…"), 13, OrvTheme::textSecondary(), turn));
    }
    return turn;
}

QWidget *QuickAssistView::ocrSubjectCard(QWidget *parent)
{
    const QuickAssistService &s = m_service;
    auto *card = new QWidget(parent);
    card->setObjectName(QStringLiteral("quickAssistOCRCard"));
    QHBoxLayout *r = row(10);
    card->setLayout(r);
    if (s.region()) {
        auto *thumb = new QPushButton(card);
        thumb->setObjectName(QStringLiteral("quickAssistOCRThumbnail"));
        thumb->setFlat(true);
        thumb->setFixedSize(76, 76);
        thumb->setIconSize(QSize(76, 76));
        const QImage preview = s.region()->preview;
        // Scaled until it covers 152 by 152, twice the size shown, and then cut to a centred
        // square. A preview of 400 by 200 becomes 304 by 152, and the cut starts at x = 76, y = 0.
        // A null preview stays null and leaves the button without a picture.
        QImage square = preview.isNull() ? QImage()
                                         : preview.scaled(76 * 2, 76 * 2, Qt::KeepAspectRatioByExpanding,
                                                          Qt::SmoothTransformation);
        if (!square.isNull())
            square = square.copy((square.width() - 152) / 2, (square.height() - 152) / 2, 152, 152);
        thumb->setIcon(QIcon(QPixmap::fromImage(square)));
        thumb->setToolTip(QStringLiteral("Ver recorte no tamanho original"));
        thumb->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 6px; }")
                                 .arg(css(OrvTheme::border())));
        connect(thumb, &QPushButton::clicked, this, [this] { setShowOriginalCapture(true); });
        r->addWidget(thumb, 0, Qt::AlignTop);
    }
    auto *scroll = new QScrollArea(card);
    scroll->setObjectName(QStringLiteral("quickAssistOCRText"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(112);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget() below takes ownership. The block fixes its own
    // height to the full text, so the area, at most 112 high, scrolls over it.
    auto *text = new QuickAssistTextBlock(SoftWrappedText::wrap(s.originalText(), kWrapEvery), 13,
                                          OrvTheme::textPrimary());
    text->setAutoFillBackground(false);
    scroll->setWidget(text);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    r->addWidget(scroll, 1);
    return card;
}

// Refills the strip under the draft: fidelity findings, the toggles, and the review and the diff
// if they are open. The toggles call it directly, which leaves the thread and the editor's caret
// alone.
void QuickAssistView::rebuildDraftSupport()
{
    const QuickAssistService &s = m_service;
    QLayout *layout = m_draftSupport->layout();
    emptyLayout(layout);
    auto *column = static_cast<QVBoxLayout *>(layout);
    column->setSpacing(4);
    // The review of the latest rewrite turn.
    std::optional<QString> review;
    // The review comes from the last turn; with no turns it stays empty and neither the toggle nor
    // the text appears.
    if (!s.turns().isEmpty())
        review = s.turns().last().review;

    const QList<QuickAssistFidelityFinding> findings = s.fidelityFindings();
    // Findings are shown by group, each with a headline and a detail. With no groups the whole
    // orange box is left out.
    const QList<Logic::FidelityGroup> groups = Logic::grouped(findings);
    if (!groups.isEmpty()) {
        auto *box = new QWidget(m_draftSupport);
        box->setObjectName(QStringLiteral("quickAssistFidelity"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("#quickAssistFidelity { background: %1; border: 1px solid %2; "
                                          "border-radius: 6px; }")
                               .arg(css(withAlpha(OrvTheme::orange(), 0.1)), css(withAlpha(OrvTheme::orange(), 0.35))));
        auto *rows = new QVBoxLayout(box);
        rows->setContentsMargins(8, 6, 8, 6);
        rows->setSpacing(4);
        for (const Logic::FidelityGroup &g : groups) {
            QHBoxLayout *r = row(6);
            r->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 10, OrvTheme::orange(), box), 0,
                         Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(1);
            QLabel *headline = textLabel(g.headline, 11, OrvTheme::textPrimary(), box, 500);
            headline->setWordWrap(true);
            texts->addWidget(headline);
            QLabel *detail = textLabel(g.detail, 11, OrvTheme::textSecondary(), box);
            detail->setWordWrap(true);
            texts->addWidget(detail);
            r->addLayout(texts, 1);
            rows->addLayout(r);
        }
        column->addSpacing(2);
        column->addWidget(box);
    }

    const bool canDiff = s.canShowDiff();
    // Counts the differences between the comparison text and the draft as it stands, user edits
    // included. When a diff cannot be shown the count is 0, and the title of the review toggle is
    // made from that.
    const int changes = canDiff ? QuickAssistTextDiff::changeCount(s.comparisonText(), s.draft()) : 0;
    QHBoxLayout *toggles = row(12);
    if (review && !review->isEmpty()) {
        QPushButton *why = plainButton(Logic::reviewToggleTitle(changes), 11, OrvTheme::textSecondary(), m_draftSupport);
        why->setObjectName(QStringLiteral("quickAssistWhy"));
        why->setIcon(symbolIcon(m_reviewExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                OrvTheme::textSecondary()));
        // Flips the flag and rebuilds the strip that holds this very button; emptyLayout defers
        // the deletion, so returning from the handler is fine.
        connect(why, &QPushButton::clicked, this, [this] {
            m_reviewExpanded = !m_reviewExpanded;
            rebuildDraftSupport();
        });
        toggles->addWidget(why);
    }
    if (canDiff) {
        QPushButton *diff = plainButton(m_showDiff ? QStringLiteral("Ocultar alterações") : QStringLiteral("Ver alterações"),
                                        11, OrvTheme::textSecondary(), m_draftSupport);
        diff->setObjectName(QStringLiteral("quickAssistDiffToggle"));
        diff->setIcon(symbolIcon(QStringLiteral("plusminus"), OrvTheme::textSecondary()));
        connect(diff, &QPushButton::clicked, this, [this] {
            m_showDiff = !m_showDiff;
            rebuildDraftSupport();
        });
        toggles->addWidget(diff);
    }
    toggles->addStretch(1);
    column->addLayout(toggles);
    // The flag alone does not do: the review must also have text, as the flag says nothing about
    // the turn now shown.
    if (m_reviewExpanded && review && !review->isEmpty()) {
        auto *markdown = new MarkdownContentView(*review, 12, 30, m_draftSupport);
        markdown->setObjectName(QStringLiteral("quickAssistReview"));
        column->addWidget(markdown);
    }
    if (m_showDiff) {
        auto *diff = new QTextEdit(m_draftSupport);
        diff->setObjectName(QStringLiteral("quickAssistDiff"));
        diff->setReadOnly(true);
        diff->setFrameShape(QFrame::NoFrame);
        diff->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        diff->setStyleSheet(QStringLiteral("QTextEdit { background: %1; border-radius: 6px; padding: 8px; }")
                                .arg(css(withAlpha(OrvTheme::surface(), 0.6))));
        QTextCursor cursor(diff->document());
        QFont font = scaledFont(diff->font(), 12.5);
        // The segments are written one after another into a single document, so old and new text
        // read as one flow. Removed words stay in place, red and struck through, next to the green
        // ones that replace them; the rest is dimmed.
        for (const QuickAssistTextDiff::Segment &segment :
             QuickAssistTextDiff::segments(s.comparisonText(), s.draft())) {
            QTextCharFormat format;
            format.setFont(font);
            switch (segment.kind) {
            case QuickAssistTextDiff::Segment::Kind::unchanged:
                format.setForeground(OrvTheme::textSecondary());
                break;
            case QuickAssistTextDiff::Segment::Kind::removed:
                format.setForeground(OrvTheme::red());
                format.setFontStrikeOut(true);
                break;
            case QuickAssistTextDiff::Segment::Kind::added:
                format.setForeground(OrvTheme::green());
                break;
            }
            cursor.insertText(segment.text, format);
        }
        // The document needs a width before its height means anything, and the widget has not been
        // laid out yet. The 40 are the thread's margins of 12 and this editor's padding of 8, on
        // both sides. A viewport of 500 gives 460, and anything under 140 gives 100.
        diff->document()->setTextWidth(std::max(100, m_resultScroll->viewport()->width() - 40));
        // Fixed to the full height because the vertical bar is off. The 18 cover the 16 of
        // vertical padding and a little more.
        diff->setFixedHeight(int(std::ceil(diff->document()->size().height())) + 18);
        column->addWidget(diff);
    }
}

// ---- Follow-ups and the original strip ------------------------------------------------

void QuickAssistView::rebuildFollowUps()
{
    clearHolder(m_followUps);
    // Suggestions disappear during a run and come back with the refresh that follows it, if the
    // service still has some.
    const bool shows = !m_service.followUps().isEmpty() && !isRunning(m_service);
    m_followUps->setVisible(shows);
    if (!shows)
        return;
    QHBoxLayout *bar = row(6);
    bar->setContentsMargins(14, 8, 14, 8);
    m_followUps->setLayout(bar);
    for (const QuickAssistFollowUp &f : m_service.followUps()) {
        QPushButton *b = chip(f.label, m_followUps, false, -1, 11, 400, 8, 4);
        b->setObjectName(QStringLiteral("quickAssistFollowUp.") + f.id);
        // The follow-up is copied into the handler. The phase is tested again because a run may
        // have begun between drawing the chip and the click.
        connect(b, &QPushButton::clicked, this, [this, f] {
            if (!isRunning(m_service))
                m_service.run(f);
        });
        bar->addWidget(b);
    }
    bar->addStretch(1);
}

void QuickAssistView::rebuildOriginalStrip()
{
    clearHolder(m_originalStrip);
    // Before the first turn the thread itself shows the captured text, so the strip waits until an
    // answer has taken that place.
    const bool shows = m_service.hasText() && !m_service.turns().isEmpty();
    m_originalStrip->setVisible(shows);
    if (!shows)
        return;
    auto *column = new QVBoxLayout(m_originalStrip);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QString text = m_service.originalText();
    auto *summary = new QPushButton(m_originalStrip);
    summary->setObjectName(QStringLiteral("quickAssistOriginalStrip"));
    summary->setFlat(true);
    summary->setCursor(Qt::PointingHandCursor);
    summary->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"));
    QHBoxLayout *r = row(8);
    r->setContentsMargins(14, 8, 14, 8);
    // The labels lie in a layout on the button. A QLabel with plain text ignores mouse presses, so
    // a click on one reaches the button underneath.
    summary->setLayout(r);
    r->addWidget(textLabel(QuickAssistService::originLabel(m_service.intent().origin), 10, OrvTheme::textSecondary(),
                           summary, 600));
    QString oneLine = text;
    // Each newline becomes one space, because the label has room for a single line. The expanded
    // view below uses the untouched text.
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QLabel *line = textLabel(QString(), 11, OrvTheme::textSecondary(), summary);
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // About 220 pixels are set aside for the origin, the count, the chevron and the gaps. A view
    // 600 wide leaves 380 for the text, and a narrow one no less than 80.
    line->setText(line->fontMetrics().elidedText(oneLine, Qt::ElideRight, std::max(80, width() - 220)));
    r->addWidget(line, 1);
    r->addSpacing(4);
    // Counted by Graphemes and not by QString::size(), which gives UTF-16 units and would count
    // some single visible characters as two or more.
    QLabel *count = textLabel(QString::number(Graphemes::count(text)), 10, withAlpha(OrvTheme::textSecondary(), 0.8),
                              summary);
    count->setFont(QFont(QStringLiteral("monospace"), count->font().pointSize()));
    r->addWidget(count);
    r->addWidget(symbolLabel(m_originalExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 9,
                             withAlpha(OrvTheme::textSecondary(), 0.8), summary));
    // A QPushButton takes its size from its own text and icon and not from a layout placed on it.
    // This one has neither, so without the minimum height the labels would be squeezed.
    summary->setMinimumHeight(r->sizeHint().height());
    connect(summary, &QPushButton::clicked, this, [this] {
        // The strip alone is rebuilt; its state lives in the view, so it survives refreshes until
        // the next focus request closes it.
        m_originalExpanded = !m_originalExpanded;
        rebuildOriginalStrip();
    });
    column->addWidget(summary);
    if (m_originalExpanded) {
        auto *scroll = new QScrollArea(m_originalStrip);
        scroll->setObjectName(QStringLiteral("quickAssistOriginalText"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // The text block is as tall as its content, and this limit makes a long original scroll
        // instead of pushing the result area away.
        scroll->setMaximumHeight(96);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *inner = new QWidget;
        auto *innerColumn = new QVBoxLayout(inner);
        innerColumn->setContentsMargins(10, 10, 10, 10);
        innerColumn->addWidget(new QuickAssistTextBlock(SoftWrappedText::wrap(text, kWrapEvery), 12,
                                                        OrvTheme::textPrimary(), 0, inner));
        scroll->setWidget(inner);
        auto *pad = new QHBoxLayout;
        pad->setContentsMargins(14, 0, 14, 8);
        pad->addWidget(scroll);
        column->addLayout(pad);
    }
}

// ---- Footer -------------------------------------------------------------------------

void QuickAssistView::rebuildFooter()
{
    const QuickAssistService &s = m_service;
    const bool running = isRunning(s);
    const std::optional<QString> replaceable = s.replaceableText();
    const QuickAssistApplyMode mode = s.applyMode();
    m_instruction->setPlaceholderText(Logic::placeholder(
        {replaceable.has_value(), mode, s.region().has_value(), s.supportsVision(), s.hasText()}));
    // Spaces alone do not count as a request; submit() makes the same test.
    const bool typed = !m_instruction->text().trimmed().isEmpty();
    m_send->setEnabled(typed && !running);
    m_send->setIcon(symbolIcon(QStringLiteral("arrow.up.circle.fill"),
                               typed ? OrvTheme::accent() : OrvTheme::textSecondary()));

    emptyLayout(m_footerRow);
    // The context chip: what goes with a request, and to whom.
    auto *context = new QToolButton(this);
    context->setObjectName(QStringLiteral("quickAssistContextChip"));
    context->setAutoRaise(true);
    context->setPopupMode(QToolButton::InstantPopup);
    context->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    context->setToolTip(QStringLiteral("O que está sendo enviado e para qual provedor"));
    context->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // Just this provider type counts as local. The answer picks the icon and the sentence in the
    // menu that tells the user whether the content leaves the machine, so the two cannot disagree.
    const bool local = s.providerType() == ProviderType::ollama;
    context->setIcon(symbolIcon(local ? QStringLiteral("desktopcomputer") : QStringLiteral("cloud"),
                                OrvTheme::textSecondary()));
    context->setText(s.contextSummary() + (s.isCapturingScreenshot() ? QStringLiteral(" …") : QString()));
    context->setFont(scaledFont(context->font(), 10));
    auto *menu = new QMenu(context);
    menu->addSection(QStringLiteral("Contexto enviado"));
    const QStringList sources = s.contextSources();
    // The entries under both headings are disabled because they inform and do nothing when chosen.
    // An empty list gets a line of its own, so the section is not left blank.
    if (sources.isEmpty())
        menu->addAction(QStringLiteral("Nada capturado ainda"))->setEnabled(false);
    for (const QString &source : sources)
        menu->addAction(symbolIcon(QStringLiteral("checkmark")), source)->setEnabled(false);
    menu->addSection(QStringLiteral("Provedor"));
    menu->addAction(local ? QStringLiteral("Local — o conteúdo não sai da máquina")
                          : s.providerLabel() + QStringLiteral(" — o conteúdo é enviado para a nuvem"))
        ->setEnabled(false);
    menu->addSeparator();
    QAction *screen = menu->addAction(QStringLiteral("Permitir enviar a tela"));
    screen->setObjectName(QStringLiteral("quickAssistAllowScreen"));
    screen->setCheckable(true);
    // Set before the signal is connected; the other way round, drawing the menu would call
    // setIncludeScreenshot as if the user had chosen it.
    screen->setChecked(s.includeScreenshot());
    screen->setEnabled(s.supportsVision());
    connect(screen, &QAction::toggled, this, [this](bool on) { m_service.setIncludeScreenshot(on); });
    context->setMenu(menu);
    if (s.region()) {
        // The region's thumbnail leads the chip.
        QLabel *thumb = new QLabel(this);
        // Scaled to cover 20 by 14 and then cut from the top left corner. A preview of 400 by 200
        // becomes 28 by 14 and loses the 8 columns on the right.
        thumb->setPixmap(QPixmap::fromImage(s.region()->preview.scaled(20, 14, Qt::KeepAspectRatioByExpanding,
                                                                       Qt::SmoothTransformation)
                                                .copy(0, 0, 20, 14)));
        m_footerRow->addWidget(thumb);
    }
    m_footerRow->addWidget(context);
    m_footerRow->addStretch(1);

    if (s.canRejectSuggestion()) {
        QPushButton *reject = plainButton(QStringLiteral("Não foi útil"), 12, OrvTheme::textSecondary(), this, 500);
        reject->setObjectName(QStringLiteral("quickAssistReject"));
        reject->setToolTip(QStringLiteral("A sugestão não serviu — o app anota e oferece outra versão"));
        connect(reject, &QPushButton::clicked, this, [this] { m_service.rejectCurrentSuggestion(); });
        m_footerRow->addWidget(reject);
    }
    // Output made of blanks counts as none. Button and shortcut share the result.
    const bool hasOutput = !s.currentOutput().trimmed().isEmpty();
    QPushButton *copy = plainButton(QStringLiteral("Copiar"), 12, OrvTheme::textPrimary(), this, 500);
    copy->setObjectName(QStringLiteral("quickAssistCopy"));
    copy->setToolTip(QStringLiteral("Ctrl+Shift+C"));
    copy->setEnabled(hasOutput);
    connect(copy, &QPushButton::clicked, this, [this] { m_service.copyResult(); });
    m_footerRow->addWidget(copy);
    m_copyShortcut->setEnabled(hasOutput);

    // Applying needs a replaceable text and no write-back under way; m_applying is what greys the
    // buttons after the first press.
    const bool canApply = replaceable.has_value() && !m_applying;
    // In copy-only mode Ctrl+Shift+Return is off, while Ctrl+Return stays on and performs the
    // copy.
    m_applyShortcut->setEnabled(canApply && mode != QuickAssistApplyMode::copyOnly);
    m_sendShortcut->setEnabled(canApply);
    // With a field to write to there are two buttons, one that inserts and one that also submits.
    // Otherwise a single accented button takes their place.
    if (mode != QuickAssistApplyMode::copyOnly) {
        auto *write = new QPushButton(Logic::applyLabel(mode), this);
        write->setObjectName(QStringLiteral("quickAssistApply"));
        write->setToolTip(Logic::applyToolTip(mode));
        write->setEnabled(canApply);
        connect(write, &QPushButton::clicked, this, [this] { apply(false); });
        m_footerRow->addWidget(write);
        auto *send = new QPushButton(QStringLiteral("Enviar"), this);
        send->setObjectName(QStringLiteral("quickAssistApplySend"));
        send->setDefault(false);
        send->setToolTip(QStringLiteral("Insere e dá Return no app de origem — a mensagem sai · Ctrl+Return"));
        send->setEnabled(canApply);
        send->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 5px; "
                                           "padding: 4px 12px; } QPushButton:disabled { background: %2; }")
                                .arg(css(OrvTheme::accent()), css(withAlpha(OrvTheme::accent(), 0.4))));
        connect(send, &QPushButton::clicked, this, [this] { apply(true); });
        m_footerRow->addWidget(send);
    } else {
        // It has the same object name as the insert button of the other branch; one pass creates
        // just one of the two.
        auto *copyApply = new QPushButton(Logic::applyLabel(mode), this);
        copyApply->setObjectName(QStringLiteral("quickAssistApply"));
        copyApply->setToolTip(Logic::applyToolTip(mode));
        copyApply->setEnabled(canApply);
        copyApply->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 5px; "
                                                "padding: 4px 12px; } QPushButton:disabled { background: %2; }")
                                     .arg(css(OrvTheme::accent()), css(withAlpha(OrvTheme::accent(), 0.4))));
        connect(copyApply, &QPushButton::clicked, this, [this] { apply(false); });
        m_footerRow->addWidget(copyApply);
    }
}

// Reached from Return in the field as well as from the button. Return does not care whether the
// button is enabled, so the conditions are tested again here.
void QuickAssistView::submit()
{
    const QString text = m_instruction->text();
    if (text.trimmed().isEmpty() || isRunning(m_service))
        return;
    // The text was copied above, so the field can be emptied first. Clearing it rebuilds the
    // footer through textChanged. The request goes out as typed, without trimming.
    m_instruction->clear();
    m_service.runFreeform(text);
}

// Hands the draft to the service for writing back; submit asks it to send the message as well.
// Buttons and shortcuts in all modes end up here.
void QuickAssistView::apply(bool submit)
{
    // A second press while the first write-back is under way is ignored.
    if (m_applying || !m_service.replaceableText())
        return;
    // Set before the service is called, so that a callback arriving during that very call finds
    // the flag up and can take it down again. The footer is rebuilt at once to grey the buttons.
    m_applying = true;
    rebuildFooter();
    // The callback may arrive after the view has been destroyed; the guarded pointer is null then,
    // and nothing is touched.
    QPointer<QuickAssistView> self(this);
    m_service.applyToSource(submit, [self](bool written) {
        if (!self)
            return;
        self->m_applying = false;
        // After a successful write-back the panel closes, and nothing uses the view after that
        // call. A failure, or a plain copy, leaves it open and brings the buttons back, since the
        // flag is already cleared.
        if (written && self->m_service.applyMode() != QuickAssistApplyMode::copyOnly)
            self->m_controller.close();
        else
            self->rebuildFooter();
    });
}

// ---- Layers -------------------------------------------------------------------------

void QuickAssistView::rebuildLayers()
{
    const QuickAssistService &s = m_service;
    // Toast: the service's, else the view's own.
    if (const std::optional<QString> toast = s.toast() ? s.toast() : m_localToast) {
        m_toast->setText(*toast);
        m_toast->adjustSize();
        m_toast->show();
    } else {
        m_toast->hide();
    }

    // Learning banner.
    clearHolder(m_banner);
    // The banner is emptied above in either case and refilled just when there is a suggestion.
    // Both buttons pass the answer to the service, and the banner goes with the next rebuild once
    // the suggestion is gone.
    if (const std::optional<QuickAssistService::LearningSuggestion> &suggestion = s.learningSuggestion()) {
        m_banner->setObjectName(QStringLiteral("quickAssistLearningBanner"));
        m_banner->setAttribute(Qt::WA_StyledBackground);
        m_banner->setStyleSheet(QStringLiteral("#quickAssistLearningBanner { background: %1; border-top: 1px solid %2; }")
                                    .arg(css(OrvTheme::bg()), css(OrvTheme::border())));
        QHBoxLayout *r = row(10);
        r->setContentsMargins(12, 8, 12, 8);
        m_banner->setLayout(r);
        r->addWidget(symbolLabel(QStringLiteral("lightbulb"), 11, OrvTheme::accent(), m_banner));
        QLabel *message = textLabel(suggestion->message, 11, OrvTheme::textPrimary(), m_banner);
        message->setWordWrap(true);
        r->addWidget(message, 1);
        r->addSpacing(4);
        QPushButton *use = plainButton(QStringLiteral("Usar"), 11, OrvTheme::textPrimary(), m_banner, 500);
        use->setObjectName(QStringLiteral("quickAssistLearnUse"));
        connect(use, &QPushButton::clicked, this, [this] { m_service.acceptLearningSuggestion(); });
        r->addWidget(use);
        QPushButton *later = plainButton(QStringLiteral("Agora não"), 11, OrvTheme::textSecondary(), m_banner);
        later->setObjectName(QStringLiteral("quickAssistLearnLater"));
        connect(later, &QPushButton::clicked, this, [this] { m_service.dismissLearningSuggestion(); });
        r->addWidget(later);
        m_banner->show();
    } else {
        m_banner->hide();
    }

    // Sensitive-content card over a scrim.
    clearHolder(m_sensitive);
    if (const std::optional<QuickAssistService::SensitivePrompt> &prompt = s.sensitivePrompt()) {
        m_sensitive->setObjectName(QStringLiteral("quickAssistSensitive"));
        auto *layout = new QVBoxLayout(m_sensitive);
        // The scrim is not in the layout, which holds the card alone. It gets its geometry by
        // hand, here and again in placeLayers, and is lowered so that the card stays above it. It
        // has no onClick, so a press beside the card does not dismiss the question.
        auto *scrim = new Scrim(QColor(0, 0, 0, 89), m_sensitive);
        scrim->setGeometry(m_sensitive->rect());
        scrim->lower();
        auto *card = new QWidget(m_sensitive);
        card->setObjectName(QStringLiteral("quickAssistSensitiveCard"));
        card->setAttribute(Qt::WA_StyledBackground);
        card->setMaximumWidth(380);
        card->setStyleSheet(QStringLiteral("#quickAssistSensitiveCard { background: %1; border: 1px solid %2; "
                                           "border-radius: 10px; }")
                                .arg(css(OrvTheme::bg()), css(OrvTheme::border())));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        QHBoxLayout *title = row(6);
        title->addWidget(symbolLabel(QStringLiteral("exclamationmark.shield"), 13, OrvTheme::orange(), card));
        title->addWidget(textLabel(QStringLiteral("Conteúdo sensível"), 13, OrvTheme::orange(), card, 600));
        title->addStretch(1);
        column->addLayout(title);
        QLabel *message = textLabel(prompt->message, 12, OrvTheme::textPrimary(), card);
        message->setWordWrap(true);
        column->addWidget(message);
        QHBoxLayout *buttons = row(8);
        buttons->addStretch(1);
        auto *cancel = new QPushButton(QStringLiteral("Cancelar"), card);
        cancel->setObjectName(QStringLiteral("quickAssistSensitiveCancel"));
        connect(cancel, &QPushButton::clicked, this, [this] { m_service.declineSensitivePrompt(); });
        // The shortcut is a child of the card, so Escape declines the prompt just as long as the
        // card exists and leaves no handler behind.
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), card);
        escape->setContext(Qt::WindowShortcut);
        connect(escape, &QShortcut::activated, this, [this] { m_service.declineSensitivePrompt(); });
        buttons->addWidget(cancel);
        auto *go = new QPushButton(QStringLiteral("Remover e continuar"), card);
        go->setObjectName(QStringLiteral("quickAssistSensitiveGo"));
        go->setDefault(true);
        connect(go, &QPushButton::clicked, this, [this] { m_service.confirmSensitivePrompt(); });
        buttons->addWidget(go);
        column->addLayout(buttons);
        // The two stretches, above and below the card, centre it vertically.
        layout->addStretch(1);
        layout->addWidget(card, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        m_sensitive->show();
    } else {
        m_sensitive->hide();
    }

    // The enlarged capture: a click anywhere closes it.
    clearHolder(m_captureOverlay);
    // Both the flag and a region are needed: if the service drops the region while the picture is
    // open, the next rebuild hides the overlay.
    if (m_showOriginalCapture && s.region()) {
        m_captureOverlay->setObjectName(QStringLiteral("quickAssistCaptureOverlay"));
        m_captureOverlay->setAccessibleName(QStringLiteral("Fechar imagem original"));
        auto *scrim = new Scrim(QColor(0, 0, 0, 199), m_captureOverlay);
        // Closing rebuilds the layers and discards this scrim, so the handler must not use it
        // after the call.
        scrim->onClick = [this] { setShowOriginalCapture(false); };
        auto *layout = new QVBoxLayout(m_captureOverlay);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scrim);
        auto *column = new QVBoxLayout(scrim);
        column->setContentsMargins(18, 18, 18, 18);
        column->setSpacing(10);
        QLabel *hint = textLabel(QStringLiteral("Clique para fechar"), 11, QColor(255, 255, 255, 178), scrim, 500);
        // The hint and the picture let mouse events through to the scrim below, which makes a
        // click on them close the overlay as well.
        hint->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(hint, 0, Qt::AlignHCenter);
        // The 36 are the margins of 18 on both sides; the 60 add 24 for the hint and the gap under
        // it. A view of 500 by 400 leaves 464 by 340. The lower bound of 1 by 1 keeps the size
        // valid for scaling when the view is tiny.
        const QSize room = (size() - QSize(36, 60)).expandedTo(QSize(1, 1));
        auto *image = new QuickAssistBoundedImage(s.region()->preview.scaled(room, Qt::KeepAspectRatio,
                                                                             Qt::SmoothTransformation),
                                                  room.width(), room.height(), {}, scrim);
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(image, 1, Qt::AlignCenter);
        m_captureOverlay->show();
    } else {
        m_captureOverlay->hide();
    }
    placeLayers();
}

// Starting a running timer restarts it, so a second message gets the full time and does not
// inherit the rest of the first one's.
void QuickAssistView::showLocalToast(const QString &text)
{
    m_localToast = text;
    m_localToastTimer.start();
    rebuildLayers();
}

void QuickAssistView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeLayers();
}

// Positions whatever is shown. Each part raises itself in turn, so the last one wins: the enlarged
// capture lies over the sensitive card, that over the banner, and the banner over the toast.
void QuickAssistView::placeLayers()
{
    // isVisibleTo() tells whether the part would show once the view does. isVisible() would be
    // false for all of them until then, and the first placement would be skipped.
    if (m_toast->isVisibleTo(this)) {
        m_toast->adjustSize();
        // Centred near the top edge: a toast 120 wide in a view of 500 goes to x = 190.
        m_toast->move((width() - m_toast->width()) / 2, 8);
        m_toast->raise();
    }
    if (m_banner->isVisibleTo(this)) {
        // The message wraps, so the height depends on the width. A layout without such a
        // dependency answers with a negative value, and then the size hint is used.
        const int h = m_banner->heightForWidth(width()) > 0 ? m_banner->heightForWidth(width())
                                                            : m_banner->sizeHint().height();
        m_banner->setGeometry(0, height() - h, width(), h);
        m_banner->raise();
    }
    if (m_sensitive->isVisibleTo(this)) {
        m_sensitive->setGeometry(rect());
        for (QWidget *child : m_sensitive->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // Only the scrim is stretched to the full area; the card keeps the place its layout
            // gave it. Scrim has no Q_OBJECT, so qobject_cast is not available here.
            if (dynamic_cast<Scrim *>(child))
                child->setGeometry(m_sensitive->rect());
        }
        m_sensitive->raise();
    }
    if (m_captureOverlay->isVisibleTo(this)) {
        // This scrim sits in the overlay's layout and follows the new size by itself.
        m_captureOverlay->setGeometry(rect());
        m_captureOverlay->raise();
    }
}

} // namespace orv

#include "moc_QuickAssistView.cpp"
