/*
 * Builds the whole row once in the constructor, expanded parts included, and afterwards shows,
 * hides or relabels those widgets. A left release starts a timer whose end toggles the row; a
 * double click stops that timer and opens the detail sheet instead. The replay button and the
 * sheet are given the same action, and both the copy button and the sheet work from the row's own
 * copy of the entry.
 */
#include "ui/history/HistoryRowView.h"

#include "ui/base/ElidedLabel.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/history/HistoryDetailView.h"
#include "ui/history/HistoryRowLogic.h"
#include "ui/history/HistoryWidgets.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

QColor summaryColor(const QString &summary)
{
    return withAlpha(HistoryRowLogic::isErrorSummary(summary) ? OrvTheme::red() : OrvTheme::accent(), 0.7);
}

QToolButton *actionButton(const QString &symbol, const QString &text, const QColor &color, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(symbolIcon(symbol, color));
    button->setIconSize(QSize(9, 9));
    button->setText(text);
    button->setFont(scaledFont(button->font(), 11));
    button->setCursor(Qt::PointingHandCursor);
    OrvTheme::setTextColor(button, color);
    // A tool button draws its label in the ButtonText role, so the tint is set there too;
    // setCopied later changes this same role.
    QPalette p = button->palette();
    p.setColor(QPalette::ButtonText, color);
    button->setPalette(p);
    return button;
}

} // namespace

// The timer's callback reads m_expanded when it fires, not when the click happens, so it flips
// whatever state the row has by then.
HistoryRowView::HistoryRowView(const HistoryEntry &entry, std::function<void()> onReplay,
                               ClipboardHistoryStore &clipboard, QWidget *parent, TimerSource *timers)
    : QWidget(parent), m_entry(entry), m_onReplay(std::move(onReplay)), m_clipboard(clipboard),
      m_clickTimer(this, [this] { setExpanded(!m_expanded); }, timers)
{
    setAttribute(Qt::WA_Hover);
    m_clickTimer.setInterval(std::chrono::milliseconds(QApplication::doubleClickInterval()));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(3);

    auto *mainLine = new QHBoxLayout;
    mainLine->setSpacing(6);
    const bool agent = entry.type == HistoryEntryType::agentPlan;
    auto *typeIcon = new SymbolLabel(agent ? u"sparkles"_s : u"terminal"_s, 9,
                                     agent ? OrvTheme::accent() : OrvTheme::textSecondary(), this);
    auto *typeBox = new QWidget(this);
    typeBox->setFixedWidth(14);
    auto *typeRow = new QHBoxLayout(typeBox);
    typeRow->setContentsMargins(0, 0, 0, 0);
    typeRow->addWidget(typeIcon, 0, Qt::AlignCenter);
    mainLine->addWidget(typeBox);
    m_input = new ElidedLabel(entry.userInput, Qt::ElideRight, 2, this);
    m_input->setObjectName(u"historyRowInput"_s);
    m_input->setFont(scaledFont(font(), 11));
    OrvTheme::setTextColor(m_input, OrvTheme::textPrimary());
    mainLine->addWidget(m_input, 1);
    auto *time = new QLabel(HistoryRowLogic::timeText(entry.timestamp), this);
    time->setFont(historyMonospace(font(), 9));
    OrvTheme::setTextColor(time, withAlpha(OrvTheme::textSecondary(), 0.5));
    mainLine->addWidget(time);
    column->addLayout(mainLine);

    // The commands and the longer summary are built now but hidden, which matches m_expanded
    // starting false. An entry with neither expands only its input.
    m_expandedContent = new QWidget(this);
    auto *expanded = new QVBoxLayout(m_expandedContent);
    expanded->setContentsMargins(0, 0, 0, 0);
    expanded->setSpacing(2);
    for (const QString &command : entry.commands) {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(16, 0, 0, 0);
        line->setSpacing(4);
        auto *dollar = new QLabel(u"$"_s, m_expandedContent);
        dollar->setFont(historyMonospace(font(), 9, QFont::Bold));
        OrvTheme::setTextColor(dollar, withAlpha(OrvTheme::accent(), 0.5));
        line->addWidget(dollar, 0, Qt::AlignTop);
        auto *text = new ElidedLabel(command, Qt::ElideRight, 3, m_expandedContent);
        text->setFont(historyMonospace(font(), 10));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        OrvTheme::setTextColor(text, OrvTheme::textSecondary());
        line->addWidget(text, 1);
        expanded->addLayout(line);
    }
    if (entry.summary) {
        auto *summary = new ElidedLabel(*entry.summary, Qt::ElideRight, 6, m_expandedContent);
        summary->setObjectName(u"historyRowSummary"_s);
        summary->setFont(scaledFont(font(), 10));
        summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
        summary->setContentsMargins(20, 2, 0, 0);
        OrvTheme::setTextColor(summary, summaryColor(*entry.summary));
        expanded->addWidget(summary);
    }
    m_expandedContent->hide();
    column->addWidget(m_expandedContent);

    // The summary has two labels, one line for the collapsed row and up to six for the expanded
    // one; setExpanded shows one of them at a time.
    if (entry.summary) {
        m_collapsedSummary = new ElidedLabel(*entry.summary, Qt::ElideRight, 1, this);
        m_collapsedSummary->setObjectName(u"historyRowCollapsedSummary"_s);
        m_collapsedSummary->setFont(scaledFont(font(), 9));
        m_collapsedSummary->setContentsMargins(20, 0, 0, 0);
        OrvTheme::setTextColor(m_collapsedSummary, summaryColor(*entry.summary));
        column->addWidget(m_collapsedSummary);
    }

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(20, 3, 0, 0);
    actions->setSpacing(6);
    m_replay = actionButton(u"play.fill"_s, u"Reenviar"_s, OrvTheme::accent(), this);
    connect(m_replay, &QToolButton::clicked, this, [this] {
        if (m_onReplay)
            m_onReplay();
    });
    actions->addWidget(m_replay);
    m_copy = actionButton(u"doc.on.doc"_s, u"Copiar"_s, OrvTheme::textSecondary(), this);
    connect(m_copy, &QToolButton::clicked, this, &HistoryRowView::copyFullText);
    actions->addWidget(m_copy);
    if (entry.hasStepOutputs()) {
        m_viewResult = actionButton(u"eye"_s, u"Ver resultado"_s, OrvTheme::textSecondary(), this);
        connect(m_viewResult, &QToolButton::clicked, this, &HistoryRowView::showDetail);
        actions->addWidget(m_viewResult);
    }
    actions->addStretch(1);
    column->addLayout(actions);
}

// The sheet's parent is the window, so deleting the row alone would leave it open. deleteLater
// puts the deletion off to the event loop, in case the row is destroyed during a call the sheet
// itself made. A sheet already deleted has left m_detail null.
HistoryRowView::~HistoryRowView()
{
    if (m_detail)
        m_detail->deleteLater();
}

// The one place that changes m_expanded, which keeps the flag in step with the widgets. The null
// check is for entries without a summary, which have no collapsed label.
void HistoryRowView::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_input->setMaximumLines(expanded ? 0 : 2);
    m_expandedContent->setVisible(expanded);
    if (m_collapsedSummary)
        m_collapsedSummary->setVisible(!expanded);
}

// Keeps one sheet per row: while it exists, another call only raises it. Deletion on close clears
// the QPointer, so a later call builds a new sheet.
void HistoryRowView::showDetail()
{
    if (m_detail) {
        m_detail->raise();
        return;
    }
    m_detail = new HistoryDetailView(m_entry, m_onReplay, m_clipboard, window());
    m_detail->setAttribute(Qt::WA_DeleteOnClose);
    m_detail->open();
}

// Copies the entry's full text, however much the labels elide. The row is the context of the
// reset, so a row destroyed within the 1500 ms gets no late setCopied through the captured
// pointer.
void HistoryRowView::copyFullText()
{
    HistoryCopy::toClipboard(m_clipboard, HistoryRowLogic::copyText(m_entry));
    HistoryCopy::flash(this, HistoryRowLogic::kCopiedFeedbackMs, [this](bool on) { setCopied(on); });
}

// Runs twice for a copy, with true at once and with false after the delay. Icon, label and colour
// change together, so the second call restores all three.
void HistoryRowView::setCopied(bool copied)
{
    m_copied = copied;
    const QColor color = copied ? OrvTheme::green() : OrvTheme::textSecondary();
    m_copy->setIcon(symbolIcon(copied ? u"checkmark"_s : u"doc.on.doc"_s, color));
    m_copy->setText(copied ? u"Copiado!"_s : u"Copiar"_s);
    QPalette p = m_copy->palette();
    p.setColor(QPalette::ButtonText, color);
    m_copy->setPalette(p);
}

void HistoryRowView::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void HistoryRowView::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

// A double click arrives as press, release, double click, release. The first release starts the
// timer, the double click stops it and sets the flag, and the last release uses the flag up. The
// order of the tests matters: another button's release leaves the flag alone, while a left release
// outside the row still clears it, so it can't swallow the next click.
void HistoryRowView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && !std::exchange(m_afterDoubleClick, false)
        && rect().contains(event->position().toPoint()))
        m_clickTimer.start();
    QWidget::mouseReleaseEvent(event);
}

void HistoryRowView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // The double click opens the detail and does not toggle the row.
        m_clickTimer.stop();
        // The release of the second click is still to come and would start the stopped timer again
        // without this flag.
        m_afterDoubleClick = true;
        showDetail();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

// The children paint over this fill; without hover nothing is drawn and the parent shows through.
void HistoryRowView::paintEvent(QPaintEvent *)
{
    if (!m_hovered)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), OrvTheme::surfaceHover());
}

} // namespace orv

#include "moc_HistoryRowView.cpp"
