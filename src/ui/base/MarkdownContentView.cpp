/*
 * Turns Markdown text into a vertical column of widgets. The constructor and setContent store the
 * text and hand over to rebuild, which empties the column, parses m_content into blocks and adds
 * one entry for each block in order. Text and headings become labels; the content of code and
 * tables is built first, then placed in a sideways scroller inside a rounded frame. Text colours
 * and fills are taken from the theme while an entry is built.
 */
#include "ui/base/MarkdownContentView.h"

#include "platform/DesktopOpener.h"
#include "ui/base/MarkdownBlocks.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Size and weight go through scaledFont in both cases; a monospaced font borrows just the family
// names of the system's fixed font, so code scales like the text around it.
QFont markdownFont(qreal points, QFont::Weight weight = QFont::Normal, bool monospaced = false)
{
    const QFont base = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    QFont font = scaledFont(QFont(), points, weight);
    if (monospaced)
        font.setFamilies(base.families());
    return font;
}

// A rounded frame with a fill and a 0.5-point border drawn over its content.
class RoundedFrame : public QWidget {
public:
    RoundedFrame(QColor fill, QWidget *parent) : QWidget(parent), m_fill(fill) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The inset is half the pen's width, so the stroke stays inside the widget: at a width of
        // 100 the path runs from 0.25 to 99.75 and the line covers 0 to 100.
        path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 6, 6);
        if (m_fill.isValid())
            p.fillPath(path, m_fill);
        p.setPen(QPen(OrvTheme::border(), 0.5));
        p.drawPath(path);
    }

private:
    QColor m_fill;
};

// Fixes the height to the content's size hint, so the content moves sideways and not down. The
// content must be complete and have its size before it comes here, as the area does not resize it.
// The scroll area takes ownership of it.
QScrollArea *sidewaysScroller(QWidget *content, bool indicators, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    scroll->setWidgetResizable(false);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(indicators ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    // Must follow setWidget, which switches the content's auto fill on; left on, the palette's
    // background would cover the frame's fill.
    content->setAutoFillBackground(false);
    const int bar = indicators ? scroll->horizontalScrollBar()->sizeHint().height() : 0;
    scroll->setFixedHeight(content->sizeHint().height() + bar);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return scroll;
}

} // namespace

// The layout has to exist before rebuild, which fetches it through layout(). A negative
// maxTableRows counts as 0: a table then shows its headers and, if it has rows, the footer.
MarkdownContentView::MarkdownContentView(const QString &content, qreal fontSize, int maxTableRows, QWidget *parent)
    : QWidget(parent), m_content(content), m_fontSize(fontSize), m_maxTableRows(std::max(0, maxTableRows))
{
    setObjectName(u"markdownContent"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    rebuild();
}

void MarkdownContentView::setContent(const QString &content)
{
    if (content == m_content)
        return;
    m_content = content;
    rebuild();
}

void MarkdownContentView::rebuild()
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    // takeAt hands over the layout item but does not delete its widget, so both are disposed of
    // here. The widget goes by deleteLater because a linkClicked handler may call setContent while
    // the clicked label is still emitting its signal.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const MarkdownBlock &block : MarkdownBlocks::parse(m_content)) {
        switch (block.kind) {
        case MarkdownBlock::Kind::text:
            column->addWidget(textEntry(block.text));
            break;
        case MarkdownBlock::Kind::heading:
            column->addWidget(headingEntry(block.level, block.text));
            break;
        case MarkdownBlock::Kind::codeBlock:
            column->addWidget(codeEntry(block.text));
            break;
        case MarkdownBlock::Kind::table:
            // Left alignment lets a table keep its own width instead of being stretched over the
            // column.
            column->addWidget(tableEntry(block.headers, block.rows), 0, Qt::AlignLeft);
            break;
        }
    }
}

QWidget *MarkdownContentView::textEntry(const QString &run)
{
    auto *label = new QLabel(this);
    label->setObjectName(u"markdownText"_s);
    label->setTextFormat(Qt::RichText);
    label->setText(MarkdownBlocks::inlineHtml(run));
    label->setFont(markdownFont(m_fontSize));
    OrvTheme::setTextColor(label, OrvTheme::textPrimary());
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    // If this were on, QLabel would open the address itself and not emit linkActivated, bypassing
    // the handler below.
    label->setOpenExternalLinks(false);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    connect(label, &QLabel::linkActivated, this, [this](const QString &address) {
        Q_EMIT linkClicked(address);
        DesktopOpener::openWebLink(QUrl(address));
    });
    return label;
}

QWidget *MarkdownContentView::headingEntry(int level, const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(u"markdownHeading"_s);
    label->setTextFormat(Qt::PlainText);
    // For a font size of 13, level 1 gives 17 points, level 2 gives 15 and level 3 gives 14,
    // before scaling.
    const qreal extra = level == 1 ? 4 : level == 2 ? 2 : 1;
    label->setFont(markdownFont(m_fontSize + extra, QFont::Bold));
    OrvTheme::setTextColor(label, OrvTheme::textPrimary());
    label->setWordWrap(true);
    return label;
}

QWidget *MarkdownContentView::codeEntry(const QString &code)
{
    auto *frame = new RoundedFrame(withAlpha(OrvTheme::bg(), 0.8), this);
    frame->setObjectName(u"markdownCode"_s);
    auto *pad = new QVBoxLayout(frame);
    pad->setContentsMargins(8, 8, 8, 8);
    auto *label = new QLabel(code);
    label->setObjectName(u"markdownCodeText"_s);
    label->setTextFormat(Qt::PlainText);
    label->setFont(markdownFont(m_fontSize - 1, QFont::Normal, true));
    OrvTheme::setTextColor(label, withAlpha(OrvTheme::accent(), 0.9));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(false);
    label->adjustSize();
    pad->addWidget(sidewaysScroller(label, false, frame));
    return frame;
}

// Cuts the rows first and measures the columns from the shown ones alone, so a long cell in a
// hidden row does not widen the table. The finished stack then goes into the scroller.
QWidget *MarkdownContentView::tableEntry(const QStringList &headers, const QList<QStringList> &rows)
{
    const QList<QStringList> shown = rows.mid(0, m_maxTableRows);
    const QList<qreal> widths = MarkdownBlocks::columnWidths(headers, shown);

    auto *inner = new QWidget;
    auto *stack = new QVBoxLayout(inner);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    const auto cell = [&](const QString &text, qsizetype column, bool header) {
        auto *label = new QLabel(text);
        label->setTextFormat(Qt::PlainText);
        label->setFont(header ? markdownFont(m_fontSize - 1, QFont::DemiBold)
                              : markdownFont(m_fontSize - 1, QFont::Normal, true));
        OrvTheme::setTextColor(label, header ? OrvTheme::accent() : OrvTheme::textPrimary());
        label->setContentsMargins(8, header ? 5 : 4, 8, header ? 5 : 4);
        // The 16 covers the margins of 8 left and right: a column width of 120.5 gives 120 + 16 =
        // 136. A cell beyond the last measured column gets 100 + 16.
        const int width = int(column < widths.size() ? widths.at(column) : 100) + 16;
        label->setFixedWidth(width);
        if (header) {
            label->setWordWrap(false);
        } else {
            label->setWordWrap(true);
            const QFontMetrics metrics(label->font());
            // Room for two lines plus the margins of 4 above and below: a line spacing of 17 gives
            // 42, and longer text is cut off.
            label->setMaximumHeight(metrics.lineSpacing() * 2 + 8);
        }
        return label;
    };
    const auto row = [&](const QStringList &cells, bool header, QColor background) {
        auto *line = new QWidget;
        line->setObjectName(header ? u"markdownTableHeader"_s : u"markdownTableRow"_s);
        if (background.isValid()) {
            line->setAutoFillBackground(true);
            QPalette palette = line->palette();
            palette.setColor(QPalette::Window, background);
            line->setPalette(palette);
        }
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        for (qsizetype c = 0; c < cells.size(); ++c)
            h->addWidget(cell(cells.at(c), c, header));
        // A row with fewer cells than the header is narrower and sits centred under it.
        stack->addWidget(line, 0, Qt::AlignHCenter);
        return line;
    };
    row(headers, true, OrvTheme::accentDim());
    for (qsizetype i = 0; i < shown.size(); ++i)
        row(shown.at(i), false, i % 2 == 1 ? OrvTheme::surface() : QColor());
    // With 25 rows and a limit of 20 the footer counts 5.
    if (rows.size() > shown.size()) {
        auto *footer = new QLabel(u"... e mais %1 linhas"_s.arg(rows.size() - shown.size()));
        footer->setObjectName(u"markdownTableFooter"_s);
        footer->setTextFormat(Qt::PlainText);
        footer->setAlignment(Qt::AlignCenter);
        footer->setFont(markdownFont(m_fontSize - 2));
        OrvTheme::setTextColor(footer, OrvTheme::textSecondary());
        footer->setContentsMargins(0, 4, 0, 4);
        footer->setAutoFillBackground(true);
        QPalette palette = footer->palette();
        palette.setColor(QPalette::Window, OrvTheme::surface());
        footer->setPalette(palette);
        stack->addWidget(footer);
    }
    // Has to come after the last row and the footer, because the scroller keeps the size set here.
    inner->adjustSize();

    auto *frame = new RoundedFrame(QColor(), this);
    frame->setObjectName(u"markdownTable"_s);
    auto *pad = new QVBoxLayout(frame);
    pad->setContentsMargins(0, 0, 0, 0);
    auto *scroll = sidewaysScroller(inner, true, frame);
    // Without this cap the expanding scroller would grow past a narrow table; a table wider than
    // the view scrolls.
    scroll->setMaximumWidth(inner->sizeHint().width() + 2);
    pad->addWidget(scroll);
    return frame;
}

} // namespace orv

#include "moc_MarkdownContentView.cpp"
