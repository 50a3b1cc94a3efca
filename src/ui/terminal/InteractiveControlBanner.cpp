/*
 * Turns an InteractiveControlState into two stacked rows, one for a waiting prompt and one for a
 * driven program. The logic class reads the state anew on each call and keeps no copy of it.
 * Button and shortcut handlers call the state's operations through the logic and leave the widgets
 * alone; the display follows when the state's signal triggers refresh(). The constructor builds
 * both rows once, and refresh() then fills, shows or hides them. The rows are decided separately,
 * so nothing here stops both from showing together.
 */
#include "ui/terminal/InteractiveControlBanner.h"

#include "ui/base/KeyMapping.h"
#include "ui/base/SymbolIcons.h"
#include "terminal/TerminalSession.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace orv {

namespace {

// Reaches the label directly in the constructor as well as through Waiting::title. refresh() does
// not copy that field, so a title that varied by prompt would need a setText there.
const QString kWaitingTitle = QStringLiteral("O comando está esperando uma resposta");
const QString kRunHere = QStringLiteral("Rodar aqui");
const QString kRunHereHelp = QStringLiteral("Executa o mesmo comando neste terminal, onde você pode responder");
const QString kDismiss = QStringLiteral("Dispensar");
const QString kTakeOver = QStringLiteral("Assumir o teclado");
// Written with the Mac key sign; operating() passes it through KeyMapping::nativeShortcutText
// before it becomes a tooltip.
const QString kTakeOverHelp = QStringLiteral("⌘. interrompe o agente e devolve o teclado a você");
const QString kGiveBack = QStringLiteral("Devolver ao agente");

// One row of the banner: a flat background with a divider along its bottom edge.
class BannerSection final : public QWidget {
public:
    explicit BannerSection(QWidget *parent) : QWidget(parent) {}
    void setBackground(const QColor &color)
    {
        m_background = color;
        update();
    }

protected:
    // The order matters: the divider goes over the background, on the last pixel row (y = 39 for a
    // height of 40). A translucent background blends with what the parent painted beneath.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_background);
        painter.fillRect(QRect(0, height() - 1, width(), 1), OrvTheme::border());
    }

private:
    // An invalid colour until setBackground() runs, so refresh() sets it before making the section
    // visible.
    QColor m_background;
};

QLabel *plainLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Titles include the program's name; with Qt's default automatic format, a name that looks
    // like markup would be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QFont bannerMonospaced(const QFont &base, qreal points)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Only the family comes from the system's fixed font; the size is the one scaledFont() gives
    // the neighbouring labels, so both kinds of text scale together.
    font.setPointSizeF(scaledFont(base, points).pointSizeF());
    return font;
}

QHBoxLayout *sectionRow(QWidget *section)
{
    auto *row = new QHBoxLayout(section);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(8);
    return row;
}

} // namespace

std::optional<InteractiveControlBannerLogic::Waiting> InteractiveControlBannerLogic::waiting() const
{
    const std::optional<PendingInputPrompt> prompt = m_state.pendingInput();
    if (!prompt)
        return std::nullopt;
    return Waiting{kWaitingTitle, prompt->question, prompt->command};
}

std::optional<InteractiveControlBannerLogic::Operating> InteractiveControlBannerLogic::operating() const
{
    const std::optional<QString> program = m_state.drivingProcess();
    if (!program)
        return std::nullopt;
    Operating o;
    o.userHoldsKeyboard = m_state.userTookOver();
    // Returning early leaves lastAction and the tooltip empty and buttonHasShortcut false. The
    // shortcut handler relies on that flag to do nothing while the user holds the keyboard.
    if (o.userHoldsKeyboard) {
        o.symbol = QStringLiteral("person.fill");
        o.title = QStringLiteral("Você está no controle de ") + *program;
        o.buttonText = kGiveBack;
        return o;
    }
    o.symbol = QStringLiteral("sparkles");
    o.title = QStringLiteral("O agente está operando ") + *program;
    // The count appears only beside a description: "abriu o menu" with a count of 3 gives "Última
    // ação: abriu o menu · 3 no total".
    if (const std::optional<QString> action = m_state.lastActionDescription()) {
        o.lastAction = QStringLiteral("Última ação: ") + *action + QStringLiteral(" · ") +
                       QString::number(m_state.actionCount()) + QStringLiteral(" no total");
    }
    o.buttonText = kTakeOver;
    o.buttonToolTip = KeyMapping::nativeShortcutText(kTakeOverHelp);
    o.buttonHasShortcut = true;
    return o;
}

std::optional<QString> InteractiveControlBannerLogic::runHere()
{
    const std::optional<PendingInputPrompt> prompt = m_state.pendingInput();
    if (!prompt)
        return std::nullopt;
    // The local optional holds its own prompt, so the command can still be returned after the
    // state has dropped it.
    m_state.clearPendingInput();
    return prompt->command;
}

void InteractiveControlBannerLogic::dismiss()
{
    m_state.clearPendingInput();
}

void InteractiveControlBannerLogic::toggleKeyboard()
{
    // The direction is chosen from the state at the moment of the call, not from the label the
    // button last showed.
    if (m_state.userTookOver())
        m_state.returnControlToAgent();
    else
        m_state.takeOver();
}

InteractiveControlBanner::InteractiveControlBanner(InteractiveControlState *state, QWidget *parent)
    : QWidget(parent)
{
    // The logic keeps a reference to the state, not a copy. With a null state it stays empty,
    // which is why each handler tests m_logic first.
    if (state)
        m_logic.emplace(*state);
    const QFont base = font();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Waiting section.
    auto *waiting = new BannerSection(this);
    // The member is a plain QWidget pointer because BannerSection is local to this file. refresh()
    // casts both section members back with static_cast, so they must be created as BannerSection.
    m_waitingSection = waiting;
    m_waitingSection->setObjectName(QStringLiteral("waitingSection"));
    auto *waitingRow = sectionRow(m_waitingSection);
    m_waitingIcon = plainLabel(m_waitingSection);
    waitingRow->addWidget(m_waitingIcon);
    auto *waitingTexts = new QVBoxLayout;
    waitingTexts->setSpacing(0);
    m_waitingTitle = plainLabel(m_waitingSection);
    m_waitingTitle->setText(kWaitingTitle);
    m_waitingTitle->setFont(scaledFont(base, 11, QFont::Medium));
    // Eliding in the middle keeps both the start and the end of a long question readable; the last
    // action below loses its end instead.
    m_question = new ElidedLabel(QString(), Qt::ElideMiddle, 1, m_waitingSection);
    m_question->setObjectName(QStringLiteral("question"));
    m_question->setFont(bannerMonospaced(base, 10));
    waitingTexts->addWidget(m_waitingTitle);
    waitingTexts->addWidget(m_question);
    // The stretch of 1 gives the texts all the spare width, which keeps the buttons at the right
    // edge.
    waitingRow->addLayout(waitingTexts, 1);
    auto *runButton = new QPushButton(kRunHere, m_waitingSection);
    runButton->setToolTip(kRunHereHelp);
    // In a QDialog push buttons are auto-default, and Enter could then press one of these.
    runButton->setAutoDefault(false);
    auto *dismissButton = new QPushButton(kDismiss, m_waitingSection);
    dismissButton->setAutoDefault(false);
    for (QPushButton *button : {runButton, dismissButton}) {
        button->setFont(scaledFont(base, 11));
        waitingRow->addWidget(button);
    }
    column->addWidget(m_waitingSection);

    // Operating section.
    m_operatingSection = new BannerSection(this);
    m_operatingSection->setObjectName(QStringLiteral("operatingSection"));
    auto *operatingRow = sectionRow(m_operatingSection);
    m_operatingIcon = plainLabel(m_operatingSection);
    operatingRow->addWidget(m_operatingIcon);
    auto *operatingTexts = new QVBoxLayout;
    operatingTexts->setSpacing(0);
    m_operatingTitle = plainLabel(m_operatingSection);
    m_operatingTitle->setFont(scaledFont(base, 11, QFont::Medium));
    m_lastAction = new ElidedLabel(QString(), Qt::ElideRight, 1, m_operatingSection);
    m_lastAction->setObjectName(QStringLiteral("lastAction"));
    m_lastAction->setFont(scaledFont(base, 10));
    operatingTexts->addWidget(m_operatingTitle);
    operatingTexts->addWidget(m_lastAction);
    operatingRow->addLayout(operatingTexts, 1);
    m_keyboardButton = new QPushButton(m_operatingSection);
    m_keyboardButton->setAutoDefault(false);
    m_keyboardButton->setFont(scaledFont(base, 11));
    operatingRow->addWidget(m_keyboardButton);
    column->addWidget(m_operatingSection);

    // ⌘. reaches the button from anywhere in the window while the agent holds the
    // keyboard; a hidden button's shortcut is inactive.
    for (const QKeySequence &sequence : KeyMapping::sequencesFor(ChordModifier::command, Qt::Key_Period)) {
        auto *shortcut = new QShortcut(sequence, m_keyboardButton);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (!m_logic)
                return;
            // Visibility alone is not enough of a test: the same button stays visible after a
            // take-over, to give the keyboard back. Without the flag, a second press of the
            // shortcut would return control to the agent.
            if (const auto operating = m_logic->operating(); operating && operating->buttonHasShortcut)
                m_logic->toggleKeyboard();
        });
    }

    connect(runButton, &QPushButton::clicked, this, &InteractiveControlBanner::runHere);
    connect(dismissButton, &QPushButton::clicked, this, [this] {
        if (m_logic)
            m_logic->dismiss();
    });
    connect(m_keyboardButton, &QPushButton::clicked, this, [this] {
        if (m_logic)
            m_logic->toggleKeyboard();
    });
    if (state) {
        connect(state, &InteractiveControlState::changed, this, &InteractiveControlBanner::refresh);
        // QObject emits destroyed from its own destructor, when the derived state is already gone.
        // The logic must be reset before refresh(), or refresh() would read through a dangling
        // reference.
        connect(state, &QObject::destroyed, this, [this] {
            m_logic.reset();
            refresh();
        });
    }
    // The signal reports only later changes, so what the state already holds is picked up here;
    // with nothing to show, this hides both rows.
    refresh();
}

InteractiveControlBanner::~InteractiveControlBanner() = default;

InteractiveControlBanner *InteractiveControlBanner::forSession(TerminalSession *session, QWidget *parent)
{
    auto *banner = new InteractiveControlBanner(session ? session->interactiveControl() : nullptr, parent);
    if (session) {
        // The session is the receiver, so Qt drops the connection if either side is destroyed.
        connect(banner, &InteractiveControlBanner::runInTerminalRequested, session, &TerminalSession::sendCommand);
    }
    return banner;
}

void InteractiveControlBanner::runHere()
{
    if (!m_logic)
        return;
    // Empty when the prompt went away before the click was handled; nothing is emitted then.
    if (const std::optional<QString> command = m_logic->runHere())
        Q_EMIT runInTerminalRequested(*command);
}

void InteractiveControlBanner::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Icon pixmaps and row backgrounds have their colours fixed when refresh() makes them, so a
    // new palette needs them made again.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        refresh();
}

void InteractiveControlBanner::refresh()
{
    // Each answer is taken once, so a row's contents and its visibility come from the same
    // reading.
    const auto waiting = m_logic ? m_logic->waiting() : std::nullopt;
    const auto operating = m_logic ? m_logic->operating() : std::nullopt;
    const QColor secondary = OrvTheme::textSecondary();
    const QColor orange = OrvTheme::orange();
    const qreal dpr = devicePixelRatioF();

    if (waiting) {
        static_cast<BannerSection *>(m_waitingSection)->setBackground(withAlpha(orange, 0.12));
        m_waitingIcon->setPixmap(symbolPixmap(QStringLiteral("questionmark.bubble"), 14, orange, dpr));
        m_question->setFullText(waiting->question);
        OrvTheme::setTextColor(m_question, secondary);
    }
    // Set after the contents, so a row never appears with old text. A hidden row simply keeps its
    // last contents.
    m_waitingSection->setVisible(waiting.has_value());

    if (operating) {
        // The tint tells who has the keyboard: plain surface for the user, orange at 0.12 alpha
        // for the agent.
        static_cast<BannerSection *>(m_operatingSection)
            ->setBackground(operating->userHoldsKeyboard ? OrvTheme::surface() : withAlpha(orange, 0.12));
        m_operatingIcon->setPixmap(symbolPixmap(operating->symbol, 14,
                                                operating->userHoldsKeyboard ? secondary : orange, dpr));
        m_operatingTitle->setText(operating->title);
        m_lastAction->setFullText(operating->lastAction.value_or(QString()));
        m_lastAction->setVisible(operating->lastAction.has_value());
        OrvTheme::setTextColor(m_lastAction, secondary);
        m_keyboardButton->setText(operating->buttonText);
        m_keyboardButton->setToolTip(operating->buttonToolTip);
    }
    m_operatingSection->setVisible(operating.has_value());

    // Nothing to show takes no room at all. A banner without a parent would become a
    // window of its own when shown, so its owner decides.
    if (parentWidget())
        setVisible(waiting || operating);
}

} // namespace orv

#include "moc_InteractiveControlBanner.cpp"
