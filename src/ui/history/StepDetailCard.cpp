/*
 * Lays out one step as a header row above a divider and an output box, all built in the
 * constructor. The exit code alone picks the colour of the dot, the exit label and the border.
 * Expanding shows or hides the divider and the box without rebuilding them. Copying and fitting
 * the command both read the stored step, not the labels, so shortened text on screen never becomes
 * a source.
 */
#include "ui/history/StepDetailCard.h"

#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/StatusDot.h"
#include "ui/history/HistoryDetailLogic.h"
#include "ui/history/HistoryWidgets.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

StepDetailCard::StepDetailCard(int index, const HistoryStepOutput &step, ClipboardHistoryStore &clipboard,
                               QWidget *parent)
    : QWidget(parent), m_step(step), m_clipboard(clipboard)
{
    // statusColor reads m_step, which the initializer list has already filled.
    const QColor status = statusColor();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    row->addWidget(new StatusDot(status, 8, this));
    // The index counts from 0 and the label from 1: index 2 reads "Passo 3".
    auto *number = new QLabel(u"Passo "_s + QString::number(index + 1), this);
    number->setFont(scaledFont(font(), 11, QFont::DemiBold));
    OrvTheme::setTextColor(number, OrvTheme::textSecondary());
    row->addWidget(number);
    m_command = new QLabel(this);
    m_command->setFont(historyMonospace(font(), 11));
    m_command->setMinimumWidth(40);
    // Ignored keeps the text's length out of the width the layout asks for. Otherwise a long
    // command would widen the card, and each text fitCommand sets would change the layout again.
    m_command->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    OrvTheme::setTextColor(m_command, OrvTheme::textPrimary());
    row->addWidget(m_command, 1);
    m_exit = new QLabel(u"exit "_s + QString::number(step.exitCode), this);
    m_exit->setFont(historyMonospace(font(), 9));
    OrvTheme::setTextColor(m_exit, withAlpha(status, 0.7));
    row->addWidget(m_exit);

    m_copyButton = new PlainButton(this);
    m_copyButton->setFixedSize(28, 28);
    m_copyButton->row()->setAlignment(Qt::AlignCenter);
    m_copySymbol = new SymbolLabel(u"doc.on.doc"_s, 12, OrvTheme::textSecondary());
    m_copyButton->addToLabel(m_copySymbol);
    connect(m_copyButton, &PlainButton::clicked, this, &StepDetailCard::copyOutput);
    row->addWidget(m_copyButton);
    m_expandButton = new PlainButton(this);
    m_expandButton->setFixedSize(28, 28);
    m_expandButton->row()->setAlignment(Qt::AlignCenter);
    m_chevron = new SymbolLabel(u"chevron.up"_s, 12, OrvTheme::textSecondary());
    m_expandButton->addToLabel(m_chevron);
    connect(m_expandButton, &PlainButton::clicked, this, [this] { setExpanded(!m_expanded); });
    row->addWidget(m_expandButton);
    column->addLayout(row);

    m_divider = dividerLine(Qt::Horizontal, this);
    column->addWidget(m_divider);
    m_output = new QWidget(this);
    auto *output = new QVBoxLayout(m_output);
    output->setContentsMargins(10, 8, 10, 8);
    output->setSpacing(4);
    const auto addText = [&](const QString &text, const QColor &color) {
        auto *label = new QLabel(text, m_output);
        // Plain text, so that output such as "<b>" shows as printed instead of being read as
        // markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(historyMonospace(font(), 11));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        OrvTheme::setTextColor(label, color);
        output->addWidget(label);
    };
    // The two streams get separate labels, stdout first, so the order in which their lines were
    // mixed is not shown. An empty stream gets no label.
    if (!step.stdoutText.isEmpty())
        addText(step.stdoutText, withAlpha(OrvTheme::textPrimary(), 0.85));
    if (!step.stderrText.isEmpty())
        addText(step.stderrText, withAlpha(OrvTheme::red(), 0.75));
    if (step.stdoutText.isEmpty() && step.stderrText.isEmpty()) {
        auto *none = new QLabel(u"(sem output)"_s, m_output);
        QFont italic = scaledFont(font(), 10);
        italic.setItalic(true);
        none->setFont(italic);
        OrvTheme::setTextColor(none, withAlpha(OrvTheme::textSecondary(), 0.5));
        output->addWidget(none);
    }
    column->addWidget(m_output);
    // The layout has not run yet, so this fit uses a provisional width; resizeEvent fits again
    // once the card has its real size.
    fitCommand();
}

QColor StepDetailCard::statusColor() const
{
    return m_step.exitCode == 0 ? OrvTheme::green() : OrvTheme::red();
}

void StepDetailCard::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_divider->setVisible(expanded);
    m_output->setVisible(expanded);
    m_chevron->setSymbol(expanded ? u"chevron.up"_s : u"chevron.down"_s, OrvTheme::textSecondary());
}

void StepDetailCard::copyOutput()
{
    HistoryCopy::toClipboard(m_clipboard, m_step.truncatedOutput());
    HistoryCopy::flash(this, HistoryDetailLogic::kCardCopiedFeedbackMs, [this](bool on) { setCopied(on); });
}

void StepDetailCard::setCopied(bool copied)
{
    m_copied = copied;
    m_copySymbol->setSymbol(copied ? u"checkmark"_s : u"doc.on.doc"_s,
                            copied ? OrvTheme::green() : OrvTheme::textSecondary());
}

// One line, the ellipsis in the middle.
void StepDetailCard::fitCommand()
{
    // The floor of 40 equals the label's minimum width: 300 stays 300, while 25 would count as 40.
    const int width = std::max(40, m_command->width());
    // Starts from the full command each time, so widening the card brings cut characters back.
    m_command->setText(m_command->fontMetrics().elidedText(m_step.command, Qt::ElideMiddle, width));
    m_command->setToolTip(m_step.command);
}

void StepDetailCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Qt hands the resize to the layout before this handler, so the label already has its new
    // width.
    fitCommand();
}

void StepDetailCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The 0.5-pixel pen is centred on the path, so the inset of 0.25 keeps the whole stroke inside
    // the widget: at a width of 100 it covers 0 to 0.5 and 99.5 to 100.
    path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
    painter.fillPath(path, OrvTheme::surface());
    painter.setPen(QPen(withAlpha(statusColor(), 0.15), 0.5));
    painter.drawPath(path);
}

} // namespace orv

#include "moc_StepDetailCard.cpp"
