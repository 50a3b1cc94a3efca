#include "ui/terminal/TerminalBlocksPanel.h"

#include "safety/CommandGuard.h"
#include "ui/base/SymbolIcons.h"
#include "terminal/TerminalBlockRecorder.h"
#include "terminal/TerminalSession.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

using Action = TerminalBlockRowLogic::Action;
using Tone = TerminalBlockRowLogic::Tone;

constexpr int kOutputMaxHeight = 220;

QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QFont panelMonospaced(const QFont &base, qreal points)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(scaledFont(base, points).pointSizeF());
    return font;
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *symbolLabel(const QString &symbol, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(symbolPixmap(symbol, size, color, parent->devicePixelRatioF()));
    return label;
}

QColor toneColor(Tone tone)
{
    switch (tone) {
    case Tone::red:
        return OrvTheme::red();
    case Tone::orange:
        return OrvTheme::orange();
    case Tone::secondary:
        break;
    }
    return OrvTheme::textSecondary();
}

void copyToClipboard(const QString &text)
{
    // An empty text leaves whatever the clipboard holds.
    if (text.isEmpty())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

// Children are released later: a rebuild may run while one of them is delivering an event.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

// -------------------------------------------------------------------------------------
// TerminalBlockRowLogic

TerminalBlockRowLogic::TerminalBlockRowLogic(TerminalBlock block, QString homeDirectory)
    : m_block(std::move(block)), m_homeDirectory(std::move(homeDirectory))
{
}

TerminalBlockRowLogic::StatusMark TerminalBlockRowLogic::statusMark() const
{
    if (m_block.isRunning())
        return StatusMark::running;
    if (!m_block.exitCode)
        return StatusMark::unknown;
    return *m_block.exitCode == 0 ? StatusMark::succeeded : StatusMark::failed;
}

QString TerminalBlockRowLogic::commandText() const
{
    return m_block.command.isEmpty() ? QStringLiteral("(sem comando)") : m_block.command;
}

bool TerminalBlockRowLogic::showsAgentMark() const
{
    return m_block.agentRunId.has_value();
}

QList<TerminalBlockRowLogic::MetaItem> TerminalBlockRowLogic::metaItems() const
{
    QList<MetaItem> items;
    if (m_block.isRunning()) {
        items.append({QStringLiteral("rodando"), Tone::secondary, {}, false});
    } else {
        if (m_block.exitCode && *m_block.exitCode != 0)
            items.append({QStringLiteral("exit %1").arg(*m_block.exitCode), Tone::red, {}, false});
        if (m_block.finishedAt) {
            const double seconds = m_block.startedAt.msecsTo(*m_block.finishedAt) / 1000.0;
            if (seconds >= 0.1)
                items.append({formatted(seconds), Tone::secondary, {}, false});
        }
        if (const qsizetype lines = m_block.outputLineCount(); lines >= 1)
            items.append({QStringLiteral("%1 linhas").arg(lines), Tone::secondary, {}, false});
        if (m_block.outputTruncated)
            items.append({QStringLiteral("saída cortada"), Tone::orange, {}, false});
        if (!m_block.redactedSecrets.isEmpty()) {
            items.append({QStringLiteral("segredo oculto"), Tone::orange,
                          QStringLiteral("Ocultado: ") + m_block.redactedSecrets.join(QStringLiteral(", ")), false});
        }
    }
    if (m_block.workingDirectory)
        items.append({workingFolderText(*m_block.workingDirectory, m_homeDirectory), Tone::secondary, {}, true});
    return items;
}

QList<TerminalBlockRowLogic::Button> TerminalBlockRowLogic::buttons(bool hovering, bool expanded) const
{
    if (!hovering && !expanded)
        return {};
    QList<Button> out{{QStringLiteral("doc.on.doc"), QStringLiteral("Copiar comando"), Action::copyCommand}};
    if (!m_block.output.isEmpty())
        out.append({QStringLiteral("text.alignleft"), QStringLiteral("Copiar saída"), Action::copyOutput});
    // A running block's shell is busy with it: typing the command again would go to the
    // running program's input, so re-run waits until the block has finished.
    if (m_block.canRerun())
        out.append({QStringLiteral("arrow.clockwise"), QStringLiteral("Executar de novo"), Action::rerun});
    return out;
}

QList<TerminalBlockRowLogic::MenuEntry> TerminalBlockRowLogic::menuEntries() const
{
    return {
        {QStringLiteral("Copiar comando"), Action::copyCommand, true},
        {QStringLiteral("Copiar saída"), Action::copyOutput, !m_block.output.isEmpty()},
        {QStringLiteral("Copiar comando e saída"), Action::copyBoth, true},
        {QString(), Action::copyCommand, true},
        {QStringLiteral("Executar de novo"), Action::rerun, m_block.canRerun()},
    };
}

QString TerminalBlockRowLogic::copyText(Action action) const
{
    switch (action) {
    case Action::copyCommand:
        return m_block.command;
    case Action::copyOutput:
        return m_block.output;
    case Action::copyBoth:
        return m_block.output.isEmpty() ? m_block.command : m_block.command + u'\n' + m_block.output;
    case Action::rerun:
        break;
    }
    return {};
}

QString TerminalBlockRowLogic::formatted(double seconds)
{
    const qint64 total = std::max<qint64>(0, qint64(std::llround(seconds)));
    const qint64 hours = total / 3600;
    const qint64 minutes = total % 3600 / 60;
    const qint64 secs = total % 60;
    QStringList parts;
    if (hours > 0)
        parts << QStringLiteral("%1h").arg(hours);
    if (minutes > 0)
        parts << QStringLiteral("%1min").arg(minutes);
    if (secs > 0 || parts.isEmpty())
        parts << QStringLiteral("%1s").arg(secs);
    return parts.join(u' ');
}

// -------------------------------------------------------------------------------------
// TerminalBlocksPanelLogic

QString TerminalBlocksPanelLogic::countText(qsizetype blockCount)
{
    return blockCount > 0 ? QString::number(blockCount) : QString();
}

QString TerminalBlocksPanelLogic::emptyTitle(bool shellIntegrationActive)
{
    return shellIntegrationActive ? QStringLiteral("Nenhum comando ainda") : QStringLiteral("Aguardando o primeiro comando");
}

QString TerminalBlocksPanelLogic::emptyHint(bool shellIntegrationActive)
{
    return shellIntegrationActive
               ? QStringLiteral("Rode um comando no terminal e ele aparece aqui.")
               : QStringLiteral("Blocks funcionam em zsh, bash e fish. Em outro shell o terminal roda normalmente, "
                                "só sem esta lista.");
}

QList<TerminalBlock> TerminalBlocksPanelLogic::newestFirst(const QList<TerminalBlock> &blocks)
{
    return QList<TerminalBlock>(blocks.crbegin(), blocks.crend());
}

void TerminalBlocksPanelLogic::toggle(const QUuid &id)
{
    if (!m_expanded.remove(id))
        m_expanded.insert(id);
}

// -------------------------------------------------------------------------------------
// TerminalBlockRow

TerminalBlockRow::TerminalBlockRow(const TerminalBlock &block, bool expanded, QWidget *parent)
    : QFrame(parent), m_logic(block, QDir::homePath()), m_expanded(expanded)
{
    setAttribute(Qt::WA_Hover);
    const QFont base = font();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 9); // one more below for the divider
    column->setSpacing(4);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->setAlignment(Qt::AlignTop);
    m_statusHolder = new QWidget(this);
    m_statusHolder->setFixedWidth(14);
    auto *statusLayout = new QVBoxLayout(m_statusHolder);
    statusLayout->setContentsMargins(0, 1, 0, 0);
    statusLayout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    top->addWidget(m_statusHolder, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *commandRow = new QHBoxLayout;
    commandRow->setSpacing(5);
    m_agentMark = new QLabel(this);
    m_agentMark->setToolTip(QStringLiteral("Executado pelo agente"));
    commandRow->addWidget(m_agentMark, 0, Qt::AlignTop);
    m_command = new ElidedLabel(QString(), Qt::ElideMiddle, 2, this);
    m_command->setObjectName(QStringLiteral("command"));
    m_command->setFont(panelMonospaced(base, 12));
    m_command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_command->installEventFilter(this);
    commandRow->addWidget(m_command, 1);
    texts->addLayout(commandRow);
    m_meta = new QWidget(this);
    m_meta->setObjectName(QStringLiteral("meta"));
    auto *metaLayout = new QHBoxLayout(m_meta);
    metaLayout->setContentsMargins(0, 0, 0, 0);
    metaLayout->setSpacing(6);
    texts->addWidget(m_meta);
    top->addLayout(texts, 1);

    m_buttons = new QWidget(this);
    auto *buttonLayout = new QHBoxLayout(m_buttons);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->setSpacing(2);
    top->addWidget(m_buttons, 0, Qt::AlignTop);
    column->addLayout(top);

    m_output = new QPlainTextEdit(this);
    m_output->setObjectName(QStringLiteral("output"));
    m_output->setReadOnly(true);
    m_output->setFont(panelMonospaced(base, 11));
    m_output->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_output->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_output->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_output);

    rebuild();
}

TerminalBlockRow::~TerminalBlockRow() = default;

void TerminalBlockRow::setBlock(const TerminalBlock &block, bool expanded)
{
    if (block == m_logic.block() && expanded == m_expanded)
        return;
    m_logic = TerminalBlockRowLogic(block, QDir::homePath());
    m_expanded = expanded;
    rebuild();
}

void TerminalBlockRow::rebuild()
{
    const QColor secondary = OrvTheme::textSecondary();
    const qreal dpr = devicePixelRatioF();
    const QFont base = font();

    // Status mark.
    clearLayout(m_statusHolder->layout());
    switch (m_logic.statusMark()) {
    case TerminalBlockRowLogic::StatusMark::running:
        m_status = new MiniSpinner(m_statusHolder);
        break;
    case TerminalBlockRowLogic::StatusMark::unknown:
        m_status = symbolLabel(QStringLiteral("questionmark.circle"), 12, secondary, m_statusHolder);
        break;
    case TerminalBlockRowLogic::StatusMark::succeeded:
        m_status = symbolLabel(QStringLiteral("checkmark.circle.fill"), 12, OrvTheme::green(), m_statusHolder);
        break;
    case TerminalBlockRowLogic::StatusMark::failed:
        m_status = symbolLabel(QStringLiteral("xmark.circle.fill"), 12, OrvTheme::red(), m_statusHolder);
        break;
    }
    m_status->setObjectName(QStringLiteral("status"));
    m_statusHolder->layout()->addWidget(m_status);

    // Command line.
    m_agentMark->setVisible(m_logic.showsAgentMark());
    if (m_logic.showsAgentMark())
        m_agentMark->setPixmap(symbolPixmap(QStringLiteral("sparkles"), 9, OrvTheme::accent(), dpr));
    m_command->setMaximumLines(m_logic.commandMaximumLines(m_expanded));
    m_command->setFullText(m_logic.commandText());

    // Facts line.
    auto *metaLayout = static_cast<QHBoxLayout *>(m_meta->layout());
    clearLayout(metaLayout);
    for (const TerminalBlockRowLogic::MetaItem &item : m_logic.metaItems()) {
        QLabel *label = item.isFolder ? new ElidedLabel(item.text, Qt::ElideLeft, 1, m_meta)
                                      : plainLabel(item.text, m_meta);
        label->setFont(scaledFont(base, 10));
        label->setToolTip(item.toolTip);
        OrvTheme::setTextColor(label, toneColor(item.tone));
        metaLayout->addWidget(label, item.isFolder ? 1 : 0);
    }
    if (m_logic.block().workingDirectory == std::nullopt)
        metaLayout->addStretch(1);

    rebuildButtons();

    // Output box.
    const bool showsOutput = m_logic.showsOutput(m_expanded);
    if (showsOutput) {
        if (m_output->toPlainText() != m_logic.block().output)
            m_output->setPlainText(m_logic.block().output);
        m_output->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; "
                                               "border-radius: 4px; padding: 0 6px; }")
                                    .arg(rgba(OrvTheme::bg()), rgba(OrvTheme::border())));
        OrvTheme::setTextColor(m_output, OrvTheme::textPrimary());
        const QFontMetrics metrics(m_output->font());
        const qsizetype lines = std::max<qsizetype>(1, m_logic.block().outputLineCount());
        const qsizetype natural = lines * metrics.lineSpacing() + 2 * m_output->frameWidth() + 10;
        m_output->setFixedHeight(int(std::min<qsizetype>(kOutputMaxHeight, natural)));
    }
    m_output->setVisible(showsOutput);
    update();
}

void TerminalBlockRow::rebuildButtons()
{
    const QColor secondary = OrvTheme::textSecondary();
    clearLayout(m_buttons->layout());
    for (const TerminalBlockRowLogic::Button &b : m_logic.buttons(m_hovering, m_expanded)) {
        auto *button = new QToolButton(m_buttons);
        button->setAutoRaise(true);
        button->setFixedSize(20, 20);
        button->setIconSize(QSize(11, 11));
        button->setIcon(symbolIcon(b.symbol, secondary));
        button->setToolTip(b.toolTip);
        const Action action = b.action;
        connect(button, &QToolButton::clicked, this, [this, action] { perform(action); });
        m_buttons->layout()->addWidget(button);
    }
    m_buttons->setVisible(!m_buttons->layout()->isEmpty());
}

void TerminalBlockRow::perform(Action action)
{
    if (action == Action::rerun) {
        if (m_logic.block().canRerun())
            Q_EMIT rerunRequested(m_logic.block());
        return;
    }
    copyToClipboard(m_logic.copyText(action));
}

void TerminalBlockRow::enterEvent(QEnterEvent *event)
{
    QFrame::enterEvent(event);
    // Only the buttons and the background follow the pointer.
    if (!m_hovering) {
        m_hovering = true;
        rebuildButtons();
        update();
    }
}

void TerminalBlockRow::leaveEvent(QEvent *event)
{
    QFrame::leaveEvent(event);
    if (m_hovering) {
        m_hovering = false;
        rebuildButtons();
        update();
    }
}

void TerminalBlockRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        event->accept(); // so the release comes back here
    else
        QFrame::mousePressEvent(event);
}

void TerminalBlockRow::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        rebuild();
}

void TerminalBlockRow::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT toggleRequested(m_logic.block().id);
}

bool TerminalBlockRow::eventFilter(QObject *watched, QEvent *event)
{
    // The command text is selectable, which takes its clicks; a click that selected
    // nothing still opens or closes the row.
    if (watched == m_command && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && !m_command->hasSelectedText())
            QTimer::singleShot(0, this, [this] { Q_EMIT toggleRequested(m_logic.block().id); });
    }
    return QFrame::eventFilter(watched, event);
}

void TerminalBlockRow::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    for (const TerminalBlockRowLogic::MenuEntry &entry : m_logic.menuEntries()) {
        if (entry.title.isEmpty()) {
            menu.addSeparator();
            continue;
        }
        QAction *action = menu.addAction(entry.title);
        action->setEnabled(entry.enabled);
        const Action kind = entry.action;
        connect(action, &QAction::triggered, this, [this, kind] { perform(kind); });
    }
    menu.exec(event->globalPos());
}

void TerminalBlockRow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (m_hovering)
        painter.fillRect(rect(), OrvTheme::surfaceHover());
    painter.fillRect(QRect(0, height() - 1, width(), 1), OrvTheme::border());
    QFrame::paintEvent(event);
}

// -------------------------------------------------------------------------------------
// TerminalBlocksPanel

TerminalBlocksPanel::TerminalBlocksPanel(TerminalBlockRecorder *recorder, QWidget *parent)
    : QWidget(parent), m_recorder(recorder)
{
    setFixedWidth(kWidth);
    setAutoFillBackground(false);
    const QFont base = font();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(36);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 0, 10, 0);
    headerRow->setSpacing(6);
    m_headerIcon = new QLabel(header);
    headerRow->addWidget(m_headerIcon);
    auto *title = plainLabel(QStringLiteral("Blocks"), header);
    title->setFont(scaledFont(base, 12, QFont::DemiBold));
    headerRow->addWidget(title);
    m_count = plainLabel(QString(), header);
    m_count->setObjectName(QStringLiteral("blockCount"));
    m_count->setFont(panelMonospaced(base, 10));
    m_count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    headerRow->addWidget(m_count, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    m_close = new QToolButton(header);
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Fechar painel de Blocks"));
    m_close->setIconSize(QSize(10, 10));
    headerRow->addWidget(m_close);
    column->addWidget(header);

    m_divider = new QFrame(this);
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    column->addWidget(m_divider);

    m_content = new QStackedWidget(this);
    auto *empty = new QWidget(m_content);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(20, 0, 20, 0);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch(1);
    m_emptyIcon = new QLabel(empty);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyIcon);
    m_emptyTitle = plainLabel(QString(), empty);
    m_emptyTitle->setObjectName(QStringLiteral("emptyTitle"));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setFont(scaledFont(base, 12));
    emptyColumn->addWidget(m_emptyTitle);
    m_emptyHint = plainLabel(QString(), empty);
    m_emptyHint->setObjectName(QStringLiteral("emptyHint"));
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setWordWrap(true);
    m_emptyHint->setFont(scaledFont(base, 11));
    emptyColumn->addWidget(m_emptyHint);
    emptyColumn->addStretch(1);
    m_content->addWidget(empty);

    m_scroll = new QScrollArea(m_content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(m_scroll);
    list->setObjectName(QStringLiteral("blockList"));
    m_rowsLayout = new QVBoxLayout(list);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(list);
    m_content->addWidget(m_scroll);
    column->addWidget(m_content, 1);

    connect(m_close, &QToolButton::clicked, this, &TerminalBlocksPanel::closeRequested);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &TerminalBlocksPanel::loadMoreIfNearEnd);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &TerminalBlocksPanel::loadMoreIfNearEnd);
    if (recorder)
        connect(recorder, &TerminalBlockRecorder::blocksChanged, this, &TerminalBlocksPanel::refresh);
    restyle();
    refresh();
}

TerminalBlocksPanel::~TerminalBlocksPanel() = default;

TerminalBlocksPanel *TerminalBlocksPanel::forSession(TerminalSession *session, QWidget *parent)
{
    auto *panel = new TerminalBlocksPanel(session ? session->blockRecorder() : nullptr, parent);
    if (session) {
        connect(panel, &TerminalBlocksPanel::rerunRequested, session, [session, panel](const TerminalBlock &block) {
            // The same guard as every command the agent runs: a blocked line is not typed.
            const CommandGuard::GuardResult answer = CommandGuard().evaluate(block.command, ApprovalMode::riskBased);
            if (answer.isBlocked) {
                const QString reason = answer.blockReason.value_or(CommandGuard::blockedReason);
                QToolTip::showText(panel->mapToGlobal(QPoint(8, 8)), reason, panel);
                Q_EMIT panel->rerunRefused(reason);
                return;
            }
            session->sendCommand(block.command);
        });
    }
    return panel;
}

QList<TerminalBlockRow *> TerminalBlocksPanel::rows() const
{
    return m_rows;
}

void TerminalBlocksPanel::restyle()
{
    const QColor secondary = OrvTheme::textSecondary();
    const qreal dpr = devicePixelRatioF();
    m_headerIcon->setPixmap(symbolPixmap(QStringLiteral("square.stack.3d.up"), 12, secondary, dpr));
    m_close->setIcon(symbolIcon(QStringLiteral("xmark"), secondary));
    // A capsule: the radius is half the label's height.
    const int radius = (QFontMetrics(m_count->font()).height() + 2) / 2;
    m_count->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; padding: 1px 5px; }")
                               .arg(rgba(secondary), rgba(OrvTheme::accentDim()))
                               .arg(radius));
    QPalette dividerPalette = m_divider->palette();
    dividerPalette.setColor(QPalette::Window, OrvTheme::border());
    m_divider->setPalette(dividerPalette);
    m_emptyIcon->setPixmap(symbolPixmap(QStringLiteral("square.stack.3d.up.slash"), 22, withAlpha(secondary, 0.6), dpr));
    OrvTheme::setTextColor(m_emptyTitle, secondary);
    OrvTheme::setTextColor(m_emptyHint, withAlpha(secondary, 0.8));
    // The list sits on the panel's surface.
    QPalette listPalette = m_scroll->viewport()->palette();
    listPalette.setColor(QPalette::Window, OrvTheme::surface());
    m_scroll->viewport()->setPalette(listPalette);
    m_scroll->widget()->setPalette(listPalette);
    m_scroll->widget()->setAutoFillBackground(true);
    m_content->widget(0)->setPalette(listPalette);
    m_content->widget(0)->setAutoFillBackground(true);
}

void TerminalBlocksPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        restyle();
}

void TerminalBlocksPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), OrvTheme::surface());
}

void TerminalBlocksPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Whether the shell integration is active is not announced on its own.
    refresh();
}

void TerminalBlocksPanel::toggle(const QUuid &id)
{
    m_logic.toggle(id);
    for (TerminalBlockRow *row : std::as_const(m_rows)) {
        if (row->block().id == id)
            row->setBlock(row->block(), m_logic.isExpanded(id));
    }
}

void TerminalBlocksPanel::loadMoreIfNearEnd()
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    if (!m_recorder || m_rows.size() >= m_recorder->blocks().size())
        return;
    if (bar->maximum() - bar->value() > bar->pageStep() / 2 && bar->maximum() > 0)
        return;
    m_rowsWanted += kRowBatch;
    QTimer::singleShot(0, this, &TerminalBlocksPanel::refresh);
}

void TerminalBlocksPanel::refresh()
{
    const QList<TerminalBlock> blocks = m_recorder ? m_recorder->blocks() : QList<TerminalBlock>();
    const bool active = m_recorder && m_recorder->isShellIntegrationActive();
    const QString count = TerminalBlocksPanelLogic::countText(blocks.size());
    m_count->setText(count);
    m_count->setVisible(!count.isEmpty());
    m_emptyTitle->setText(TerminalBlocksPanelLogic::emptyTitle(active));
    m_emptyHint->setText(TerminalBlocksPanelLogic::emptyHint(active));
    m_content->setCurrentIndex(blocks.isEmpty() ? 0 : 1);

    // Rows are kept by block id, so a row keeps its hover state while its block
    // changes; the scroll position is left where it is.
    QHash<QUuid, TerminalBlockRow *> existing;
    for (TerminalBlockRow *row : std::as_const(m_rows))
        existing.insert(row->block().id, row);
    QList<TerminalBlockRow *> ordered;
    const qsizetype shown = std::min<qsizetype>(blocks.size(), m_rowsWanted);
    for (qsizetype i = 0; i < shown; ++i) {
        const TerminalBlock &block = blocks[blocks.size() - 1 - i];
        TerminalBlockRow *row = existing.take(block.id);
        if (row) {
            row->setBlock(block, m_logic.isExpanded(block.id));
        } else {
            row = new TerminalBlockRow(block, m_logic.isExpanded(block.id), m_scroll->widget());
            connect(row, &TerminalBlockRow::toggleRequested, this, &TerminalBlocksPanel::toggle);
            connect(row, &TerminalBlockRow::rerunRequested, this, &TerminalBlocksPanel::rerunRequested);
        }
        ordered << row;
    }
    for (TerminalBlockRow *gone : std::as_const(existing)) {
        gone->hide();
        gone->deleteLater();
    }
    bool sameOrder = ordered == m_rows;
    if (!sameOrder) {
        while (m_rowsLayout->count() > 0)
            delete m_rowsLayout->takeAt(0);
        for (TerminalBlockRow *row : std::as_const(ordered)) {
            m_rowsLayout->addWidget(row);
            row->show();
        }
        m_rowsLayout->addStretch(1);
    }
    m_rows = ordered;
}

} // namespace orv
