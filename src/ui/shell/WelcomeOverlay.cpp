/*
 * Paints and lays out a welcome screen over the terminal: a badge, a title, a grid of example
 * cards and a button that leads to the terminal. The cards and the button are custom-painted and
 * refuse keyboard focus, and the labels refresh their colours when the palette changes. A click on
 * a card emits that example's prompt, and the button emits dismissChosen; the overlay itself
 * neither runs the prompt nor hides. Presses, releases and scrolling that reach the overlay stop
 * there.
 */
#include "ui/shell/WelcomeOverlay.h"

#include "ui/base/SymbolIcons.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/PaintBands.h"
#include "ui/base/ScaledFont.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <functional>

namespace orv {

namespace {

// Starts from the application's default font, so the family follows the desktop and only size and
// weight are chosen here.
QFont systemFont(qreal points, QFont::Weight weight = QFont::Normal)
{
    return scaledFont(QFont(), points, weight);
}

// Symbol sizes are in device-independent pixels: unlike the texts, they do not follow
// the desktop's font size.
constexpr int kBadgeGlyph = 34;
constexpr int kCardGlyph = 12;
constexpr int kDismissGlyph = 11;

// The round badge with the sparkles symbol, tinted with a gradient of the accent.
class WelcomeBadge final : public QWidget {
public:
    explicit WelcomeBadge(QWidget *parent) : QWidget(parent) { setFixedSize(72, 72); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(OrvTheme::accent(), 0.12));
        paintInRowBands(p, rect(), [&] { p.drawEllipse(rect()); });

        const int glyph = kBadgeGlyph;
        // Only the symbol's alpha matters here; the black is replaced by the gradient below.
        const QPixmap mask = symbolPixmap(QStringLiteral("sparkles"), glyph, Qt::black, devicePixelRatioF());
        QPixmap tinted(mask.size());
        // The copy needs the mask's pixel ratio before painting starts, so that the painter works
        // in device-independent units. Without it the 34-unit gradient would cover only part of
        // the pixmap on a high-density screen.
        tinted.setDevicePixelRatio(mask.devicePixelRatio());
        tinted.fill(Qt::transparent);
        {
            // The painter lives in its own scope so that it has finished with the pixmap before
            // the pixmap is drawn on the badge.
            QPainter t(&tinted);
            t.drawPixmap(0, 0, mask);
            // SourceIn keeps the new colour only where the symbol is already opaque, so filling
            // the whole square tints the symbol and leaves the rest transparent.
            t.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QLinearGradient gradient(QPointF(0, 0), QPointF(glyph, glyph));
            gradient.setColorAt(0, OrvTheme::accent());
            gradient.setColorAt(1, withAlpha(OrvTheme::accent(), 0.6));
            t.fillRect(QRectF(0, 0, glyph, glyph), gradient);
        }
        // Centres the glyph: (72 - 34) / 2 puts it 19 from the left and the top.
        const QPointF origin((width() - glyph) / 2.0, (height() - glyph) / 2.0);
        p.drawPixmap(origin, tinted);
    }
};

// One example card: symbol and one line of text on a glass card.
class WelcomeExampleCard final : public QAbstractButton {
public:
    WelcomeExampleCard(const WelcomeExample &example, QWidget *parent) : QAbstractButton(parent), m_icon(example.icon)
    {
        setText(example.text);
        // The painted text may be cut short in a narrow card; the tooltip still gives it in full.
        setToolTip(example.text);
        setCursor(Qt::PointingHandCursor);
        // The keyboard stays with the terminal underneath: typing reaches the shell.
        setFocusPolicy(Qt::NoFocus);
        setFont(systemFont(12));
        // The layout disregards the preferred width, so a long text cannot make its column wider
        // than the other one. The height stays at the hint.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setMinimumWidth(10);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // These numbers repeat the geometry of paintEvent(): padding 12, symbol slot 18, gap 8,
        // text, padding 12. A font 15 high gives 9 + 18 + 9 = 36, since the symbol slot sets the
        // least height. Change both places together.
        return {12 + 18 + 8 + fm.horizontalAdvance(text()) + 12, 9 + std::max(fm.height(), 18) + 9};
    }
    QSize minimumSizeHint() const override { return {10, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintGlassCard(p, QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 10);

        const QRect inner = rect().adjusted(12, 9, -12, -9);
        const int glyph = kCardGlyph;
        const QPixmap icon = symbolPixmap(m_icon, glyph, OrvTheme::accent(), devicePixelRatioF());
        const QRect iconFrame(inner.left(), inner.top(), 18, inner.height());
        // QRect::center() names a whole pixel and the added half moves to its middle. The slot
        // covers 12 to 29, so its centre is 20 and the symbol starts at 20 - 6 + 0.5 = 14.5.
        p.drawPixmap(QPointF(iconFrame.center().x() - glyph / 2.0 + 0.5, iconFrame.center().y() - glyph / 2.0 + 0.5),
                     icon);

        // The text begins after the slot and the gap, at 12 + 26 = 38. In a card 250 wide it has
        // 250 - 24 - 26 = 200 left and is elided beyond that.
        const QRect textRect = inner.adjusted(18 + 8, 0, 0, 0);
        p.setPen(withAlpha(OrvTheme::textPrimary(), 0.85));
        p.setFont(font());
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textRect.width()));
    }

private:
    QString m_icon;
};

// "Ir para o terminal": a borderless capsule with a symbol and a label.
class WelcomeDismissButton final : public QAbstractButton {
public:
    explicit WelcomeDismissButton(QWidget *parent) : QAbstractButton(parent)
    {
        setText(QStringLiteral("Ir para o terminal"));
        setCursor(Qt::PointingHandCursor);
        // Without focus, a click here does not take the keyboard from the terminal, as with the
        // cards.
        setFocusPolicy(Qt::NoFocus);
        setFont(systemFont(12, QFont::Medium));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        const int glyph = kDismissGlyph;
        // Width is 49 plus the text: 16 + 11 + 6 before it and 16 after it. The fixed size policy
        // makes this hint the real size, and paintEvent() uses the same offsets without eliding,
        // so the two have to agree.
        return {16 + glyph + 6 + fm.horizontalAdvance(text()) + 16, 8 + std::max(fm.height(), glyph) + 8};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The outline is 0.5 wide and centred on its path, so it reaches 0.25 to each side. The
        // inset keeps the outer half inside the widget instead of being clipped.
        const QRectF capsule = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        QPainterPath shape;
        // A corner radius of half the height turns the short ends into half circles.
        shape.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        p.fillPath(shape, withAlpha(OrvTheme::textPrimary(), 0.06));
        p.strokePath(shape, QPen(withAlpha(OrvTheme::textPrimary(), 0.1), 0.5));

        const int glyph = kDismissGlyph;
        const QPixmap icon = symbolPixmap(QStringLiteral("terminal"), glyph, OrvTheme::textSecondary(),
                                          devicePixelRatioF());
        p.drawPixmap(QPointF(16, (height() - glyph) / 2.0), icon);
        p.setPen(OrvTheme::textSecondary());
        p.setFont(font());
        p.drawText(rect().adjusted(16 + glyph + 6, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// A centred plain-text label whose colour is taken from the theme again whenever the
// application's palette changes (light and dark appearance).
class ToneLabel final : public QLabel {
public:
    // Takes a function rather than a colour, so that the theme can be asked again later; a stored
    // colour would stay at the appearance the label was created in.
    ToneLabel(const QString &text, const QFont &font, std::function<QColor()> tone, QWidget *parent)
        : QLabel(text, parent), m_tone(std::move(tone))
    {
        setTextFormat(Qt::PlainText);
        setFont(font);
        setAlignment(Qt::AlignHCenter);
        applyTone();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        // Reacts to the application-wide change only. applyTone() sets the label's own palette,
        // which raises the separate PaletteChange event, so the handler does not call itself
        // again.
        if (event->type() == QEvent::ApplicationPaletteChange)
            applyTone();
    }

private:
    void applyTone()
    {
        // Changes one role in a copy of the current palette and leaves the others as they are.
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, m_tone());
        setPalette(pal);
    }

    std::function<QColor()> m_tone;
};

} // namespace

// Each entry holds the symbol, the short text on the card and the longer prompt emitted on a
// click. The order is the reading order of the grid, two to a row, so these six fill three rows.
QList<WelcomeExample> WelcomeOverlay::examples()
{
    // The machine is a Linux computer here, not a Mac: the first example says so, since
    // its prompt reaches the model.
    return {
        {QStringLiteral("speedometer"), QStringLiteral("Meu computador está lento, me ajuda"),
         QStringLiteral("Meu computador está lento: diagnostique CPU, memória, disco e processos.")},
        {QStringLiteral("bolt.circle"), QStringLiteral("Quem está usando a porta 3000?"),
         QStringLiteral("Qual processo usa a porta 3000? Mostre detalhes.")},
        {QStringLiteral("internaldrive"), QStringLiteral("Mostrar arquivos grandes no disco"),
         QStringLiteral("Encontre os maiores arquivos e pastas no disco e explique o que ocupa espaço.")},
        {QStringLiteral("wifi"), QStringLiteral("Verificar minha conexão"),
         QStringLiteral("Teste a internet, mostre IP, DNS e ping.")},
        {QStringLiteral("trash.circle"), QStringLiteral("Limpar caches com segurança"),
         QStringLiteral("Encontre caches e temporários seguros para limpar, com tamanhos. Não apague ainda.")},
        {QStringLiteral("arrow.up.circle"), QStringLiteral("Apps que iniciam no login"),
         QStringLiteral("Liste itens de login e apps de inicialização e como desativar os que eu não preciso.")},
    };
}

WelcomeOverlay::WelcomeOverlay(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("welcomeOverlay"));
    setAutoFillBackground(false);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(0);
    // This stretch and the equal one after the column share the spare height, which keeps the
    // column in the middle.
    outer->addStretch(1);

    auto *column = new QVBoxLayout;
    column->setSpacing(24);
    outer->addLayout(column);
    outer->addStretch(1);

    // Header
    auto *header = new QVBoxLayout;
    header->setSpacing(14);
    header->addWidget(new WelcomeBadge(this), 0, Qt::AlignHCenter);
    QFont titleFont = systemFont(26, QFont::Bold);
    header->addWidget(new ToneLabel(QStringLiteral("OrvOperator"), titleFont, &OrvTheme::textPrimary, this));
    header->addWidget(new ToneLabel(QStringLiteral("Digite um comando ou pergunte em linguagem natural"),
                                    systemFont(13), &OrvTheme::textSecondary, this));
    column->addLayout(header);

    // Examples
    auto *examplesSection = new QVBoxLayout;
    examplesSection->setSpacing(10);
    QFont captionFont = systemFont(10, QFont::Bold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    // The tone is a lambda because the colour is derived: the 0.7 alpha has to be applied again to
    // whatever the theme returns after a change.
    examplesSection->addWidget(new ToneLabel(QStringLiteral("EXPERIMENTE"), captionFont,
                                             [] { return withAlpha(OrvTheme::textSecondary(), 0.7); }, this));

    auto *gridHolder = new QWidget(this);
    gridHolder->setObjectName(QStringLiteral("welcomeExamples"));
    gridHolder->setMaximumWidth(520);
    gridHolder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *grid = new QGridLayout(gridHolder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(8);
    const QList<WelcomeExample> list = examples();
    for (qsizetype i = 0; i < list.size(); ++i) {
        auto *card = new WelcomeExampleCard(list.at(i), gridHolder);
        // The list is local to the constructor, so the connection captures its own copy of the
        // prompt.
        const QString prompt = list.at(i).prompt;
        connect(card, &QAbstractButton::clicked, this, [this, prompt] { Q_EMIT promptChosen(prompt); });
        // Fills row by row: index 3 goes to row 1, column 1.
        grid->addWidget(card, int(i / 2), int(i % 2));
    }
    // Equal stretches, together with the cards' ignored width hints, give both columns the same
    // width.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Centred and at most 520 wide; narrower windows narrow the cards, never the columns.
    auto *gridRow = new QHBoxLayout;
    gridRow->addStretch(1);
    // The factor of 1000 against 1 on each side gives the grid nearly all the width until it meets
    // its maximum. In a row 1002 wide it stops at 520 and the two stretches take 241 each; in one
    // 400 wide the sides get almost nothing.
    gridRow->addWidget(gridHolder, 1000);
    gridRow->addStretch(1);
    examplesSection->addLayout(gridRow);
    column->addLayout(examplesSection);

    auto *dismiss = new WelcomeDismissButton(this);
    connect(dismiss, &QAbstractButton::clicked, this, &WelcomeOverlay::dismissChosen);
    column->addWidget(dismiss, 0, Qt::AlignHCenter);
}

void WelcomeOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Automatic background filling is off, so this glass layer is the overlay's whole background,
    // drawn before the child widgets paint themselves.
    paintGlassBackground(p, rect(), GlassMaterial::ultraThick);
}

// The overlay covers the terminal: clicks and scrolling over its empty parts must not
// fall through to the widgets beneath it.
void WelcomeOverlay::mousePressEvent(QMouseEvent *event)
{
    // QWidget's own handler ignores the press, after which Qt offers it to the parent; accepting
    // it here ends that path.
    event->accept();
}

void WelcomeOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void WelcomeOverlay::wheelEvent(QWheelEvent *event)
{
    // Scrolling over a card or a label ends here too, because those widgets leave the wheel to
    // their parent.
    event->accept();
}

} // namespace orv

#include "moc_WelcomeOverlay.cpp"
