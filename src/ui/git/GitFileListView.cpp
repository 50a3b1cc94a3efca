/*
 * Paints a scrollable list of changed files and turns mouse, drag, menu and screen-reader input
 * into callbacks. The rows are not widgets: painting, hit testing and accessibility share one
 * geometry, computed from the row index, the fixed row height and the scroll position. Selection
 * is held as a set of paths handed in from outside, so a click only reports itself and the owner
 * answers with setSelection. Press, move and release share m_pressed, m_pressPoint and m_dragging
 * to tell a tap from a drag.
 */
#include "ui/git/GitFileListView.h"

#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/git/GitColors.h"
#include "ui/git/GitWidgets.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QUrl>

namespace orv {

namespace {
constexpr int kHPad = 8;
constexpr int kPathWidth = 120;
constexpr int kDiffButton = 16;

// The name a row shows: the last component, also of an untracked folder, which git
// reports with a trailing slash.
QString rowName(const QString &path)
{
    // QFileInfo gives an empty file name for a path ending in a slash, so the slashes go first:
    // "src/new/" becomes "src/new" and shows as "new".
    QStringView trimmed(path);
    while (trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return QFileInfo(trimmed.toString()).fileName();
}

// The change a row's icon shows, in words.
QString fileChangeWord(GitFileStatusKind kind)
{
    switch (kind) {
    case GitFileStatusKind::modified:
        return QStringLiteral("modificado");
    case GitFileStatusKind::added:
        return QStringLiteral("adicionado");
    case GitFileStatusKind::deleted:
        return QStringLiteral("removido");
    case GitFileStatusKind::renamed:
        return QStringLiteral("renomeado");
    case GitFileStatusKind::copied:
        return QStringLiteral("copiado");
    case GitFileStatusKind::untracked:
        return QStringLiteral("não rastreado");
    case GitFileStatusKind::unmerged:
        return QStringLiteral("em conflito");
    }
    return {};
}
} // namespace

GitFileListView::GitFileListView(bool isStaged, Callbacks callbacks, QWidget *parent)
    : QAbstractScrollArea(parent), m_isStaged(isStaged), m_callbacks(std::move(callbacks))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, Qt sends move events only while a button is down, and the hover fill and
    // diff button would not follow the pointer.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    const QFontMetrics metrics(GitWidgets::font(11));
    // Every row has this height, which lets positions be computed by multiplication and rows be
    // found by division.
    m_rowHeight = metrics.height() + 8;
    PaintedListAccessible::install();
    setAccessibleName(isStaged ? QStringLiteral("Arquivos no stage") : QStringLiteral("Arquivos alterados"));
}

void GitFileListView::setFiles(const QList<GitFileStatus> &files)
{
    m_files = files;
    // Hover is an index, not a file, so one past the end of a shorter list has to go. An index
    // still in range stays, even if another file now sits there.
    if (m_hovered >= m_files.size())
        m_hovered = -1;
    PaintedListAccessible::rowsChanged(this);
    relayout();
    viewport()->update();
}

void GitFileListView::setSelection(const QSet<QString> &selected)
{
    // Kept by path, so the selection still fits its files after setFiles reorders or replaces the
    // rows.
    m_selected = selected;
    viewport()->update();
    PaintedListAccessible::selectionChanged(this);
}

void GitFileListView::setRepoPath(const QString &repoPath)
{
    // No repaint: the path is used only when a drag's data is built.
    m_repoPath = repoPath;
}

void GitFileListView::relayout()
{
    // The range is the part that does not fit: 30 rows of 22 in a 200-pixel viewport give 660 -
    // 200 = 460. Five rows need 110, and the negative result is clamped to 0. It depends on both
    // row count and viewport height, so setFiles and resizeEvent both call this.
    verticalScrollBar()->setRange(0, std::max(0, int(m_files.size()) * m_rowHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(m_rowHeight);
}

void GitFileListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

QRect GitFileListView::rowRect(qsizetype index) const
{
    // In viewport coordinates: with rows of 22 scrolled by 30, row 3 starts at 66 - 30 = 36. The
    // index is not checked, and rows scrolled out get a rectangle outside the viewport.
    return QRect(0, int(index) * m_rowHeight - verticalScrollBar()->value(), viewport()->width(), m_rowHeight);
}

QRect GitFileListView::diffButtonRect(qsizetype index) const
{
    const QRect row = rowRect(index);
    // Must match the path column computed in paintEvent, or clicks would miss the drawn icon. In a
    // row 300 wide the column is min(120, 100) = 100, so the button's left edge is 299 - 8 - 100 -
    // 6 - 16 = 169.
    const int pathWidth = std::min(kPathWidth, row.width() / 3);
    return QRect(row.right() - kHPad - pathWidth - 6 - kDiffButton, row.top() + (row.height() - kDiffButton) / 2,
                 kDiffButton, kDiffButton);
}

qsizetype GitFileListView::rowAt(const QPoint &point) const
{
    // Adding the scroll offset turns the viewport position into a list position. Space below the
    // last row gives -1.
    const int row = (point.y() + verticalScrollBar()->value()) / std::max(1, m_rowHeight);
    return row >= 0 && row < m_files.size() ? row : -1;
}

void GitFileListView::setHoveredRow(qsizetype row)
{
    // Runs on each mouse move, so staying within one row costs no repaint.
    if (row == m_hovered)
        return;
    m_hovered = row;
    viewport()->update();
}

void GitFileListView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const int top = verticalScrollBar()->value();
    const qsizetype first = top / std::max(1, m_rowHeight);
    // Rows cut by the lower edge are included: scrolled by 50 in a 200-pixel viewport with rows of
    // 22, rows 2 to 11 are painted. For an empty list last is -1 and the loop does not run.
    const qsizetype last = std::min(m_files.size() - 1, qsizetype((top + viewport()->height()) / std::max(1, m_rowHeight)));
    const QFont nameFont = GitWidgets::font(11);
    const QFont pathFont = GitWidgets::font(9);
    const qreal dpr = devicePixelRatioF();
    m_lastPainted = 0;
    for (qsizetype index = first; index <= last; ++index) {
        const GitFileStatus &file = m_files.at(index);
        const QRect row = rowRect(index);
        const bool selected = m_selected.contains(file.path);
        // Selection wins over hover for the fill, and below it also replaces the change icon with
        // a check mark.
        if (selected || index == m_hovered) {
            QPainterPath path;
            path.addRoundedRect(QRectF(row), 3, 3);
            painter.fillPath(path, selected ? OrvTheme::accentDim() : OrvTheme::surfaceHover());
        }
        const QString symbol = selected ? QStringLiteral("checkmark.circle.fill") : GitStagingLogic::statusSymbol(file.status);
        const QColor tint = selected ? OrvTheme::accent() : GitColors::named(GitStagingLogic::statusColorName(file.status));
        const QPixmap icon = symbolPixmap(symbol, 11, tint, dpr);
        const QRect iconBox(row.left() + kHPad, row.top(), 14, row.height());
        painter.drawPixmap(iconBox.center().x() - 5, iconBox.center().y() - 5, icon);
        const int pathWidth = std::min(kPathWidth, row.width() / 3);
        const QRect pathBox(row.right() - kHPad - pathWidth, row.top(), pathWidth, row.height());
        // The name ends 6 pixels before the path column, or before the diff button on the hovered
        // row, so its text shortens while the pointer is there.
        int nameRight = pathBox.left() - 6;
        if (index == m_hovered) {
            const QRect button = diffButtonRect(index);
            painter.drawPixmap(button.center().x() - 6, button.center().y() - 6,
                               symbolPixmap(QStringLiteral("doc.text.magnifyingglass"), 12, OrvTheme::textSecondary(), dpr));
            nameRight = button.left() - 6;
        }
        // In a very narrow list the remaining width can turn negative; it is clamped to an empty
        // box.
        const QRect nameBox(iconBox.right() + 6, row.top(), std::max(0, nameRight - iconBox.right() - 6), row.height());
        painter.setFont(nameFont);
        painter.setPen(OrvTheme::textPrimary());
        const QString name = rowName(file.path);
        painter.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(nameFont).elidedText(name, Qt::ElideMiddle, nameBox.width()));
        painter.setFont(pathFont);
        painter.setPen(withAlpha(OrvTheme::textSecondary(), 0.6));
        // Elided on the left, so the end of a long path, nearest the file, stays readable.
        painter.drawText(pathBox, Qt::AlignVCenter | Qt::AlignRight,
                         QFontMetrics(pathFont).elidedText(file.path, Qt::ElideLeft, pathBox.width()));
        ++m_lastPainted;
    }
}

void GitFileListView::mousePressEvent(QMouseEvent *event)
{
    // Other buttons store -1, which keeps them from starting a drag or completing a tap.
    m_pressed = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
    m_pressPoint = event->position().toPoint();
    m_dragging = false;
}

void GitFileListView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    // Comes before the drag checks so that hover follows the pointer with no button held.
    setHoveredRow(rowAt(point));
    if (m_pressed < 0 || !(event->buttons() & Qt::LeftButton) || m_dragging)
        return;
    // Small movements during a click stay below the platform's drag distance and still count as a
    // tap.
    if ((point - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    // Set before exec, which runs until the drop, and left set afterwards, so a release that still
    // arrives is not taken for a tap. The next press or release clears it.
    m_dragging = true;
    auto *drag = new QDrag(this);
    drag->setMimeData(dragData(m_pressed));
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    m_pressed = -1;
}

QMimeData *GitFileListView::dragData(qsizetype index) const
{
    // The caller owns the result; a QDrag takes it over in setMimeData. An index out of range
    // gives an empty object, never null.
    auto *mime = new QMimeData;
    if (index < 0 || index >= m_files.size())
        return mime;
    const GitFileStatus &file = m_files.at(index);
    // Built from the pressed row together with the whole file list, the selection and the side of
    // the list.
    const QString payload = GitStagingLogic::buildDragPayload(file, m_files, m_selected, m_isStaged);
    const QString full = m_repoPath + QLatin1Char('/') + file.path;
    // A deleted file offers no address; other applications get the file itself.
    if (!m_repoPath.isEmpty() && QFileInfo::exists(full))
        mime->setUrls({QUrl::fromLocalFile(full)});
    // The payload travels twice: as plain text, and in the list's own format together with the
    // repository path.
    mime->setText(payload);
    mime->setData(QString::fromLatin1(GitStagingLogic::kMimeType), GitStagingLogic::encodeDrag(m_repoPath, payload));
    return mime;
}

void GitFileListView::mouseReleaseEvent(QMouseEvent *event)
{
    const qsizetype index = rowAt(event->position().toPoint());
    // A tap needs press and release on the same row; sliding to another row before letting go
    // cancels it.
    if (event->button() == Qt::LeftButton && !m_dragging && index >= 0 && index == m_pressed) {
        // A copy, because the callback may call setFiles and replace the list the reference would
        // point into.
        const GitFileStatus file = m_files.at(index);
        // The button is drawn on the hovered row alone, so its area on another row counts as part
        // of the row.
        if (index == m_hovered && diffButtonRect(index).contains(event->position().toPoint())) {
            if (m_callbacks.onViewDiff)
                m_callbacks.onViewDiff(file);
        } else if (m_callbacks.onTap) {
            const Qt::KeyboardModifiers keys = event->modifiers();
            m_callbacks.onTap(file, index,
                              {keys.testFlag(Qt::ShiftModifier), keys.testFlag(Qt::ControlModifier)});
        }
    }
    m_pressed = -1;
    m_dragging = false;
}

void GitFileListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const qsizetype index = rowAt(event->position().toPoint());
    // Qt delivers press, release, double click, release. The first release has already reported a
    // tap, and the second finds m_pressed at -1, so a double click gives one onTap followed by one
    // onDoubleTap.
    if (event->button() == Qt::LeftButton && index >= 0 && m_callbacks.onDoubleTap)
        m_callbacks.onDoubleTap(m_files.at(index));
}

void GitFileListView::leaveEvent(QEvent *event)
{
    setHoveredRow(-1);
    QAbstractScrollArea::leaveEvent(event);
}

// As drawn: the change the icon shows, the name, the path.
QString GitFileListView::accessibleRowText(int row) const
{
    if (row < 0 || row >= m_files.size())
        return {};
    const GitFileStatus &file = m_files.at(row);
    return fileChangeWord(file.status) + QStringLiteral(", ") + rowName(file.path) + QStringLiteral(", ") +
           file.path;
}

bool GitFileListView::accessibleRowSelected(int row) const
{
    return row >= 0 && row < m_files.size() && m_selected.contains(m_files.at(row).path);
}

bool GitFileListView::accessibleActivateRow(int row)
{
    if (row < 0 || row >= m_files.size() || !m_callbacks.onTap)
        return false;
    // Sent without modifiers, so activation through accessibility acts as a plain click.
    m_callbacks.onTap(m_files.at(row), row, {});
    return true;
}

QStringList GitFileListView::menuTitles(qsizetype index) const
{
    // The empty string stands for the separator. contextMenuEvent picks titles by position (0, 2
    // and 3), so both have to change together.
    QStringList titles{QStringLiteral("Ver Diff"), QString(), QStringLiteral("Stage/Unstage")};
    if (index >= 0 && index < m_files.size() && GitStagingLogic::offersSelectionEntry(m_selected, m_files.at(index).path))
        titles << QStringLiteral("Stage/Unstage %1 selecionados").arg(m_selected.size());
    return titles;
}

void GitFileListView::contextMenuEvent(QContextMenuEvent *event)
{
    const qsizetype index = rowAt(event->pos());
    if (index < 0)
        return;
    const GitFileStatus file = m_files.at(index);
    // Not on the stack: the list's panel can be rebuilt while the menu is open.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QStringList titles = menuTitles(index);
    // The entries capture a copy of the file, not the index, because the list can change while the
    // menu is open.
    menu->addAction(titles.at(0), this, [this, file] {
        if (m_callbacks.onViewDiff)
            m_callbacks.onViewDiff(file);
    });
    menu->addSeparator();
    menu->addAction(titles.at(2), this, [this, file] {
        if (m_callbacks.onDoubleTap)
            m_callbacks.onDoubleTap(file);
    });
    // A fourth title exists only when menuTitles offered the selection entry; this action concerns
    // the whole selection and passes no file.
    if (titles.size() > 3) {
        menu->addAction(titles.at(3), this, [this] {
            if (m_callbacks.onSelectionAction)
                m_callbacks.onSelectionAction();
        });
    }
    // Returns at once, unlike exec, so nothing after this call may count on a choice having been
    // made.
    menu->popup(event->globalPos());
}

} // namespace orv

#include "moc_GitFileListView.cpp"
