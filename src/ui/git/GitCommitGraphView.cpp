/*
 * Draws a commit history as a scrolling list with its graph, painting the visible rows straight
 * onto the viewport with no child widget per row. Data enters through reload, which takes commits,
 * edges and lane count from the history model and hands them to setHistory, where the scroll range
 * is recomputed. Painting, hit testing and the accessible rows share one mapping between row
 * number and y, made of the row height and the scrollbar value. The selection lives in the history
 * model: clicks write it there and its signal repaints. Menu choices go through choose, which
 * holds back two destructive ones until answerConfirm.
 */
#include "ui/git/GitCommitGraphView.h"

#include "git/GitHistoryModel.h"
#include "git/GitRefsModel.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/git/GitColors.h"
#include "ui/git/GitMenuActions.h"
#include "ui/git/GitMenus.h"
#include "ui/git/GitWidgets.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolTip>

namespace orv {

namespace GL = GitGraphLogic;

namespace {

// An empty tip means the badge gets no tooltip. The text also goes into accessibleRowText, so it
// must make sense without the icon.
struct BadgeStyle {
    QString icon;
    QFont::Weight iconWeight;
    QString text;
    qreal textPoints;
    QFont::Weight textWeight;
    QColor foreground;
    QColor background; // invalid: outline only
    QString tip;
};

// Draws a badge with its left edge at x, centred on y; returns its width.
int paintBadge(QPainter &painter, int x, int centerY, const BadgeStyle &style, qreal dpr)
{
    // The width adds both paddings, the 9 px icon, a 2 px gap and the measured text: a filled
    // badge whose text is 30 px wide takes 10 + 9 + 2 + 30 = 51 px. The caller advances by the
    // returned value, so it must match what is drawn.
    const QFont font = GitWidgets::font(style.textPoints, style.textWeight);
    const QFontMetrics metrics(font);
    const int icon = 9;
    const bool outline = !style.background.isValid();
    const int padX = outline ? 4 : 5;
    const int width = padX * 2 + icon + 2 + metrics.horizontalAdvance(style.text);
    const int height = metrics.height() + 2;
    const QRect box(x, centerY - height / 2, width, height);
    QPainterPath path;
    // The half-pixel inset puts the 1 px outline on pixel centres, inside the box.
    path.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    if (outline)
        painter.strokePath(path, QPen(style.foreground, 1));
    else
        painter.fillPath(path, style.background);
    painter.drawPixmap(x + padX, centerY - icon / 2, symbolPixmap(style.icon, icon, style.foreground, dpr));
    painter.setFont(font);
    painter.setPen(style.foreground);
    painter.drawText(QRect(x + padX + icon + 2, box.top(), width, height), Qt::AlignVCenter | Qt::AlignLeft, style.text);
    return width;
}

// The ref badges of a row, in the order they are drawn.
QList<BadgeStyle> commitBadges(const GitCommit &c)
{
    // The painter and accessibleRowText both use this list, so a change of order here changes what
    // is seen and what is read out together.
    QList<BadgeStyle> badges;
    if (c.isHead)
        badges << BadgeStyle{QStringLiteral("smallcircle.filled.circle.fill"), QFont::Normal, QStringLiteral("HEAD"), 9,
                             QFont::Bold, Qt::white, OrvTheme::red(), {}};
    for (const QString &name : GL::localBranches(c)) {
        if (GL::hasMatchingRemote(name, c.branches))
            badges << BadgeStyle{QStringLiteral("checkmark.circle.fill"), QFont::Bold, name, 9, QFont::DemiBold,
                                 Qt::white, GitColors::blue(), name + QStringLiteral(" (sincronizado com remoto)")};
        else
            badges << BadgeStyle{QStringLiteral("arrow.up.circle"), QFont::Bold, name, 9, QFont::DemiBold, Qt::white,
                                 GitColors::teal(), name + QStringLiteral(" (somente local)")};
    }
    for (const QString &name : GL::remoteBranches(c))
        badges << BadgeStyle{QStringLiteral("cloud.fill"), QFont::Normal, name, 9, QFont::Medium,
                             withAlpha(Qt::white, 0.9), withAlpha(GitColors::indigo(), 0.8), name + QStringLiteral(" (remoto)")};
    for (const QString &name : c.tags)
        badges << BadgeStyle{QStringLiteral("tag.fill"), QFont::Normal, name, 9, QFont::Medium, Qt::white,
                             OrvTheme::orange(), {}};
    // The invalid QColor makes paintBadge draw an outline with narrower padding, which sets this
    // marker apart from the filled ref badges.
    if (GL::isLocalOnly(c))
        badges << BadgeStyle{QStringLiteral("arrow.up"), QFont::Bold, QStringLiteral("local"), 8, QFont::DemiBold,
                             GitColors::teal(), QColor(), QStringLiteral("Commit ainda não está no remoto")};
    return badges;
}

} // namespace

GitCommitGraphView::GitCommitGraphView(GitHistoryModel *history, GitRefsModel *refs, QWidget *parent)
    : QAbstractScrollArea(parent), m_history(history), m_refs(refs)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(true);
    PaintedListAccessible::install();
    setAccessibleName(QStringLiteral("Histórico de commits"));
    if (m_history) {
        connect(m_history, &GitHistoryModel::historyChanged, this, &GitCommitGraphView::reload);
        connect(m_history, &GitHistoryModel::searchQueryChanged, this, &GitCommitGraphView::reload);
        // A new selection changes no row, so a repaint is enough and the scroll position stays.
        // The update goes to the viewport because that is the widget painted on; updating the
        // scroll area itself would not redraw the rows.
        connect(m_history, &GitHistoryModel::selectedCommitChanged, this, [this] {
            viewport()->update();
            PaintedListAccessible::selectionChanged(this);
        });
    }
    if (m_refs)
        connect(m_refs, &GitRefsModel::branchStateChanged, viewport(), qOverload<>(&QWidget::update));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &GitCommitGraphView::askMore);
    // The model may already hold commits, and no signal would announce those.
    reload();
}

qreal GitCommitGraphView::graphWidth() const
{
    return GL::graphWidth(m_metrics, m_maxLaneCount);
}

void GitCommitGraphView::reload()
{
    // Without a history the rows last given to setHistory stay in place.
    if (!m_history)
        return;
    setHistory(m_history->filteredCommits(), m_history->graphLines(), m_history->maxLaneCount());
    askMore();
}

void GitCommitGraphView::setHistory(QList<GitCommit> rows, QList<GitGraphLine> lines, qint64 maxLaneCount)
{
    // The rows are replaced before anything else runs: setting the scroll range below can move the
    // scrollbar, which calls askMore, and that must already see the new list.
    m_rows = std::move(rows);
    m_lines = std::move(lines);
    m_maxLaneCount = maxLaneCount;
    PaintedListAccessible::rowsChanged(this);
    relayout();
    viewport()->update();
}

void GitCommitGraphView::relayout()
{
    // The scrollbar counts pixels, not rows. With 30 px rows, 100 commits make 3000 px; in a 600
    // px viewport the range is 0 to 2400. A list shorter than the viewport gets 0 to 0, so it
    // cannot scroll.
    const int content = int(m_rows.size() * m_metrics.rowHeight);
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(int(m_metrics.rowHeight));
}

void GitCommitGraphView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
    // A taller viewport can reveal later rows without any scrolling, so the scrollbar signal alone
    // would miss this case.
    askMore();
}

void GitCommitGraphView::askMore()
{
    if (!m_history || m_rows.isEmpty())
        return;
    // Takes the row at the viewport's bottom edge, capped at the last one loaded. With 30 px rows,
    // a scroll value of 300 and a height of 600 give row 30; if only 20 rows are loaded, 19 is
    // passed. Since reload ends here too, a page that arrives but leaves the viewport unfilled
    // leads to another request.
    const int last = std::min(int(m_rows.size()) - 1,
                              int((verticalScrollBar()->value() + viewport()->height()) / m_metrics.rowHeight));
    m_history->loadMoreIfNeeded(last);
}

QRect GitCommitGraphView::rowRect(int row) const
{
    // The result is in viewport coordinates, so rows scrolled out lie above 0 or below the
    // viewport's height. The row number is not checked here.
    return QRect(0, int(row * m_metrics.rowHeight) - verticalScrollBar()->value(), viewport()->width(),
                 int(m_metrics.rowHeight));
}

int GitCommitGraphView::rowAt(int y) const
{
    // The inverse of rowRect: with 30 px rows and a scroll value of 45, y = 20 is content pixel
    // 65, hence row 2. The empty space under the last row gives -1.
    const int row = int((y + verticalScrollBar()->value()) / m_metrics.rowHeight);
    return row >= 0 && row < m_rows.size() ? row : -1;
}

void GitCommitGraphView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), OrvTheme::bg());
    // Tips are rebuilt with each frame because their rectangles move with the scroll. Clearing
    // them before the empty check keeps old badges from answering a hover once the list is empty.
    m_paintedRows = m_paintedEdges = 0;
    m_tips.clear();
    if (m_rows.isEmpty())
        return;
    const int top = verticalScrollBar()->value();
    const int n = int(m_rows.size());
    // The clamps need at least one row, which the return above ensures. They also keep the bottom
    // edge from pointing past the last commit when the list is short.
    const int first = std::clamp(int(top / m_metrics.rowHeight), 0, n - 1);
    const int last = std::clamp(int((top + viewport()->height()) / m_metrics.rowHeight), 0, n - 1);
    const std::optional<QString> selected = m_history ? m_history->selectedCommitId() : std::nullopt;
    const qreal width = graphWidth();
    const qreal dpr = devicePixelRatioF();

    // Row backgrounds first; the graph is drawn over them.
    for (int r = first; r <= last; ++r) {
        const GitCommit &c = m_rows.at(r);
        const bool isSelected = selected && *selected == c.id;
        const QColor lane = GL::laneColor(c.lane);
        const QRect band = rowRect(r);
        // Three layers, in this order: the lane's tint, the selection wash over it, and a 2 px
        // lane-coloured strip on the left that the wash must not cover.
        painter.fillRect(band, withAlpha(lane, GL::rowTintOpacity(r, isSelected)));
        if (isSelected)
            painter.fillRect(band, withAlpha(OrvTheme::accentDim(), 0.5));
        painter.fillRect(QRect(band.left(), band.top(), 2, band.height()), withAlpha(lane, isSelected ? 1.0 : 0.6));
    }

    painter.save();
    // Edge and node positions are computed for the whole history, from row 0, so the painter is
    // shifted up by the scroll value. rowRect already subtracts that value, so it must not be used
    // before the restore below.
    painter.translate(0, -top);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pointers into m_lines, valid because nothing changes that list during a frame.
    QList<const GitGraphLine *> edges;
    // Edges that cross the rows in view; the rest of the history costs one comparison each.
    for (const GitGraphLine &line : std::as_const(m_lines)) {
        // A search can leave fewer rows than the edges were laid out for; an edge with an end past
        // the list is left out.
        if (line.fromRow >= n || line.toRow >= n)
            continue;
        // An edge counts if its span overlaps the visible rows, even when both ends are out of
        // view. With rows 10 to 30 visible, 5 to 40 is kept and 2 to 9 is dropped.
        if (std::max(line.fromRow, line.toRow) < first || std::min(line.fromRow, line.toRow) > last)
            continue;
        edges << &line;
    }
    // First all the wide, faint halos, then all the solid lines. Doing both per edge would lay one
    // edge's halo over the line of an earlier one.
    for (const qreal pass : {0.15, 1.0}) {
        for (const GitGraphLine *line : std::as_const(edges)) {
            QPen pen(withAlpha(GL::toColor(line->color), pass), pass < 1 ? 6 : 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            pen.setMiterLimit(10);
            painter.strokePath(GL::edgePath(m_metrics, *line), pen);
        }
    }
    m_paintedEdges = int(edges.size());
    for (int r = first; r <= last; ++r) {
        const GitCommit &c = m_rows.at(r);
        const QColor lane = GL::laneColor(c.lane);
        // Nodes come after the edges so that their discs cover the line ends meeting there.
        const QPointF center(GL::laneX(m_metrics, c.lane), GL::rowY(m_metrics, r));
        const GL::Node node = GL::node(m_metrics, c);
        painter.setPen(Qt::NoPen);
        painter.setBrush(lane);
        painter.drawEllipse(center, node.radius, node.radius);
        if (node.center == GL::Node::Center::mergeDot) {
            painter.setBrush(withAlpha(Qt::white, 0.85));
            painter.drawEllipse(center, 2.5, 2.5);
        } else if (node.center == GL::Node::Center::ring) {
            // Filling the middle with the background colour leaves a ring 2.5 px thick and hides
            // the edge beneath it.
            painter.setBrush(OrvTheme::bg());
            painter.drawEllipse(center, node.radius - 2.5, node.radius - 2.5);
        }
    }
    painter.restore();

    const QFont hashFont = GitWidgets::font(11, QFont::Normal, true);
    const QFont subjectFont = GitWidgets::font(12);
    const QFont metaFont = GitWidgets::font(11);
    // Read once, so that all rows of a frame measure their age from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    for (int r = first; r <= last; ++r) {
        const GitCommit &c = m_rows.at(r);
        const QRect band = rowRect(r);
        const int centerY = band.center().y();
        // The text starts after the widest graph, not after the row's own lane, so the hashes line
        // up in one column.
        int x = int(width);
        const int right = band.right() - 12;
        painter.setFont(hashFont);
        painter.setPen(OrvTheme::textSecondary());
        painter.drawText(QRect(x, band.top(), 56, band.height()), Qt::AlignVCenter | Qt::AlignLeft, c.shortHash);
        x += 56 + 8;
        const QList<BadgeStyle> badges = commitBadges(c);
        for (const BadgeStyle &badge : std::as_const(badges)) {
            const int w = paintBadge(painter, x, centerY, badge, dpr);
            // The tip's area takes the row's full height, which makes it easier to hit than the
            // badge alone.
            if (!badge.tip.isEmpty())
                m_tips << Tip{QRect(x, band.top(), w, band.height()), badge.tip};
            x += w + 3;
        }
        if (!badges.isEmpty())
            x += 5;
        // Date and author are placed from the right edge and the subject gets what is left. In an
        // 800 px viewport right is 787 and dateLeft 717; an author capped at 120 px starts at 589.
        // With a 60 px graph and no badges x is 124, which leaves the subject 589 - 8 - 124 = 457
        // px.
        const int dateLeft = right - 70;
        painter.setFont(metaFont);
        painter.setPen(withAlpha(OrvTheme::textSecondary(), 0.7));
        painter.drawText(QRect(dateLeft, band.top(), 70, band.height()), Qt::AlignVCenter | Qt::AlignRight,
                         GL::relativeDate(c.date, now));
        const QFontMetrics metaMetrics(metaFont);
        const int authorWidth = std::min(120, metaMetrics.horizontalAdvance(c.authorName));
        const int authorLeft = dateLeft - 8 - authorWidth;
        painter.setPen(OrvTheme::textSecondary());
        painter.drawText(QRect(authorLeft, band.top(), authorWidth, band.height()), Qt::AlignVCenter | Qt::AlignRight,
                         metaMetrics.elidedText(c.authorName, Qt::ElideRight, authorWidth));
        painter.setFont(subjectFont);
        painter.setPen(OrvTheme::textPrimary());
        // Many badges can push x past the author; the width then becomes 0, not negative.
        const int subjectWidth = std::max(0, authorLeft - 8 - x);
        painter.drawText(QRect(x, band.top(), subjectWidth, band.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(subjectFont).elidedText(c.subject, Qt::ElideRight, subjectWidth));
        ++m_paintedRows;
    }
}

// What the row shows, left to right: hash, badges, subject, author, date.
QString GitCommitGraphView::accessibleRowText(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const GitCommit &c = m_rows.at(row);
    QStringList said{c.shortHash};
    for (const BadgeStyle &badge : commitBadges(c))
        said << badge.text;
    said << c.subject << c.authorName << GL::relativeDate(c.date, QDateTime::currentDateTime());
    // Empty parts, such as a missing author name, would otherwise leave bare commas in the joined
    // text.
    said.removeAll(QString());
    return said.join(QStringLiteral(", "));
}

bool GitCommitGraphView::accessibleRowSelected(int row) const
{
    const std::optional<QString> selected = m_history ? m_history->selectedCommitId() : std::nullopt;
    return selected && row >= 0 && row < m_rows.size() && m_rows.at(row).id == *selected;
}

int GitCommitGraphView::accessibleCurrentRow() const
{
    const std::optional<QString> selected = m_history ? m_history->selectedCommitId() : std::nullopt;
    if (!selected)
        return -1;
    // Scans for the id because the model keeps no row number. A selected commit that the search
    // has filtered out gives -1.
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).id == *selected)
            return row;
    }
    return -1;
}

// A press selects the commit, as a click does.
bool GitCommitGraphView::accessibleActivateRow(int row)
{
    if (!m_history || row < 0 || row >= m_rows.size())
        return false;
    // Writes to the model just as a mouse press does; the repaint and the accessibility notice
    // follow from its signal.
    m_history->setSelectedCommitId(m_rows.at(row).id);
    return true;
}

bool GitCommitGraphView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        for (const Tip &tip : std::as_const(m_tips)) {
            // Both the tip rectangles and the event position are in viewport coordinates. Passing
            // the rectangle on makes Qt hide the tip once the mouse leaves the badge.
            if (tip.rect.contains(help->pos())) {
                QToolTip::showText(help->globalPos(), tip.text, viewport(), tip.rect);
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void GitCommitGraphView::mousePressEvent(QMouseEvent *event)
{
    const int row = rowAt(int(event->position().y()));
    // A click below the last row leaves the selection as it is.
    if (event->button() == Qt::LeftButton && row >= 0 && m_history)
        m_history->setSelectedCommitId(m_rows.at(row).id);
}

void GitCommitGraphView::choose(int row, const GitMenuEntry &entry)
{
    // The row serves only as a range check; the operation and its hash come from the entry.
    if (row < 0 || row >= m_rows.size())
        return;
    if (entry.op == GitOp::confirmRevert || entry.op == GitOp::confirmHardReset) {
        m_confirmAction = GL::DangerousAction{entry.op == GitOp::confirmHardReset ? GL::DangerousAction::Kind::hardReset
                                                                                 : GL::DangerousAction::Kind::revert,
                                             entry.argument, entry.secondArgument};
        // The action stays pending in m_confirmAction until answerConfirm is called.
        if (!m_asksInDialog)
            return;
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Ação Destrutiva"), m_confirmAction->warningMessage(),
                        QMessageBox::NoButton, this);
        box.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
        QPushButton *confirm = box.addButton(m_confirmAction->confirmText(), QMessageBox::DestructiveRole);
        box.exec();
        // Compares with the confirm button itself, so Escape or closing the box counts as a
        // refusal.
        answerConfirm(box.clickedButton() == confirm);
        return;
    }
    GitMenuActions::run(m_refs, entry);
}

void GitCommitGraphView::answerConfirm(bool confirmed)
{
    // The action is copied and cleared before it runs, so a second answer finds nothing to do. A
    // refusal clears it as well.
    const std::optional<GL::DangerousAction> action = m_confirmAction;
    m_confirmAction.reset();
    if (!confirmed || !action || !m_refs)
        return;
    if (action->kind == GL::DangerousAction::Kind::revert)
        m_refs->revertCommit(action->hash);
    else
        m_refs->resetHard(action->hash); // raises the tab's own confirmation
}

void GitCommitGraphView::contextMenuEvent(QContextMenuEvent *event)
{
    const int row = rowAt(event->pos().y());
    if (row < 0 || !m_refs)
        return;
    // Not on the stack: the view can go with its tab's content while the menu is open.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu captures the row number, and the list may be reloaded while it is open, which is
    // why choose checks the range again.
    GitMenuActions::populate(menu, GitMenus::commit(m_rows.at(row), m_refs->currentBranch()),
                             [this, row](const GitMenuEntry &entry) { choose(row, entry); });
    menu->popup(event->globalPos());
}

} // namespace orv

#include "moc_GitCommitGraphView.cpp"
