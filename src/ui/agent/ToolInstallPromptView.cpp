/*
 * Builds the missing-tool card from the texts and buttons that ToolInstallCard derives, and passes
 * the user's choice to the handler. Clicks go through answer(), which closes the question before
 * it calls the handler. The countdown is display only: showing the card restarts it, hiding it
 * stops the timer, and reaching zero sends no answer.
 */
#include "ui/agent/ToolInstallPromptView.h"

#include "ui/agent/AgentViewKit.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv {

using namespace AgentViewKit;
using namespace Qt::Literals::StringLiterals;

namespace {

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// A symbol beside a text that wraps; `maxLines` 0 lets it take what it needs.
QWidget *symbolLine(const QString &symbol, const QString &text, const QColor &color, bool monospaced, bool bold,
                    int maxLines, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    h->addWidget(symbolLabel(symbol, color, 11, row), 0, Qt::AlignTop);
    auto *label = plainLabel(text, row);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFontSize(label, 11, bold ? QFont::Bold : QFont::Normal, monospaced);
    OrvTheme::setTextColor(label, color);
    // Caps the height rather than the text: with a line spacing of 14 and maxLines 2 the label
    // gets at most 14 * 2 + 2 = 30 pixels. Wrapped lines beyond that are clipped, but they still
    // belong to the label's text.
    if (maxLines > 0)
        label->setMaximumHeight(label->fontMetrics().lineSpacing() * maxLines + 2);
    h->addWidget(label, 1);
    return row;
}

// Background for a prominent button. The skip answer has no tint of its own and falls through to
// an invalid colour; the constructor asks for a tint only when the card marks the button as
// prominent.
QColor buttonTint(ToolInstallResponse answer)
{
    switch (answer) {
    case ToolInstallResponse::useAlternative: return namedColor(u"blue"_s);
    case ToolInstallResponse::installTool: return OrvTheme::orange();
    case ToolInstallResponse::skip: break;
    }
    return {};
}

} // namespace

// The card is worked out once from missingTool, and everything below reads m_card, so the widgets
// never change their wording afterwards. Only the countdown line is kept as a member, because it
// is the only label rewritten later.
ToolInstallPromptView::ToolInstallPromptView(const MissingToolInfo &missingTool, AnswerHandler onAnswer,
                                             QWidget *parent)
    : QWidget(parent), m_card(ToolInstallCard::of(missingTool)), m_onAnswer(std::move(onAnswer))
{
    setObjectName(u"toolInstallPrompt"_s);
    setMinimumWidth(420);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(symbolLabel(u"exclamationmark.triangle.fill"_s, OrvTheme::orange(), 20, this), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = plainLabel(m_card.title, this);
    title->setObjectName(u"toolInstallTitle"_s);
    setFontSize(title, 13, QFont::DemiBold);
    titles->addWidget(title);
    auto *subtitle = plainLabel(m_card.subtitle, this);
    subtitle->setObjectName(u"toolInstallSubtitle"_s);
    setFontSize(subtitle, 11);
    OrvTheme::setTextColor(subtitle, OrvTheme::textSecondary());
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    column->addLayout(header);
    column->addWidget(divider(this));

    column->addWidget(symbolLine(u"xmark.circle"_s, u"Comando que falhou:"_s, OrvTheme::red(), false, true, 0, this));
    // The parts of the failed command are parented to the tinted card, not to this widget, so that
    // they are laid out and drawn inside it.
    auto *failed = filledCard(withAlpha(OrvTheme::red(), 0.06), 6, this);
    auto *failedLayout = new QVBoxLayout(failed);
    failedLayout->setContentsMargins(8, 6, 8, 6);
    auto *command = plainLabel(m_card.failedCommand, failed);
    command->setObjectName(u"toolInstallCommand"_s);
    command->setWordWrap(true);
    command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFontSize(command, 11, QFont::Normal, true);
    failedLayout->addWidget(command);
    column->addWidget(failed);

    // The three optional lines appear only when the card has a value for them. The description may
    // wrap freely, while the two command lines are limited to two lines each so that a long
    // command cannot stretch the prompt.
    if (m_card.description)
        column->addWidget(symbolLine(u"info.circle"_s, *m_card.description, OrvTheme::textSecondary(), false, false, 0, this));
    if (m_card.alternativeLine)
        column->addWidget(symbolLine(u"arrow.right.circle"_s, *m_card.alternativeLine, namedColor(u"blue"_s), true, false, 2, this));
    if (m_card.installLine)
        column->addWidget(symbolLine(u"arrow.down.circle"_s, *m_card.installLine, OrvTheme::orange(), true, false, 2, this));
    column->addWidget(divider(this));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    for (const ToolInstallCard::Button &b : m_card.buttons) {
        auto *button = new QPushButton(symbolIcon(b.symbol, b.prominent ? QColor(Qt::white) : OrvTheme::textPrimary()),
                                       b.title, this);
        // The object name contains the visible title, so changing a title also changes the name by
        // which the button can be found.
        button->setObjectName(u"toolInstall_"_s + b.title);
        // In a dialog an auto-default button reacts to Enter; switching that off keeps a stray
        // Enter from choosing an answer.
        button->setAutoDefault(false);
        QFont f = button->font();
        f.setBold(true);
        button->setFont(f);
        if (b.tooltip)
            button->setToolTip(*b.tooltip);
        if (b.prominent) {
            const QColor tint = buttonTint(b.answer);
            button->setStyleSheet(
                u"QPushButton { background: %1; color: white; border: none; border-radius: 6px; padding: 4px 12px; }"_s
                    .arg(tint.name()));
        }
        // The answer is captured by value because b refers to the loop's element. The capture
        // hides the method of the same name, which is why the call is written this->answer.
        connect(button, &QPushButton::clicked, this, [this, answer = b.answer] { this->answer(answer); });
        buttons->addWidget(button);
    }
    buttons->addStretch();
    column->addLayout(buttons);

    auto *countdown = new QHBoxLayout;
    countdown->setSpacing(4);
    countdown->addWidget(symbolLabel(u"clock"_s, OrvTheme::textSecondary(), 10, this));
    m_countdownLine = plainLabel(m_countdown.text(), this);
    m_countdownLine->setObjectName(u"toolInstallCountdown"_s);
    setFontSize(m_countdownLine, 10);
    OrvTheme::setTextColor(m_countdownLine, OrvTheme::textSecondary());
    countdown->addWidget(m_countdownLine, 1);
    column->addLayout(countdown);

    m_tick.setInterval(1000);
    // The timeout that finds zero stops the timer without changing the text. From 1 second left,
    // one timeout ticks down to 0 and the next one ends the ticking.
    connect(&m_tick, &QTimer::timeout, this, [this] {
        if (m_countdown.secondsRemaining() == 0) {
            m_tick.stop();
            return;
        }
        m_countdown.tick();
        m_countdownLine->setText(m_countdown.text());
    });
}

// Accepts one answer per view. After the first call, or after markAnswered(), it returns without
// reaching the handler.
void ToolInstallPromptView::answer(ToolInstallResponse response)
{
    if (m_answered)
        return;
    // Set before the handler runs, so that a handler which leads back into answer() finds the
    // question closed and is not called twice. An empty handler still uses up the answer.
    m_answered = true;
    if (m_onAnswer)
        m_onAnswer(response);
}

void ToolInstallPromptView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each appearance counts from the full wait again; the run keeps its own deadline.
    m_countdown.restart();
    // Written at once, since the first timeout comes a full second later and the label would show
    // the old count until then.
    m_countdownLine->setText(m_countdown.text());
    m_tick.start();
}

void ToolInstallPromptView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden card does not count; showEvent starts again from the full wait instead of resuming.
    m_tick.stop();
}

void ToolInstallPromptView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset centres the 1-pixel outline on pixel centres. In a widget 420 wide it
    // runs from 0.5 to 419.5, so the stroke fills the first and last columns instead of being cut
    // off at the edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, OrvTheme::surface());
    p.setPen(QPen(withAlpha(OrvTheme::orange(), 0.3), 1));
    p.drawPath(path);
}

} // namespace orv

#include "moc_ToolInstallPromptView.cpp"
