/*
 * Draws the orange strip that reports the lack of an AI provider, and the card with the details.
 * The strip's content is built once; the card throws its content away and builds it anew whenever
 * ProviderAvailability emits changed. The strip creates the card on the first click on "Detalhes",
 * inside a popup it keeps and reuses. Both ask the same service to refresh and hold references to
 * it and to the configuration, which must outlive them.
 */
#include "ui/shell/NoProviderNoticeBar.h"

#include "ai/ProviderAvailability.h"
#include "ui/base/LayoutTools.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// The font gets size + 2 pixels, so a caller passing 11 gets 13. Plain text format keeps Qt from
// reading a text as markup.
QLabel *noticeLabel(const QString &text, int size, const QColor &color, QWidget *parent, int weight = QFont::Normal)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(size + 2);
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    OrvTheme::setTextColor(label, color);
    return label;
}

QLabel *noticeIcon(const QString &symbol, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(symbolPixmap(symbol, size, color, parent->devicePixelRatioF()));
    return label;
}

// Text and symbol may each be empty, and the style follows from which is given: "Detalhes" without
// a symbol is text only, "xmark" without a text is icon only, and both together put the text
// beside the icon. An icon-only button has no words, so its caller adds the tooltip and the
// accessible name.
QToolButton *noticeButton(const QString &text, const QString &symbol, const QColor &color, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    if (!text.isEmpty())
        b->setText(text);
    if (!symbol.isEmpty()) {
        b->setIcon(symbolIcon(symbol, color));
        b->setIconSize(QSize(11, 11));
    }
    b->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly
                                         : (symbol.isEmpty() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon));
    QFont f = b->font();
    // The same 13 pixels noticeLabel() gives for size 11, so the bar's buttons match its message.
    f.setPixelSize(13);
    b->setFont(f);
    OrvTheme::setTextColor(b, color);
    return b;
}

// One provider of the card: its symbol on a tinted square, title with the state, subtitle.
QWidget *noticeProviderRow(const QString &icon, const QColor &color, const QString &title, const QString &subtitle,
                     bool isAvailable, QWidget *parent)
{
    // One colour carries the state: it tints the row's background and border faintly and writes
    // the state label in full strength.
    const QColor status = isAvailable ? OrvTheme::green() : OrvTheme::orange();
    auto *row = new QFrame(parent);
    // The style sheet selects by this name, which keeps the row's background and border off the
    // widgets inside it. HexArgb matters too: a plain name() would drop the alpha and paint the
    // row in solid colour.
    row->setObjectName(u"providerRow"_s);
    row->setStyleSheet(u"QFrame#providerRow { background: %1; border: 1px solid %2; border-radius: 8px; }"_s.arg(
        withAlpha(status, 0.04).name(QColor::HexArgb), withAlpha(status, 0.15).name(QColor::HexArgb)));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(10);
    auto *square = noticeIcon(icon, 14, color, row);
    square->setFixedSize(28, 28);
    square->setAlignment(Qt::AlignCenter);
    square->setStyleSheet(u"background: %1; border-radius: 6px; border: none;"_s.arg(
        withAlpha(color, 0.10).name(QColor::HexArgb)));
    layout->addWidget(square);
    auto *column = new QVBoxLayout;
    column->setSpacing(1);
    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(noticeLabel(title, 12, OrvTheme::textPrimary(), row, QFont::Medium));
    line->addWidget(noticeLabel(isAvailable ? u"Disponível"_s : u"Não configurado"_s, 9, status, row, QFont::Medium));
    line->addStretch(1);
    column->addLayout(line);
    auto *sub = noticeLabel(subtitle, 10, OrvTheme::textSecondary(), row);
    sub->setWordWrap(true);
    // Room for the two lines a subtitle may take; wrapped labels under-report their height.
    sub->setMinimumHeight(sub->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(sub);
    layout->addLayout(column, 1);
    // This runs last because it finds the labels among the row's children. The icon square is left
    // out, as this sheet would replace its own tinted background.
    for (QLabel *l : row->findChildren<QLabel *>())
        if (l != square)
            l->setStyleSheet(u"background: transparent; border: none;"_s);
    return row;
}

} // namespace

// ---- The card ---------------------------------------------------------------------------

NoProviderBannerView::NoProviderBannerView(ProviderAvailability &availability, ConfigStore &config,
                                           std::function<void()> onOpenSettings, QWidget *parent)
    : QFrame(parent), m_availability(availability), m_config(config), m_onOpenSettings(std::move(onOpenSettings))
{
    setObjectName(u"noProviderBanner"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    // The direct rebuild() below covers a check that finished before the card existed, for which
    // no further signal need come; the connection covers later ones.
    connect(&m_availability, &ProviderAvailability::changed, this, &NoProviderBannerView::rebuild);
    rebuild();
}

// Empties the layout, then either hides the card or fills it again from the current availability.
// Nothing is updated in place, so no pointers to the inner widgets need to be kept.
void NoProviderBannerView::rebuild()
{
    QLayout *layout = this->layout();
    // takeAt() hands over the layout item but not its widget, so the two are freed separately. The
    // widgets go through deleteLater() so that a button whose click leads here is not destroyed
    // while it is still handling that click.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        // The button row was added as a bare layout and its buttons are children of the card, so
        // they must be deleted one by one or they would stay on screen. The header and the
        // provider rows are widgets and take their children with them. The loop goes one level
        // deep, which is as far as the button row nests; a deeper layout would need more.
        if (QLayout *l = item->layout()) {
            while (QLayoutItem *inner = l->takeAt(0)) {
                if (inner->widget())
                    inner->widget()->deleteLater();
                delete inner;
            }
        }
        delete item;
    }
    // Until a first check has finished, an empty list proves nothing, so the card stays hidden and
    // empty. The same test, plus the dismissal, is in NoProviderNoticeBar::shouldShow().
    const bool shown = m_availability.hasChecked() && m_availability.availableProviders().isEmpty();
    setVisible(shown);
    if (!shown)
        return;
    // The cast holds because the constructor installs a QVBoxLayout and nothing here replaces it.
    auto *v = static_cast<QVBoxLayout *>(layout);

    auto *header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(10);
    auto *warning = noticeIcon(u"exclamationmark.triangle.fill"_s, 32, OrvTheme::orange(), header);
    warning->setAlignment(Qt::AlignCenter);
    headerLayout->addWidget(warning);
    auto *title = noticeLabel(u"Nenhum provedor de IA configurado"_s, 15, OrvTheme::textPrimary(), header, QFont::DemiBold);
    title->setAlignment(Qt::AlignCenter);
    headerLayout->addWidget(title);
    auto *body = noticeLabel(u"Sem um provedor ativo, o agente de IA não pode gerar planos, executar comandos "
                           u"inteligentes ou responder perguntas. Configure ao menos uma opção para desbloquear todo "
                           u"o potencial do OrvaneTerm."_s,
                           12, OrvTheme::textSecondary(), header);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignCenter);
    // The same 420 pixels as the provider rows below, so the paragraph never runs wider than they
    // do.
    body->setMaximumWidth(420);
    headerLayout->addWidget(body, 0, Qt::AlignHCenter);
    v->addWidget(header);

    auto *rows = new QWidget(this);
    rows->setFixedWidth(420);
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(8);
    const QList<ProviderType> available = m_availability.availableProviders();
    rowsLayout->addWidget(noticeProviderRow(u"shippingbox"_s, OrvTheme::green(), u"Ollama (Local — Gratuito)"_s,
                                      u"Rode modelos localmente com total privacidade. Requer Ollama instalado e "
                                      u"rodando."_s,
                                      available.contains(ProviderType::ollama), rows));
    rowsLayout->addWidget(noticeProviderRow(u"key.fill"_s, OrvTheme::accent(), u"OpenAI"_s,
                                      u"GPT-5.5, GPT-4o e mais. Requer chave de API."_s,
                                      available.contains(ProviderType::openAI), rows));
    rowsLayout->addWidget(noticeProviderRow(u"key.fill"_s, QColor(0xaf, 0x52, 0xde), u"Google Gemini"_s,
                                      u"Gemini 2.5 Pro com 1M de contexto. Requer chave de API."_s,
                                      available.contains(ProviderType::gemini), rows));
    v->addWidget(rows, 0, Qt::AlignHCenter);

    // The stretches at both ends keep the two buttons centred.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    auto *configure = new QPushButton(symbolIcon(u"gearshape.fill"_s, Qt::white), u"Configurar Provedores"_s, this);
    configure->setObjectName(u"configureProviders"_s);
    configure->setCursor(Qt::PointingHandCursor);
    configure->setStyleSheet(u"QPushButton { color: white; background: %1; border: none; border-radius: 8px; "
                             u"padding: 10px 20px; font-weight: 600; }"_s.arg(OrvTheme::accent().name()));
    // The callback is optional and is tested at each click; without one the button does nothing.
    connect(configure, &QPushButton::clicked, this, [this] {
        if (m_onOpenSettings)
            m_onOpenSettings();
    });
    buttons->addWidget(configure);
    auto *recheck = noticeButton(u"Verificar novamente"_s, u"arrow.clockwise"_s, OrvTheme::textSecondary(), this);
    recheck->setObjectName(u"recheckProviders"_s);
    // The click only starts the check. The card changes when changed() arrives, and hides if a
    // provider has turned up by then.
    connect(recheck, &QToolButton::clicked, this, [this] { m_availability.refresh(m_config, {}); });
    buttons->addWidget(recheck);
    buttons->addStretch(1);
    v->addLayout(buttons);
}

void NoProviderBannerView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the one-pixel border, which is drawn centred on the path and would
    // otherwise be cut at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(r, 14, 14);
    p.fillPath(path, palette().color(QPalette::Button));
    p.setPen(QPen(withAlpha(OrvTheme::orange(), 0.3), 1));
    p.drawPath(path);
}

// ---- The bar ----------------------------------------------------------------------------

bool NoProviderNoticeBar::shouldShow(const ProviderAvailability &availability, bool dismissed)
{
    // All three conditions must hold. With hasChecked() still false the answer is false even for
    // an empty list, so the bar does not flash up during the start.
    return !dismissed && availability.hasChecked() && availability.availableProviders().isEmpty();
}

// Lays out icon, message and buttons in one row. The bar never hides itself: a dismissal is only
// passed on, and the host has to apply shouldShow() again.
NoProviderNoticeBar::NoProviderNoticeBar(ProviderAvailability &availability, ConfigStore &config,
                                         std::function<void()> onOpenSettings, std::function<void()> onDismiss,
                                         QWidget *parent)
    : QWidget(parent), m_availability(availability), m_config(config), m_onOpenSettings(std::move(onOpenSettings))
{
    setObjectName(u"noProviderNoticeBar"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 5, 10, 5);
    layout->setSpacing(8);
    layout->addWidget(noticeIcon(u"sparkles.slash"_s, 11, OrvTheme::orange(), this));
    auto *message = noticeLabel(u"IA indisponível: nenhum provedor configurado. Terminal, Explorer e editor seguem "
                              u"funcionando."_s,
                              11, OrvTheme::textSecondary(), this);
    message->setObjectName(u"noProviderMessage"_s);
    message->setMinimumWidth(40);
    // The message's own width is ignored, so the long text cannot force the window wider. It takes
    // what the buttons leave and can shrink to 40 pixels.
    message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(message, 1);
    layout->addSpacing(8);

    // Kept as a member because showDetails() places the popup relative to this button.
    m_details = noticeButton(u"Detalhes"_s, {}, OrvTheme::accent(), this);
    m_details->setObjectName(u"noProviderDetails"_s);
    connect(m_details, &QToolButton::clicked, this, &NoProviderNoticeBar::showDetails);
    layout->addWidget(m_details);
    auto *configure = noticeButton(u"Configurar"_s, {}, OrvTheme::accent(), this);
    configure->setObjectName(u"noProviderConfigure"_s);
    QFont f = configure->font();
    f.setWeight(QFont::Medium);
    configure->setFont(f);
    connect(configure, &QToolButton::clicked, this, [this] {
        if (m_onOpenSettings)
            m_onOpenSettings();
    });
    layout->addWidget(configure);
    auto *recheck = noticeButton({}, u"arrow.clockwise"_s, OrvTheme::textSecondary(), this);
    recheck->setObjectName(u"noProviderRecheck"_s);
    // The button shows only an icon, so the tooltip and the accessible name are its only words.
    recheck->setToolTip(u"Verificar novamente"_s);
    recheck->setAccessibleName(u"Verificar novamente"_s);
    connect(recheck, &QToolButton::clicked, this, [this] { m_availability.refresh(m_config, {}); });
    layout->addWidget(recheck);
    auto *dismiss = noticeButton({}, u"xmark"_s, OrvTheme::textSecondary(), this);
    dismiss->setObjectName(u"noProviderDismiss"_s);
    dismiss->setToolTip(u"Dispensar aviso"_s);
    dismiss->setAccessibleName(u"Dispensar aviso"_s);
    // The callback moves into the connection rather than into a member, since nothing else calls
    // it.
    connect(dismiss, &QToolButton::clicked, this, [onDismiss = std::move(onDismiss)] {
        if (onDismiss)
            onDismiss();
    });
    layout->addWidget(dismiss);
}

// The popup outlives its closing, and Qt hides it by itself on a click outside, so its existence
// alone does not tell whether it is open.
bool NoProviderNoticeBar::showsDetails() const
{
    return m_popup && m_popup->isVisible();
}

// Opens the card under the "Detalhes" button: it creates the popup if needed, measures it for a
// fixed width, then places and shows it. Size and position are worked out at each opening, since
// the card may have been rebuilt or the window moved in between.
void NoProviderNoticeBar::showDetails()
{
    if (!m_popup) {
        // With Qt::Popup the frame is a window of its own although the bar is its parent; the
        // parent still deletes it.
        m_popup = new QFrame(this, Qt::Popup);
        m_popup->setObjectName(u"noProviderDetailsPopup"_s);
        auto *layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(12, 12, 12, 12);
        // The card gets its own callback, which closes the popup first so that it does not stay
        // open over the settings.
        layout->addWidget(new NoProviderBannerView(m_availability, m_config, [this] {
            closeDetails();
            if (m_onOpenSettings)
                m_onOpenSettings();
        }, m_popup));
    }
    // Wrapped texts need their height for the card's width, which a plain size hint misses.
    constexpr int kWidth = 500;
    // Brings the layout up to date before it is measured; a card rebuilt since the last opening
    // would otherwise be sized from old values.
    m_popup->layout()->activate();
    const int height = m_popup->layout()->hasHeightForWidth() ? m_popup->layout()->totalHeightForWidth(kWidth)
                                                              : m_popup->sizeHint().height();
    m_popup->resize(kWidth, height);
    // Under the button, but inside the window (and the screen): centred on a button near
    // the right edge, the card ran past the window.
    const QPoint below = m_details->mapToGlobal(QPoint(m_details->width() / 2, m_details->height()));
    // The popup's width is used here, so the resize has to come first. For a button 60 wide at
    // global x 400 the centre is 430, and a card 500 wide starts at 180, 4 pixels below the
    // button; placePopup() gets this as the wanted position.
    placePopup(m_popup, QPoint(below.x() - m_popup->width() / 2, below.y() + 4), m_details);
    m_popup->show();
}

// Hides and does not delete: this is called from a click on a button inside the popup, and the
// next showDetails() uses the same card again.
void NoProviderNoticeBar::closeDetails()
{
    if (m_popup)
        m_popup->hide();
}

void NoProviderNoticeBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), withAlpha(OrvTheme::orange(), 0.08));
    // The line along the lower edge is half a logical pixel high, which is one physical pixel at a
    // scale of 2. In a bar 30 high it covers 29.5 to 30.
    p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), withAlpha(OrvTheme::orange(), 0.2));
}

} // namespace orv

#include "moc_NoProviderNoticeBar.cpp"
