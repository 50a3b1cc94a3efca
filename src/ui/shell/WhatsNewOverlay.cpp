/*
 * Covers the parent widget with a dimmed layer and centres a fixed-size card on it that holds the
 * release notes. The constructor builds the card, then watches the parent for resizes, since a
 * child widget does not follow its parent's size by itself. Showing the overlay takes the keyboard
 * focus and remembers who had it; hiding gives it back. The overlay does not hide itself: closing
 * goes through the `onDismiss` callback.
 */
#include "ui/shell/WhatsNewOverlay.h"

#include "integration/ReleaseNotesCatalog.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/settings/ReleaseNotesView.h"
#include "ui/settings/SettingsStyle.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// The card's background only; its contents are child widgets laid out by the overlay's
// constructor.
class Card final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // An opaque base under the glass, so the dimmed window does not show through.
        QPainterPath path;
        // The half-point inset centres a one-point outline on whole pixels and keeps it inside the
        // widget: a width of 720 gives edges at 0.5 and 719.5. Base and glass use the same
        // rectangle and radius, so no base colour shows past the corners.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.fillPath(path, palette().color(QPalette::Window));
        paintGlassCard(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14);
    }
};

} // namespace

WhatsNewOverlay::WhatsNewOverlay(std::function<void()> onDismiss, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"whatsNewOverlay"_s);
    setAttribute(Qt::WA_NoSystemBackground);
    // Modal: the keyboard must not reach the terminal under the backdrop.
    setFocusPolicy(Qt::StrongFocus);
    m_card = new Card(this);
    m_card->setFixedSize(720, 460);
    auto *shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setColor(QColor(0, 0, 0, 64));
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 8);
    m_card->setGraphicsEffect(shadow);

    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(18, 14, 18, 14);
    header->setSpacing(10);
    auto *sparkles = new QLabel(m_card);
    sparkles->setPixmap(symbolIcon(u"sparkles"_s, OrvTheme::accent()).pixmap(16, 16));
    header->addWidget(sparkles);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(SettingsStyle::label(u"O que há de novo"_s, 16, OrvTheme::textPrimary(), m_card, 700));
    titles->addWidget(SettingsStyle::label(u"Este pacote e os anteriores, por versão e data"_s, 11,
                                           OrvTheme::textSecondary(), m_card));
    header->addLayout(titles);
    header->addStretch();
    // Without packages there is no dismiss bar; the overlay still has to close.
    if (ReleaseNotesCatalog::packages().isEmpty()) {
        auto *close = SettingsStyle::iconButton(u"xmark"_s, OrvTheme::textSecondary(), u"Fechar"_s, m_card);
        close->setObjectName(u"whatsNewClose"_s);
        // The lambda takes its own copy of `onDismiss`. It has to be made before the notes view is
        // created below, because that call moves the callback away and leaves nothing to copy.
        connect(close, &QPushButton::clicked, this, [onDismiss] {
            if (onDismiss)
                onDismiss();
        });
        header->addWidget(close);
    }
    column->addLayout(header);
    column->addWidget(dividerLine(Qt::Horizontal, m_card));
    m_notes = new ReleaseNotesView(ReleaseNotesCatalog::currentVersion(), true, std::move(onDismiss), m_card);
    column->addWidget(m_notes, 1);

    // `parent` is used without a check, so it must not be null. The filter reports later resizes;
    // the two calls after it set the first geometry, in this order because placeCard() reads the
    // overlay's own size.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    placeCard();
}

bool WhatsNewOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed: the base class returns false, so the parent still handles its
    // own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        placeCard();
    }
    return QWidget::eventFilter(watched, event);
}

void WhatsNewOverlay::placeCard()
{
    // In a 1000 by 700 window the card lands at (140, 120). In a window narrower than the card the
    // offset turns negative, for example -10 at a width of 700, and both sides are cut equally.
    m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
}

void WhatsNewOverlay::paintEvent(QPaintEvent *)
{
    // Alpha 71 of 255 darkens the window by about 28 percent and leaves it visible.
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 71));
}

void WhatsNewOverlay::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // the backdrop takes clicks and does nothing with them
}

void WhatsNewOverlay::keyPressEvent(QKeyEvent *event)
{
    event->accept(); // keys the card does not use stop here
}

void WhatsNewOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QWidget *current = QApplication::focusWidget();
    // Only a widget outside the overlay is worth returning to. isAncestorOf() is false for the
    // overlay itself, hence the separate comparison.
    if (current && !isAncestorOf(current) && current != this)
        m_focusBefore = current;
    setFocus(Qt::OtherFocusReason);
}

void WhatsNewOverlay::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The QPointer turns null if that widget was destroyed while the overlay was up, and the focus
    // is then left alone.
    if (m_focusBefore)
        m_focusBefore->setFocus(Qt::OtherFocusReason);
}

} // namespace orv

#include "moc_WhatsNewOverlay.cpp"
