/*
 * Shows a session's command blocks as a searchable list with copy and re-run actions. The row and
 * panel logic classes decide texts, buttons and states without widgets; layoutRow() turns a row
 * into rectangles, and RowDelegate and the click handling both work from those. Model signals lead
 * to refreshChrome(), which updates the counter, the empty page, the output boxes and the spinner
 * timer. Clicks reach the panel through an event filter on the list's viewport and are acted on
 * one event-loop turn later. A re-run leaves as a signal, which forSession() checks with
 * CommandGuard before typing it into the session.
 */
#include "ui/terminal/TerminalBlocksPanel.h"

#include "safety/CommandGuard.h"
#include "ui/base/SymbolIcons.h"
#include "terminal/TerminalBlockRecorder.h"
#include "terminal/TerminalSession.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/terminal/TerminalBlockListModel.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

using Action = TerminalBlockRowLogic::Action;
using Tone = TerminalBlockRowLogic::Tone;

// The tallest an open row's output box gets, in pixels; longer output scrolls inside the box.
constexpr int kOutputMaxHeight = 220;

// Writes a colour for use in a Qt style sheet. Alpha goes out as 0 to 255, as QColor holds it, not
// as a fraction.
QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Takes the family from the system's fixed-width font and only the size from the panel's font, so
// the text keeps in step with the interface scale.
QFont panelMonospaced(const QFont &base, qreal points)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(scaledFont(base, points).pointSizeF());
    return font;
}

// Plain format matters because a QLabel otherwise guesses, and would render text that looks like
// HTML as markup.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Resolved when a row is painted and not stored with the fact, so a repaint after a theme change
// picks up the new colours.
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

} // namespace

// -------------------------------------------------------------------------------------
// TerminalBlockRowLogic

TerminalBlockRowLogic::TerminalBlockRowLogic(TerminalBlock block, QString homeDirectory)
    : m_block(std::move(block)), m_homeDirectory(std::move(homeDirectory))
{
}

// The order counts: a running block is reported as such before its exit code is looked at. A block
// that has ended without a code is unknown, neither success nor failure.
TerminalBlockRowLogic::StatusMark TerminalBlockRowLogic::statusMark() const
{
    if (m_block.isRunning())
        return StatusMark::running;
    if (!m_block.exitCode)
        return StatusMark::unknown;
    return *m_block.exitCode == 0 ? StatusMark::succeeded : StatusMark::failed;
}

// The placeholder is for display only; copyText() and a re-run use the block's own command, empty
// or not.
QString TerminalBlockRowLogic::commandText() const
{
    return m_block.command.isEmpty() ? QStringLiteral("(sem comando)") : m_block.command;
}

bool TerminalBlockRowLogic::showsAgentMark() const
{
    return m_block.agentRunId.has_value();
}

// Collects the facts in display order. While the block runs, its state replaces the exit code,
// duration, line count and warnings; the working folder is added in both cases.
QList<TerminalBlockRowLogic::MetaItem> TerminalBlockRowLogic::metaItems() const
{
    QList<MetaItem> items;
    if (m_block.isRunning()) {
        items.append({QStringLiteral("rodando"), Tone::secondary, {}, false});
    } else {
        if (m_block.exitCode && *m_block.exitCode != 0)
            items.append({QStringLiteral("exit %1").arg(*m_block.exitCode), Tone::red, {}, false});
        if (m_block.finishedAt) {
            // Below a tenth of a second no duration is shown. 1500 ms becomes 1.5, which
            // formatted() rounds to 2s.
            const double seconds = m_block.startedAt.msecsTo(*m_block.finishedAt) / 1000.0;
            if (seconds >= 0.1)
                items.append({formatted(seconds), Tone::secondary, {}, false});
        }
        if (const qsizetype lines = m_block.outputLineCount(); lines >= 1)
            items.append({QStringLiteral("%1 linhas").arg(lines), Tone::secondary, {}, false});
        if (m_block.outputTruncated)
            items.append({QStringLiteral("saída cortada"), Tone::orange, {}, false});
        if (!m_block.redactedSecrets.isEmpty()) {
            // The line itself says only that something was hidden; the entries of redactedSecrets
            // go into the tool tip.
            items.append({QStringLiteral("segredo oculto"), Tone::orange,
                          QStringLiteral("Ocultado: ") + m_block.redactedSecrets.join(QStringLiteral(", ")), false});
        }
    }
    // Last on purpose: layoutRow() hands out room from left to right, so the folder gets what the
    // other facts leave. The final true marks it as a folder, which is cut at its start and keeps
    // the deepest directory readable.
    if (m_block.workingDirectory)
        items.append({workingFolderText(*m_block.workingDirectory, m_homeDirectory), Tone::secondary, {}, true});
    return items;
}

// An idle closed row has no buttons. layoutRow() also calls this with both arguments true to learn
// how much room the block's full set would need.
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

// An entry without a title stands for a separator, and showMenu() ignores its action and enabled
// values. Entries that do not apply are disabled instead of left out, so the menu keeps the same
// shape for each block.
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

// A re-run has no text to copy and falls through to an empty string, which copyToClipboard()
// ignores.
QString TerminalBlockRowLogic::copyText(Action action) const
{
    switch (action) {
    case Action::copyCommand:
        return m_block.command;
    case Action::copyOutput:
        return m_block.output;
    case Action::copyBoth:
        // The line break is added only when output follows: command "ls" with output "a" gives two
        // lines, without output just "ls".
        return m_block.output.isEmpty() ? m_block.command : m_block.command + u'\n' + m_block.output;
    case Action::rerun:
        break;
    }
    return {};
}

// Rounds to whole seconds before splitting, so 59.6 becomes 60 and reads 1min, never 60s. Zero
// parts are left out: 3725.4 gives "1h 2min 5s" and 3600 gives "1h". A negative span, as from a
// clock set back, counts as zero and reads "0s".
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
    // Empty for zero, which refreshChrome() takes as the sign to hide the counter.
    return blockCount > 0 ? QString::number(blockCount) : QString();
}

// During a search both numbers appear, even when nothing matched: 3 hits among 40 blocks give "3
// de 40", none give "0 de 40".
QString TerminalBlocksPanelLogic::countText(qsizetype shown, qsizetype blockCount, bool searching)
{
    if (!searching)
        return countText(blockCount);
    return QStringLiteral("%1 de %2").arg(shown).arg(blockCount);
}

QString TerminalBlocksPanelLogic::emptyTitle(bool shellIntegrationActive)
{
    return shellIntegrationActive ? QStringLiteral("Nenhum comando ainda") : QStringLiteral("Aguardando o primeiro comando");
}

// Without shell integration the hint names the shells that provide blocks, since the list may stay
// empty however many commands are run.
QString TerminalBlocksPanelLogic::emptyHint(bool shellIntegrationActive)
{
    return shellIntegrationActive
               ? QStringLiteral("Rode um comando no terminal e ele aparece aqui.")
               : QStringLiteral("Blocks funcionam em zsh, bash e fish. Em outro shell o terminal roda normalmente, "
                                "só sem esta lista.");
}

QString TerminalBlocksPanelLogic::searchPlaceholder()
{
    return QStringLiteral("Buscar em comandos e saídas");
}

QString TerminalBlocksPanelLogic::noHitsTitle()
{
    return QStringLiteral("Nenhum block encontrado");
}

// Trimmed as the model trims it for the search, so the quoted text is exactly what was looked for.
QString TerminalBlocksPanelLogic::noHitsHint(const QString &query)
{
    return QStringLiteral("Nenhum comando ou saída contém \u201C") + query.trimmed() + QStringLiteral("\u201D.");
}

// -------------------------------------------------------------------------------------
// The row's drawing: one layout, used to size, paint and hit-test a row.

namespace {

constexpr int kMarginLeft = 10;
constexpr int kMarginTop = 8;
constexpr int kMarginRight = 10;
constexpr int kMarginBottom = 9; // one more for the divider
constexpr int kStatusWidth = 14;
constexpr int kButtonSize = 20;
constexpr int kButtonGap = 2;
// paintSpinner() places its spokes 30 degrees apart, so 12 of them close the circle; the count and
// the angle have to change together.
constexpr int kSpinnerTicks = 12;

struct RowFonts {
    QFont command;
    QFont meta;
    QFont excerpt;
    QFont output;
};

// Made afresh from the view's font on each call, so sizing, painting and hit-testing follow a font
// change without a cache to clear.
RowFonts rowFonts(const QFont &base)
{
    return {panelMonospaced(base, 12), scaledFont(base, 10), panelMonospaced(base, 10), panelMonospaced(base, 11)};
}

// Everything layoutRow() works out for one row, in the coordinates of the rectangle it was given.
// A part the row does not have keeps a null rectangle, which paint() and helpEvent() rely on to
// skip it. Texts are stored already cut to fit, so painting does not measure again.
struct RowLayout {
    QRect status;
    QRect agentMark;
    QRect command;
    QString commandText;
    struct Meta {
        QRect rect;
        QString text;
        Tone tone;
        QString toolTip;
    };
    QList<Meta> meta;
    QRect excerpt;
    QString excerptText;
    QList<std::pair<QRect, TerminalBlockRowLogic::Button>> buttons;
    QRect output;
    // Measured from the top of the given rectangle down to and including the bottom margin.
    int height = 0;
};

// Counts the output's own lines, not those added by wrapping. With a line spacing of 15, three
// lines give 45 + 18 = 63 pixels, while twenty give 318 and are capped at 220.
int outputHeight(const TerminalBlock &block, const QFont &font)
{
    const QFontMetrics metrics(font);
    // At least one line, so the box never shrinks to its frame.
    const qsizetype lines = std::max<qsizetype>(1, block.outputLineCount());
    // The lines, the document's margins (4 above and below), the border and a little air.
    const qsizetype natural = lines * metrics.lineSpacing() + 8 + 2 + 8;
    // The cap is applied in the wide type first, so the value narrowed to int is at most
    // kOutputMaxHeight.
    return int(std::min<qsizetype>(kOutputMaxHeight, natural));
}

// Buttons take their room whether shown or not, so a row keeps its height when the
// pointer passes over it.
RowLayout layoutRow(const TerminalBlockListRow &row, const QRect &rect, const RowFonts &fonts, bool hovering)
{
    const TerminalBlockRowLogic logic(row.block, QDir::homePath());
    RowLayout out;
    const int left = rect.left() + kMarginLeft;
    // QRect::right() is the last pixel inside, not one past it, hence the + 1 wherever a width is
    // worked out below. A row of 300 pixels from 0 has right() 299, so the content runs from 10 to
    // 289 and is 280 wide.
    const int right = rect.right() - kMarginRight;
    int top = rect.top() + kMarginTop;
    out.status = QRect(left, top + 1, kStatusWidth, kStatusWidth);

    const QList<TerminalBlockRowLogic::Button> allButtons = logic.buttons(true, true);
    // Three buttons take 3 * 20 + 2 * 2 = 64 pixels, and 8 more keep the command away from them.
    const int buttonsWidth = allButtons.isEmpty()
                                 ? 0
                                 : int(allButtons.size()) * kButtonSize + int(allButtons.size() - 1) * kButtonGap + 8;
    // In the logic's order, left to right, ending at the right margin.
    const QList<TerminalBlockRowLogic::Button> shown = logic.buttons(hovering, row.expanded);
    // The gap after the last button is taken off again so that it ends on the margin. With right
    // at 289, three buttons start at 226, 248 and 270, and the last covers 270 to 289.
    int x = right + 1 - (int(shown.size()) * (kButtonSize + kButtonGap) - kButtonGap);
    for (const TerminalBlockRowLogic::Button &button : shown) {
        out.buttons.append({QRect(x, top, kButtonSize, kButtonSize), button});
        x += kButtonSize + kButtonGap;
    }

    int textLeft = left + kStatusWidth + 8;
    const int textRight = right - buttonsWidth;
    if (logic.showsAgentMark()) {
        out.agentMark = QRect(textLeft, top + 2, 10, 10);
        // Only the command moves aside for the agent mark; the facts and excerpt lines start from
        // the unshifted column.
        textLeft += 10 + 5;
    }
    // The floor keeps the width positive in a very narrow row, where the reserved button room
    // could use up all of it.
    const int textWidth = std::max(20, textRight - textLeft + 1);
    // The command is cut in the middle, so both its start and its end stay visible. The line limit
    // depends on whether the row is open.
    out.commandText = ElidedLabel::fitted(logic.commandText(), fonts.command, textWidth,
                                          Qt::ElideMiddle, logic.commandMaximumLines(row.expanded));
    const QFontMetrics commandMetrics(fonts.command);
    // Measured in a box about a million pixels tall, so only the width constrains the text. The
    // wrap flag must match the one paint() draws with, or the painted lines would not fit the
    // height found here.
    const QRect commandBox =
        commandMetrics.boundingRect(QRect(0, 0, textWidth, 1 << 20), Qt::TextWrapAnywhere, out.commandText);
    // Never lower than one line of the font, whatever the bounding box of the glyphs says.
    out.command = QRect(textLeft, top, textWidth, std::max(commandBox.height(), commandMetrics.height()));
    top = out.command.bottom() + 1 + 2;

    // The facts line: a folder is cut at its start to what is left.
    const QFontMetrics metaMetrics(fonts.meta);
    const int metaLeft = left + kStatusWidth + 8;
    // The facts may use the full width; the room kept for buttons narrows only the command.
    const int metaRight = right;
    int mx = metaLeft;
    for (const TerminalBlockRowLogic::MetaItem &item : logic.metaItems()) {
        const int room = metaRight - mx + 1;
        // With no space left even for an ellipsis, this fact and those after it are dropped.
        if (room <= metaMetrics.horizontalAdvance(QChar(0x2026)))
            break;
        QString text = item.text;
        int width = metaMetrics.horizontalAdvance(text);
        if (item.isFolder || width > room) {
            // elidedText() returns a text that fits unchanged, so a short folder stays whole. One
            // that is too long loses its start, as in "…/src/app", while other facts lose their
            // end.
            text = metaMetrics.elidedText(text, item.isFolder ? Qt::ElideLeft : Qt::ElideRight, room);
            width = metaMetrics.horizontalAdvance(text);
        }
        out.meta.append({QRect(mx, top, width, metaMetrics.height()), text, item.tone, item.toolTip});
        mx += width + 6;
    }
    top += metaMetrics.height();

    if (row.excerpt) {
        const QFontMetrics excerptMetrics(fonts.excerpt);
        top += 3;
        // The arrow is added before cutting, so its width is part of what has to fit.
        out.excerptText = excerptMetrics.elidedText(QStringLiteral("\u21B3 ") + *row.excerpt, Qt::ElideRight,
                                                    metaRight - metaLeft + 1);
        out.excerpt = QRect(metaLeft, top, metaRight - metaLeft + 1, excerptMetrics.height());
        top += excerptMetrics.height();
    }
    // The status mark can reach lower than the text beside it when fonts are small, and the row
    // must still contain it.
    top = std::max(top, out.status.bottom() + 1);
    if (logic.showsOutput(row.expanded)) {
        top += 4;
        // The box starts at the row's left margin, under the status mark, and not at the text
        // column. The widget itself is placed here by updateEditorGeometry().
        out.output = QRect(left, top, right - left + 1, outputHeight(row.block, fonts.output));
        top = out.output.bottom() + 1;
    }
    // Does not depend on the height of the rectangle passed in, which is what lets sizeHint() pass
    // one of height 0.
    out.height = top + kMarginBottom - rect.top();
    return out;
}

// Draws one frame of the spinner. The spoke at step modulo 12 is opaque, and each one behind it is
// a thirteenth fainter, down to 2/13 for the oldest.
void paintSpinner(QPainter &painter, const QRect &box, int step)
{
    const QPointF centre = QRectF(box).center();
    const QColor base = OrvTheme::textSecondary();
    for (int i = 0; i < kSpinnerTicks; ++i) {
        const qreal angle = (i * 30.0) * M_PI / 180.0;
        // Adding the tick count before the modulo keeps the value from going negative: at step 0,
        // spoke 11 has age 1 and not -11.
        const int age = (step - i + kSpinnerTicks) % kSpinnerTicks;
        painter.setPen(QPen(withAlpha(base, 1.0 - age / 13.0), 1.2, Qt::SolidLine, Qt::RoundCap));
        // The y axis points down on screen, so the negated cosine puts spoke 0 at the top and
        // sends the rest clockwise.
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(centre + direction * 2.2, centre + direction * 4.6);
    }
}

// The cast is unchecked, so the index must come straight from a TerminalBlockListModel and not
// from a proxy placed over it.
const TerminalBlockListRow &rowOf(const QModelIndex &index)
{
    return static_cast<const TerminalBlockListModel *>(index.model())->rowAt(index.row());
}

} // namespace

// Draws the rows, hands their clicks to the panel and makes the output box of an open
// row (the only widget a row has).
class TerminalBlocksPanel::RowDelegate final : public QStyledItemDelegate {
public:
    // The view becomes the delegate's parent and deletes it.
    RowDelegate(TerminalBlocksPanel &panel, QListView &view) : QStyledItemDelegate(&view), m_panel(panel), m_view(view) {}

    // Advanced by the panel's tickSpinners() and read while painting, so all running rows turn
    // together.
    int spinnerStep = 0;

    RowLayout layout(const QModelIndex &index, const QRect &rect, bool hovering) const
    {
        return layoutRow(rowOf(index), rect, rowFonts(m_view.font()), hovering);
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // Uses the viewport's width and not the option's, because wrapping, and with it the
        // height, depends on the width the row will really have. Hovering is false here without
        // harm, as it does not affect the height.
        const int width = m_view.viewport()->width();
        return {width, layout(index, QRect(0, 0, width, 0), false).height};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool hovering = option.state & QStyle::State_MouseOver;
        const TerminalBlockListRow &row = rowOf(index);
        const TerminalBlockRowLogic logic(row.block, QDir::homePath());
        const RowFonts fonts = rowFonts(m_view.font());
        const RowLayout l = layoutRow(row, option.rect, fonts, hovering);
        const qreal dpr = m_view.devicePixelRatioF();
        const QColor secondary = OrvTheme::textSecondary();

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (hovering)
            painter->fillRect(option.rect, OrvTheme::surfaceHover());
        // The divider takes the lowest pixel row of the item, the extra one counted in
        // kMarginBottom.
        painter->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1), OrvTheme::border());

        switch (logic.statusMark()) {
        case TerminalBlockRowLogic::StatusMark::running:
            paintSpinner(*painter, l.status, spinnerStep);
            break;
        case TerminalBlockRowLogic::StatusMark::unknown:
            painter->drawPixmap(l.status.topLeft(), symbolPixmap(QStringLiteral("questionmark.circle"), 12, secondary, dpr));
            break;
        case TerminalBlockRowLogic::StatusMark::succeeded:
            painter->drawPixmap(l.status.topLeft(),
                                symbolPixmap(QStringLiteral("checkmark.circle.fill"), 12, OrvTheme::green(), dpr));
            break;
        case TerminalBlockRowLogic::StatusMark::failed:
            painter->drawPixmap(l.status.topLeft(),
                                symbolPixmap(QStringLiteral("xmark.circle.fill"), 12, OrvTheme::red(), dpr));
            break;
        }
        if (!l.agentMark.isNull())
            painter->drawPixmap(l.agentMark.topLeft(), symbolPixmap(QStringLiteral("sparkles"), 9, OrvTheme::accent(), dpr));

        painter->setFont(fonts.command);
        painter->setPen(OrvTheme::textPrimary());
        // The same wrapping as in layoutRow(), so the text fills exactly the box measured there.
        painter->drawText(l.command, Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop, l.commandText);

        painter->setFont(fonts.meta);
        for (const RowLayout::Meta &meta : l.meta) {
            painter->setPen(toneColor(meta.tone));
            painter->drawText(meta.rect, Qt::AlignLeft | Qt::AlignVCenter, meta.text);
        }
        if (!l.excerpt.isNull()) {
            painter->setFont(fonts.excerpt);
            painter->setPen(secondary);
            painter->drawText(l.excerpt, Qt::AlignLeft | Qt::AlignVCenter, l.excerptText);
        }
        // The option tells that the row is hovered but not where, so the cursor is read directly
        // to find the button to light up. The MouseMove branch of eventFilter() asks for the
        // repaint as the pointer moves.
        const QPoint pointer = m_view.viewport()->mapFromGlobal(QCursor::pos());
        for (const auto &[rect, button] : l.buttons) {
            if (rect.contains(pointer)) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(withAlpha(secondary, 0.18));
                painter->drawRoundedRect(rect, 4, 4);
            }
            const QPixmap icon = symbolPixmap(button.symbol, 11, secondary, dpr);
            // Centred by logical size: at a device ratio of 2, an 11-point icon holds 22 pixels
            // and would be placed off centre by its raw size.
            const QSize iconSize = icon.deviceIndependentSize().toSize();
            painter->drawPixmap(rect.center() - QPoint(iconSize.width() / 2, iconSize.height() / 2), icon);
        }
        painter->restore();
    }

    // Makes the box for syncOutputs(), which opens it as a persistent editor. Qt's editor
    // mechanism is used for its placement and lifetime; the text cannot be edited.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *output = new QPlainTextEdit(parent);
        output->setObjectName(QStringLiteral("output"));
        output->setReadOnly(true);
        output->setFont(panelMonospaced(m_view.font(), 11));
        // Long lines wrap at the box's width, so no horizontal bar is needed.
        output->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        output->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        output->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; "
                                             "border-radius: 4px; padding: 0 6px; }")
                                  .arg(rgba(OrvTheme::bg()), rgba(OrvTheme::border())));
        OrvTheme::setTextColor(output, OrvTheme::textPrimary());
        return output;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *output = static_cast<QPlainTextEdit *>(editor);
        // Runs again on refreshes while the row is open. Setting the text resets the scroll
        // position and any selection, so unchanged output is left alone.
        if (output->toPlainText() != rowOf(index).block.output)
            output->setPlainText(rowOf(index).block.output);
    }

    // Does nothing because the box is read-only, whereas the inherited version would try to write
    // the editor's text to the model.
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override
    {
        // The output rectangle is the same hovered or not, so the flag does not matter here.
        editor->setGeometry(layout(index, option.rect, false).output);
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        // Laid out as hovered, since the pointer is over the row when a tip is asked for and its
        // buttons are then showing.
        const RowLayout l = layout(index, option.rect, true);
        QString tip;
        for (const auto &[rect, button] : l.buttons) {
            if (rect.contains(event->pos()))
                tip = button.toolTip;
        }
        for (const RowLayout::Meta &meta : l.meta) {
            if (meta.rect.contains(event->pos()) && !meta.toolTip.isEmpty())
                tip = meta.toolTip;
        }
        if (l.agentMark.contains(event->pos()))
            tip = QStringLiteral("Executado pelo agente");
        // Returning true with the tip hidden ends the event here, so the default handling does not
        // run and an old tip does not linger over a blank part of the row.
        if (tip.isEmpty()) {
            QToolTip::hideText();
            return true;
        }
        QToolTip::showText(event->globalPos(), tip, view);
        return true;
    }

private:
    TerminalBlocksPanel &m_panel;
    QListView &m_view;
};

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
    // Fixed in both directions, so the capsule drawn by its style sheet hugs the number instead of
    // stretching with the header.
    m_count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    headerRow->addWidget(m_count, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    m_close = new QToolButton(header);
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Fechar painel de Blocks"));
    m_close->setIconSize(QSize(10, 10));
    headerRow->addWidget(m_close);
    column->addWidget(header);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(10, 0, 10, 8);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("blockSearch"));
    m_search->setPlaceholderText(TerminalBlocksPanelLogic::searchPlaceholder());
    m_search->setClearButtonEnabled(true);
    m_search->setFont(scaledFont(base, 11));
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    m_divider = new QFrame(this);
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    column->addWidget(m_divider);

    m_content = new QStackedWidget(this);
    // Has to be added to the stack before the list: refreshChrome() shows page 0 when there are no
    // rows and page 1 otherwise, and restyle() colours page 0 by its index.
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

    m_model = new TerminalBlockListModel(recorder, this);
    m_list = new QListView(m_content);
    m_list->setObjectName(QStringLiteral("blockList"));
    m_list->setAccessibleName(QStringLiteral("Blocks"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Nothing the user does in the list starts an editor; the output boxes are opened from code,
    // in syncOutputs().
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lays the rows out again when the view is resized, for example when the scroll bar appears,
    // since their heights follow the viewport's width.
    m_list->setResizeMode(QListView::Adjust);
    // Rows differ in height through wrapped commands, excerpts and open boxes, so one row's size
    // cannot stand for the rest.
    m_list->setUniformItemSizes(false);
    // Without tracking, moves arrive only while a button is held, and the row buttons would not
    // light up under the pointer.
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Clicks are taken before the view's own handling: a row with an open output box
    // would hand them to that box instead of to the row.
    m_list->viewport()->installEventFilter(this);
    // The row delegate must be in place before refreshChrome() first runs, because that can open
    // output boxes through it.
    m_delegate = new RowDelegate(*this, *m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_model);
    m_content->addWidget(m_list);
    column->addWidget(m_content, 1);

    // Typing searches once the keys pause; the list follows the recorder meanwhile.
    m_searchDelay.setSingleShot(true);
    m_searchDelay.setInterval(150);
    // Each change restarts the single-shot timer, so the search runs 150 ms after the last one and
    // not once per letter.
    connect(m_search, &QLineEdit::textChanged, &m_searchDelay, qOverload<>(&QTimer::start));
    connect(&m_searchDelay, &QTimer::timeout, this, [this] { setQuery(m_search->text()); });
    // Twelve steps of 80 ms make a full turn take a little under a second.
    m_spinner.setInterval(80);
    connect(&m_spinner, &QTimer::timeout, this, &TerminalBlocksPanel::tickSpinners);

    connect(m_close, &QToolButton::clicked, this, &TerminalBlocksPanel::closeRequested);
    connect(m_list, &QListView::customContextMenuRequested, this, &TerminalBlocksPanel::showMenu);
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model, signal, this, [this] { refreshChrome(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { refreshChrome(); });
    // The size hints are announced before refreshChrome(), so the view knows the heights are stale
    // by the time boxes are opened or closed.
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
                // A row that opened, closed or got more output changes its height.
                for (int row = from.row(); row <= to.row(); ++row)
                    Q_EMIT m_delegate->sizeHintChanged(m_model->index(row));
                refreshChrome();
            });
    // The model filled itself in its constructor, before the connections above existed, so the
    // first state is applied by hand.
    restyle();
    refreshChrome();
}

TerminalBlocksPanel::~TerminalBlocksPanel() = default;

// Builds the panel and wires its re-runs to the session. Without a session it still works, as an
// empty list whose re-run signal leads nowhere.
TerminalBlocksPanel *TerminalBlocksPanel::forSession(TerminalSession *session, QWidget *parent)
{
    auto *panel = new TerminalBlocksPanel(session ? session->blockRecorder() : nullptr, parent);
    if (session) {
        // The session is the context object, so the connection ends with it and the captured
        // pointer is not used afterwards. The panel is the sender, so it exists whenever this
        // runs.
        connect(panel, &TerminalBlocksPanel::rerunRequested, session, [session, panel](const TerminalBlock &block) {
            // The same guard as every command the agent runs: a blocked line is not typed.
            const CommandGuard::GuardResult answer = CommandGuard().evaluate(block.command, ApprovalMode::riskBased);
            if (answer.isBlocked) {
                const QString reason = answer.blockReason.value_or(CommandGuard::blockedReason);
                QToolTip::showText(panel->mapToGlobal(QPoint(8, 8)), reason, panel);
                // Sent as well as shown, so a listener learns of the refusal without reading the
                // tool tip.
                Q_EMIT panel->rerunRefused(reason);
                return;
            }
            session->sendCommand(block.command);
        });
    }
    return panel;
}

// Finds where a row's button is, in viewport coordinates, or returns a null rectangle when it is
// not showing. The layout is asked for all buttons, then the same condition as in buttons() is
// applied: the pointer is on the row, or the row is open.
QRect TerminalBlocksPanel::actionRect(const QModelIndex &index, TerminalBlockRowLogic::Action action) const
{
    const QRect row = m_list->visualRect(index);
    const TerminalBlockListRow &listed = m_model->rowAt(index.row());
    const bool hovering = row.contains(m_list->viewport()->mapFromGlobal(QCursor::pos()));
    for (const auto &[rect, button] : layoutRow(listed, row, rowFonts(m_list->font()), true).buttons) {
        if (button.action == action && (hovering || listed.expanded))
            return rect;
    }
    return {};
}

// Applies a query at once, both for the delay timer and for callers that set one from code.
void TerminalBlocksPanel::setQuery(const QString &query)
{
    if (m_search->text() != query) {
        // Without the blocker, textChanged would start the delay again for a query that is being
        // applied right here.
        const QSignalBlocker quiet(m_search);
        m_search->setText(query);
    }
    // Drops a search still waiting on text typed earlier.
    m_searchDelay.stop();
    m_model->setQuery(query);
    // Needed even if no row changes: when all 5 blocks match, the list may stay the same while the
    // counter goes from "5" to "5 de 5".
    refreshChrome();
}

// Applies the theme's colours to what holds them fixed: pixmaps, style sheets and palettes. Rows
// need nothing here, as their colours are read while painting.
void TerminalBlocksPanel::restyle()
{
    const QColor secondary = OrvTheme::textSecondary();
    const qreal dpr = devicePixelRatioF();
    m_headerIcon->setPixmap(symbolPixmap(QStringLiteral("square.stack.3d.up"), 12, secondary, dpr));
    m_close->setIcon(symbolIcon(QStringLiteral("xmark"), secondary));
    // A capsule: the radius is half the label's height.
    const int radius = (QFontMetrics(m_count->font()).height() + 2) / 2;
    // The 2 added to the text height is the 1px of padding above and below, so a text 14 pixels
    // high gives a radius of 8. The two figures have to change together.
    m_count->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; padding: 1px 5px; }")
                               .arg(rgba(secondary), rgba(OrvTheme::accentDim()))
                               .arg(radius));
    QPalette dividerPalette = m_divider->palette();
    dividerPalette.setColor(QPalette::Window, OrvTheme::border());
    m_divider->setPalette(dividerPalette);
    OrvTheme::setTextColor(m_emptyTitle, secondary);
    OrvTheme::setTextColor(m_emptyHint, withAlpha(secondary, 0.8));
    // The list sits on the panel's surface.
    QPalette listPalette = m_list->viewport()->palette();
    listPalette.setColor(QPalette::Window, OrvTheme::surface());
    listPalette.setColor(QPalette::Base, OrvTheme::surface());
    m_list->viewport()->setPalette(listPalette);
    m_list->setPalette(listPalette);
    // The empty page gets the same surface, so switching between it and the list does not change
    // the background.
    m_content->widget(0)->setPalette(listPalette);
    m_content->widget(0)->setAutoFillBackground(true);
    refreshChrome();
}

void TerminalBlocksPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // restyle() sets palettes on child widgets and not on the panel itself, so it does not trigger
    // this event again.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        restyle();
}

void TerminalBlocksPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The panel paints its own surface because automatic background filling is turned off in the
    // constructor.
    painter.fillRect(rect(), OrvTheme::surface());
}

void TerminalBlocksPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Whether the shell integration is active is not announced on its own.
    refreshChrome();
}

// Brings everything around the rows in line with the model. It can be called at any time and as
// often as needed, since it works from the current state and not from what changed.
void TerminalBlocksPanel::refreshChrome()
{
    const bool active = m_recorder && m_recorder->isShellIntegrationActive();
    const bool searching = m_model->isSearching();
    const QString count = TerminalBlocksPanelLogic::countText(m_model->rowCount(), m_model->blockCount(), searching);
    m_count->setText(count);
    m_count->setVisible(!count.isEmpty());
    // An empty list has two meanings: a search without hits, or no blocks at all. The title, hint
    // and icon are chosen by this flag.
    const bool noHits = searching && m_model->rowCount() == 0;
    m_emptyTitle->setText(noHits ? TerminalBlocksPanelLogic::noHitsTitle() : TerminalBlocksPanelLogic::emptyTitle(active));
    m_emptyHint->setText(noHits ? TerminalBlocksPanelLogic::noHitsHint(m_model->query())
                                : TerminalBlocksPanelLogic::emptyHint(active));
    m_emptyIcon->setPixmap(symbolPixmap(noHits ? QStringLiteral("magnifyingglass") : QStringLiteral("square.stack.3d.up.slash"),
                                        22, withAlpha(OrvTheme::textSecondary(), 0.6), devicePixelRatioF()));
    m_content->setCurrentIndex(m_model->rowCount() == 0 ? 0 : 1);
    syncOutputs();
    const bool running = std::any_of(m_model->rows().cbegin(), m_model->rows().cend(),
                                     [](const TerminalBlockListRow &row) { return row.block.isRunning(); });
    // Starting an active timer resets its interval, so output arriving faster than every 80 ms
    // would keep the spinner from moving.
    if (running && !m_spinner.isActive())
        m_spinner.start();
    else if (!running)
        m_spinner.stop();
}

void TerminalBlocksPanel::syncOutputs()
{
    // An open row with output shows it in a box of its own; every other row has none.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        // Compares what the row should have with what is open and acts on the difference; a box
        // that stays is only given its current text. An open row whose output is still empty gets
        // its box once output arrives.
        const QModelIndex index = m_model->index(row);
        const TerminalBlockListRow &listed = m_model->rowAt(row);
        const bool wanted = listed.expanded && !listed.block.output.isEmpty();
        if (wanted && !m_list->isPersistentEditorOpen(index))
            m_list->openPersistentEditor(index);
        else if (!wanted && m_list->isPersistentEditorOpen(index))
            m_list->closePersistentEditor(index);
        else if (wanted)
            m_delegate->setEditorData(m_list->indexWidget(index), index);
    }
}

// Takes left clicks and pointer moves from the list's viewport. True consumes an event, false lets
// the view have it.
bool TerminalBlocksPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_list->viewport())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove) {
        // The button under the pointer lights up.
        const QModelIndex index = m_list->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        // The whole row is repainted and not just the button, so one the pointer has left loses
        // its highlight too.
        if (index.isValid())
            m_list->viewport()->update(m_list->visualRect(index));
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease &&
        event->type() != QEvent::MouseButtonDblClick)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Other buttons pass through, which keeps the right click working for the context menu.
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    const QModelIndex index = m_list->indexAt(at);
    // Below the last row there is nothing to act on.
    if (!index.isValid())
        return false;
    if (event->type() != QEvent::MouseButtonRelease)
        return true; // no selection, no drag: a row opens on release
    // Follows the row if others are inserted above it before the deferred call runs, and turns
    // invalid if the row is removed.
    const QPersistentModelIndex target(index);
    std::optional<TerminalBlockRowLogic::Action> action;
    // Laid out as hovered because the click itself puts the pointer on the row, so the buttons
    // tested are the ones shown.
    for (const auto &[rect, button] : m_delegate->layout(index, m_list->visualRect(index), true).buttons) {
        if (rect.contains(at))
            action = button.action;
    }
    // Later: a re-run or a toggle changes the list under this event.
    QTimer::singleShot(0, this, [this, target, action] {
        // The row can have gone in the meantime, and the click then has no effect.
        if (!target.isValid())
            return;
        // A release that hit none of the buttons opens or closes the row.
        if (action)
            perform(target, *action);
        else
            toggle(target);
    });
    return true;
}

// Passes the block's id, not its row number, because the model keeps open rows by id. The view
// then follows through the model's signals.
void TerminalBlocksPanel::toggle(const QModelIndex &index)
{
    m_model->toggle(m_model->rowAt(index.row()).block.id);
}

void TerminalBlocksPanel::perform(const QModelIndex &index, TerminalBlockRowLogic::Action action)
{
    // A copy, because a re-run can make the recorder change the list while the signal is still
    // being handled.
    const TerminalBlock block = m_model->rowAt(index.row()).block;
    if (action == TerminalBlockRowLogic::Action::rerun) {
        // Tested again at this point, since the block's state can differ from when the button or
        // menu entry was offered.
        if (block.canRerun())
            Q_EMIT rerunRequested(block);
        return;
    }
    copyToClipboard(TerminalBlockRowLogic(block, QDir::homePath()).copyText(action));
}

void TerminalBlocksPanel::showMenu(const QPoint &position)
{
    // The menu can stay open while blocks come and go, so the row is held by an index that moves
    // with it.
    const QPersistentModelIndex index(m_list->indexAt(position));
    if (!index.isValid())
        return;
    // Not on the stack: the panel goes with its tab, which can close while the menu is open.
    auto *menu = new QMenu(this);
    // Deletes the menu once it closes; otherwise each right click would leave one behind as a
    // child of the panel.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const TerminalBlockRowLogic logic(m_model->rowAt(index.row()).block, QDir::homePath());
    for (const TerminalBlockRowLogic::MenuEntry &entry : logic.menuEntries()) {
        if (entry.title.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(entry.title);
        action->setEnabled(entry.enabled);
        const TerminalBlockRowLogic::Action kind = entry.action;
        // Captures the index and the action, not the block, so perform() reads the row as it is
        // when the entry is chosen.
        connect(action, &QAction::triggered, this, [this, index, kind] {
            if (index.isValid())
                perform(index, kind);
        });
    }
    // popup() returns at once, unlike exec(), so no nested event loop runs inside this method.
    menu->popup(m_list->viewport()->mapToGlobal(position));
}

// Advances the shared step and repaints the running rows alone, leaving finished ones untouched.
// refreshChrome() stops the timer once no row is running.
void TerminalBlocksPanel::tickSpinners()
{
    ++m_delegate->spinnerStep;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->rowAt(row).block.isRunning())
            m_list->viewport()->update(m_list->visualRect(m_model->index(row)));
    }
}

} // namespace orv

#include "moc_TerminalBlocksPanel.cpp"
