/*
 * Paints the explorer's rows and header by hand and turns mouse, key and drop events into calls on
 * the pane and the item callbacks. The pane owns selection, sorting and renaming; its signals lead
 * back here to a repaint, a reload or a new place for the rename field. Rows are a copy in m_rows,
 * addressed by index until the next reloadRows(). All rows have one height except the one being
 * renamed, which grows by m_renameExtra to hold an error message, so positions must go through
 * rowTop(), rowRect() and rowAtContentY() and not be multiplied out elsewhere.
 */
#include "ui/explorer/ExplorerListView.h"

#include "files/FileItemProvider.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/explorer/ExplorerItemChrome.h"
#include "ui/explorer/ExplorerListAccessible.h"
#include "ui/explorer/ExplorerListLogic.h"
#include "ui/explorer/ExplorerRename.h"
#include "ui/explorer/FileExplorerLogic.h"
#include "ui/explorer/MacOSTag.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace orv {

namespace {

using namespace ExplorerListLogic;

// The cells of a row or of the header inside `rect` (already inset): name, size, date,
// kind, tags.
QList<QRect> columns(const QRect &rect)
{
    QList<QRect> cells;
    int x = rect.left();
    // A dropped column still gets a rectangle, of zero width, so callers can go on using fixed
    // indexes.
    for (int width : columnWidths(rect.width())) {
        cells.append(QRect(x, rect.top(), width, rect.height()));
        x += width;
    }
    return cells;
}

QFont listMonoFont(const QFont &base, qreal points)
{
    // The family comes from the system's fixed font, the size from the scaled interface font, so
    // both texts grow together.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(scaledFont(base, points).pointSizeF());
    return font;
}

// The ids of the shown folders that hold a ".git" entry (file or folder).
QSet<QString> gitFolders(const QList<FileItem> &items)
{
    // Runs on a worker thread, so it works on the list it is given and must not touch the view.
    // Checking the disk here keeps a slow drive from holding up the GUI.
    QSet<QString> found;
    int checked = 0;
    for (const FileItem &item : items) {
        // Items that come from an archive are not looked up on disk and do not count towards the
        // limit below.
        if (!item.isDirectory || item.archiveOrigin)
            continue;
        // A folder of tens of thousands of sub-folders: the first ones are enough.
        if (++checked > 5000)
            break;
        if (QFileInfo::exists(item.path + QStringLiteral("/.git")))
            found.insert(item.id);
    }
    return found;
}

} // namespace

// ---- Header ---------------------------------------------------------------------------

ExplorerListHeader::ExplorerListHeader(FileExplorerLogic &pane, QWidget *parent) : QWidget(parent), m_pane(pane)
{
    setObjectName(QStringLiteral("explorerListHeader"));
    setFixedHeight(24);
    setCursor(Qt::ArrowCursor);
    // A repaint is enough on either signal, because the sort field and order are read from the
    // provider while painting.
    connect(&m_pane, &FileExplorerLogic::viewSettingsChanged, this, qOverload<>(&QWidget::update));
    connect(&m_pane.provider(), &FileItemProvider::itemsChanged, this, qOverload<>(&QWidget::update));
}

void ExplorerListHeader::setTrailingInset(int inset)
{
    // Set to the width of the list's scroll bar, this makes the header's columns drop and line up
    // with those of the narrower viewport.
    m_trailingInset = inset;
    update();
}

QSize ExplorerListHeader::sizeHint() const
{
    return QSize(400, 24);
}

QList<QRect> ExplorerListHeader::cellRects() const
{
    // The inset is taken twice on each side, 16 pixels, as for the rows. A header 400 wide without
    // trailing inset thus shares out 368, which drops tags and kind and leaves the name 168.
    return columns(rect().adjusted(kInset + kInset, 0, -kInset - kInset - m_trailingInset, 0));
}

void ExplorerListHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), withAlpha(OrvTheme::surface(), 0.4));
    p.fillRect(QRect(0, height() - 1, width(), 1), OrvTheme::border());
    const FileItemProvider &provider = m_pane.provider();
    const QList<HeaderCell> cells = headerCells(provider.sortField, provider.sortOrder);
    const QList<QRect> rects = cellRects();
    const QFont font = scaledFont(this->font(), 10, QFont::DemiBold);
    p.setFont(font);
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const HeaderCell &cell = cells.at(i);
        const QRect r = rects.at(i);
        // The chevron is a pixmap that no cell rectangle clips, so a dropped sort column would
        // still show it over its neighbour.
        if (r.width() == 0)
            continue;
        const QColor color = cell.isSortField ? OrvTheme::accent() : OrvTheme::textSecondary();
        p.setPen(color);
        const Qt::Alignment align = cell.field ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
        p.drawText(r, align, cell.title);
        if (!cell.chevron.isEmpty()) {
            const int textWidth = QFontMetrics(font).horizontalAdvance(cell.title);
            const QPixmap chevron = symbolPixmap(cell.chevron, 8, OrvTheme::accent(), devicePixelRatioF());
            p.drawPixmap(QPoint(r.left() + textWidth + 3, r.center().y() - 4), chevron);
        }
    }
}

void ExplorerListHeader::mouseReleaseEvent(QMouseEvent *event)
{
    const FileItemProvider &provider = m_pane.provider();
    const QList<HeaderCell> cells = headerCells(provider.sortField, provider.sortOrder);
    const QList<QRect> rects = cellRects();
    for (qsizetype i = 0; i < cells.size(); ++i) {
        // A zero-width rectangle contains no point, so a dropped column cannot be hit, and Tags
        // has no field to sort by.
        if (rects.at(i).contains(event->position().toPoint()) && cells.at(i).field) {
            m_pane.chooseSortField(*cells.at(i).field);
            return;
        }
    }
}

// ---- List ------------------------------------------------------------------------------

ExplorerListView::ExplorerListView(FileExplorerLogic &pane, ExplorerItemCallbacks callbacks, QWidget *parent)
    : QAbstractScrollArea(parent), m_pane(pane), m_callbacks(std::move(callbacks))
{
    // Before anything asks for this widget's accessible interface, which is then kept.
    ExplorerListAccessible::install();
    setObjectName(QStringLiteral("explorerList"));
    setAccessibleName(QStringLiteral("Itens da pasta"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Room for the text plus 12 pixels, but at least 30: a font 22 high gives rows of 34, one 15
    // high gives 30.
    m_rowHeight = std::max(30, QFontMetrics(scaledFont(font(), 12)).height() + 12);
    verticalScrollBar()->setSingleStep(m_rowHeight);

    // Children of the list, not of its viewport: the list's accessible table is their
    // parent, so a screen reader finds them in it.
    m_renameField = new QLineEdit(this);
    m_renameField->setObjectName(QStringLiteral("renameField"));
    m_renameField->setAccessibleName(QStringLiteral("Novo nome"));
    m_renameField->setFont(scaledFont(font(), 12));
    m_renameField->hide();
    // Lets eventFilter() see Return and Escape before the field handles them.
    m_renameField->installEventFilter(this);
    m_renameError = new QLabel(this);
    m_renameError->setObjectName(QStringLiteral("renameError"));
    m_renameError->setTextFormat(Qt::PlainText);
    m_renameError->setWordWrap(true);
    m_renameError->setFont(scaledFont(font(), 11));
    OrvTheme::setTextColor(m_renameError, OrvTheme::orange());
    m_renameError->hide();
    connect(m_renameField, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Read before the pane answers: its change signal puts the kept text into the field,
        // which moves the cursor to the end.
        const int cursor = m_renameField->cursorPosition();
        const QString kept = m_pane.editRenameText(text);
        if (kept != text) {
            // Counts what cleaning took away left of the cursor. If one character before a cursor
            // at 3 is dropped, the cursor goes to 2 and stays beside the same letter.
            const int removedBefore = int(cursor - ExplorerRename::cleaned(text.left(cursor)).size());
            // setText() does not emit textEdited, so this does not call the handler again.
            m_renameField->setText(kept);
            m_renameField->setCursorPosition(std::max(0, cursor - removedBefore));
        }
    });

    connect(&m_pane, &FileExplorerLogic::displayedItemsChanged, this, &ExplorerListView::reloadRows);
    connect(&m_pane, &FileExplorerLogic::selectionChanged, this, [this] {
        viewport()->update();
        ExplorerListAccessible::selectionChanged(this);
    });
    connect(&m_pane, &FileExplorerLogic::highlightChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&m_pane, &FileExplorerLogic::renameChanged, this, &ExplorerListView::placeRenameField);
    connect(&m_pane.provider(), &FileItemProvider::currentPathChanged, this, [this] {
        verticalScrollBar()->setValue(0);
    });
    // The signals report later changes only, so the first rows are fetched here.
    reloadRows();
}

ExplorerListView::~ExplorerListView() = default;

void ExplorerListView::reloadRows()
{
    // The copy must be replaced first, since everything after it reads m_rows. placeRenameField()
    // then finds the renamed item's row anew, because its index may have changed, and corrects the
    // scroll range if the extra height did. Until the new git read ends, m_gitFolders keeps the
    // former ids.
    m_rows = m_pane.displayedItems();
    ExplorerListAccessible::rowsChanged(this);
    updateScrollRange();
    readGitFolders();
    placeRenameField();
    viewport()->update();
}

void ExplorerListView::readGitFolders()
{
    // Reads can overlap when rows change quickly. The number taken here lets just the latest one
    // deliver its result; an older one finishing late is dropped.
    const quint64 generation = ++m_gitGeneration;
    auto *watcher = new QFutureWatcher<QSet<QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        // Comes before the generation test so that outdated watchers are freed too.
        watcher->deleteLater();
        if (generation != m_gitGeneration)
            return;
        m_gitFolders = watcher->result();
        viewport()->update();
    });
    // The task gets its own copy of the rows, so a reload meanwhile does not disturb it. The
    // future is set after connecting, so that the finish cannot be missed.
    watcher->setFuture(QtConcurrent::run(&gitFolders, m_rows));
}

void ExplorerListView::updateScrollRange()
{
    // Ten rows of 30 with 20 extra make 320; in a viewport 200 high the bar runs from 0 to 120.
    const int total = int(m_rows.size()) * m_rowHeight + m_renameExtra;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
    // The bar may not be visible yet when the rows first overflow, so the overflow itself counts
    // as well.
    const int width = verticalScrollBar()->isVisible() || total > viewport()->height()
                          ? verticalScrollBar()->sizeHint().width()
                          : 0;
    if (width != m_lastScrollBarWidth) {
        m_lastScrollBarWidth = width;
        Q_EMIT scrollBarVisibilityChanged(width);
    }
}

int ExplorerListView::rowTop(int row) const
{
    // With rows of 30, row 2 renamed and 20 extra, row 2 still starts at 60 but row 3 at 110.
    return row * m_rowHeight + (m_renameRow >= 0 && row > m_renameRow ? m_renameExtra : 0);
}

// The inverse of rowTop(), for a y in content coordinates that is not negative. The result can lie
// past the last row, so callers limit it to m_rows.
int ExplorerListView::rowAtContentY(int y) const
{
    if (m_renameRow >= 0 && m_renameExtra > 0) {
        // With rows of 30, row 2 renamed and 20 extra, the grown row spans 60 to 110: y 95 gives
        // 2, where plain division would give 3, and y 115 gives (115 - 20) / 30 = 3.
        const int grownEnd = rowTop(m_renameRow) + m_rowHeight + m_renameExtra;
        if (y >= grownEnd)
            return (y - m_renameExtra) / m_rowHeight;
        if (y >= rowTop(m_renameRow))
            return m_renameRow;
    }
    return y / m_rowHeight;
}

QRect ExplorerListView::rowRect(int row) const
{
    const int height = m_rowHeight + (row == m_renameRow ? m_renameExtra : 0);
    // In viewport coordinates: a row scrolled off above has a negative top.
    return QRect(0, rowTop(row) - verticalScrollBar()->value(), viewport()->width(), height);
}

int ExplorerListView::rowAt(const QPoint &point) const
{
    // Division rounds towards zero, so without this a point slightly above the viewport would hit
    // row 0.
    if (point.y() < 0)
        return -1;
    const int row = rowAtContentY(point.y() + verticalScrollBar()->value());
    if (row < 0 || row >= m_rows.size())
        return -1;
    return row;
}

QList<QRect> ExplorerListView::cellRects(const QRect &rowRect) const
{
    return columns(rowRect.adjusted(kInset + kInset, 0, -kInset - kInset, 0));
}

void ExplorerListView::scrollToAnchor()
{
    const auto anchor = m_pane.selection().anchor();
    if (!anchor)
        return;
    // An anchor that is not among the shown rows leaves the scroll position alone.
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).id == *anchor) {
            scrollToRow(row);
            return;
        }
    }
}

void ExplorerListView::scrollToRow(int row)
{
    // Scrolls as little as needed: a row above goes to the top edge, a row below to the bottom
    // edge. Row 10 of height 30 in a viewport of 200 sets the bar to 300 + 30 - 200 = 130. A row
    // fully in view moves nothing.
    const QRect r = rowRect(row);
    if (r.top() < 0)
        verticalScrollBar()->setValue(rowTop(row));
    else if (r.bottom() > viewport()->height())
        verticalScrollBar()->setValue(rowTop(row) + r.height() - viewport()->height());
}

// Covers the rows in view, not the whole folder, which keeps it cheap enough for the marquee to
// ask on each mouse move. An empty list gives a last row of -1 and no frames.
QHash<QString, QRectF> ExplorerListView::rowFrames() const
{
    QHash<QString, QRectF> frames;
    const int first = rowAtContentY(verticalScrollBar()->value());
    const int last =
        std::min<int>(int(m_rows.size()) - 1, rowAtContentY(verticalScrollBar()->value() + viewport()->height()));
    for (int row = std::max(0, first); row <= last; ++row)
        frames.insert(m_rows.at(row).id, QRectF(rowRect(row)));
    return frames;
}

void ExplorerListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The height changes the scroll range; the width changes the name cell and how the rename
    // message wraps, and with it the row's extra height.
    updateScrollRange();
    placeRenameField();
}

void ExplorerListView::scrollContentsBy(int, int)
{
    // The rename field is a child of the list and does not move with the painted rows, so it is
    // placed again on each scroll.
    placeRenameField();
    viewport()->update();
}

void ExplorerListView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int first = rowAtContentY(verticalScrollBar()->value());
    const int last = rowAtContentY(verticalScrollBar()->value() + viewport()->height());
    // Starts and ends with rows that may be partly in view; the second test ends the loop where a
    // short list leaves space below.
    for (int row = std::max(0, first); row <= last && row < m_rows.size(); ++row)
        paintRow(p, row, rowRect(row));
    // Drawn after the rows so that the band lies over them.
    if (const auto band = m_marquee.rect()) {
        p.setPen(QPen(withAlpha(OrvTheme::accent(), 0.6), 1));
        p.setBrush(withAlpha(OrvTheme::accent(), 0.12));
        p.drawRect(*band);
    }
}

void ExplorerListView::paintRow(QPainter &p, int row, const QRect &rect)
{
    const FileItem &item = m_rows.at(row);
    const bool selected = m_pane.selection().contains(item.id);
    const bool highlighted = m_pane.isAgentHighlighted(item);
    const RowLook look = rowLook(selected, highlighted);
    const QRectF box = QRectF(rect).adjusted(kInset, 1, -kInset, -1);
    if (look.background.alpha() > 0 || look.border.alpha() > 0) {
        QPainterPath shape;
        // A pen is centred on its path, so moving in by half its width keeps the border inside the
        // box.
        shape.addRoundedRect(box.adjusted(look.borderWidth / 2, look.borderWidth / 2, -look.borderWidth / 2,
                                          -look.borderWidth / 2),
                             4, 4);
        p.fillPath(shape, look.background);
        p.setPen(QPen(look.border, look.borderWidth));
        p.drawPath(shape);
    }
    // The cells keep to the row's own height; a rename message fills the rest below.
    const QRect line(rect.topLeft(), QSize(rect.width(), m_rowHeight));
    const QList<QRect> cells = columns(line.adjusted(kInset + kInset, 5, -kInset - kInset, -5));

    // Name: icon, then the name (or nothing while the rename field stands there).
    const QRect nameCell = cells.at(0);
    const QColor tint = color(iconTint(item, m_gitFolders.contains(item.id)));
    const QPixmap icon = symbolPixmap(item.sfSymbol(), 14, tint, devicePixelRatioF());
    p.drawPixmap(QPoint(nameCell.left() + 3, nameCell.center().y() - 7), icon);
    // Without an open rename there is no id, which equals no item's id, so the name is drawn.
    const bool renaming = m_pane.rename().itemId() == item.id;
    if (!renaming) {
        QFont nameFont = scaledFont(font(), 12, item.isDirectory ? QFont::Medium : QFont::Normal);
        p.setFont(nameFont);
        p.setPen(item.isHidden ? withAlpha(OrvTheme::textSecondary(), 0.5) : OrvTheme::textPrimary());
        // The 28 pixels clear the icon, and placeRenameField() uses the same offset to put the
        // field where the name stood. Change both together.
        const QRect textRect = nameCell.adjusted(28, 0, -8, 0);
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(nameFont).elidedText(item.name, Qt::ElideMiddle, textRect.width()));
    }
    p.setPen(OrvTheme::textSecondary());
    p.setFont(listMonoFont(font(), 11));
    p.drawText(cells.at(1), Qt::AlignLeft | Qt::AlignVCenter, item.formattedSize());
    p.setFont(scaledFont(font(), 11));
    p.drawText(cells.at(2), Qt::AlignLeft | Qt::AlignVCenter, formatDate(item.modifiedDate));
    p.drawText(cells.at(3), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(item.typeDescription(), Qt::ElideRight, cells.at(3).width() - 4));
    // The dots are ellipses that no cell clips, so they would show even in a dropped column.
    if (cells.at(4).width() == 0)
        return;
    const TagDots dots = tagDots(item.tags);
    qreal x = cells.at(4).left();
    const qreal y = cells.at(4).center().y() - 4;
    p.setPen(Qt::NoPen);
    // Dots are 8 wide and 10 apart, so four take 40 of the column's 60 pixels and the count
    // follows there.
    for (const QString &tag : dots.shown) {
        p.setBrush(MacOSTag::colorFor(tag));
        p.drawEllipse(QRectF(x, y, 8, 8));
        x += 10;
    }
    if (!dots.more.isEmpty()) {
        p.setPen(OrvTheme::textSecondary());
        p.setFont(scaledFont(font(), 8));
        p.drawText(QRectF(x, cells.at(4).top(), 30, cells.at(4).height()), Qt::AlignLeft | Qt::AlignVCenter, dots.more);
    }
}

// Brings field, message and row height in line with the pane's rename. It may be called at any
// time and as often as needed: from reloads, resizes, scrolling and the pane's own signal.
void ExplorerListView::placeRenameField()
{
    const auto id = m_pane.rename().itemId();
    // Stays -1 both without a rename and when the item is not shown; the field is then hidden, but
    // the pane's rename is not cancelled here.
    int row = -1;
    if (id) {
        for (int i = 0; i < m_rows.size(); ++i) {
            if (m_rows.at(i).id == *id) {
                row = i;
                break;
            }
        }
    }
    const auto error = row >= 0 ? m_pane.rename().error() : std::nullopt;
    const QString said = error.value_or(QString());
    if (m_renameField->accessibleDescription() != said)
        m_renameField->setAccessibleDescription(said);
    if (row < 0) {
        // Read before hiding, because a hidden widget loses the focus. The list takes it back
        // below so that its keys go on working.
        const bool hadFocus = m_renameField->hasFocus();
        m_renameField->hide();
        m_renameError->hide();
        m_renameShownFor.reset();
        // Both values are cleared before updateScrollRange(), which can scroll and so enter this
        // function again.
        if (std::exchange(m_renameRow, -1) >= 0 && std::exchange(m_renameExtra, 0) > 0)
            updateScrollRange();
        if (hadFocus)
            setFocus(Qt::OtherFocusReason);
        viewport()->update();
        return;
    }
    // Field and message lie in the list's own coordinates, over its viewport.
    const QPoint origin = viewport()->pos();
    const int fieldHeight = m_renameField->sizeHint().height();
    const int fieldTop = (m_rowHeight - fieldHeight) / 2; // within the row
    const QRect nameCell = columns(rowRect(row).adjusted(kInset + kInset, 0, -kInset - kInset, 0)).at(0);
    const int fieldLeft = nameCell.left() + 28;
    const int messageWidth = std::max(80, viewport()->width() - fieldLeft - kInset - kInset);
    m_renameError->setText(said);
    const int messageHeight = error ? m_renameError->heightForWidth(messageWidth) : 0;
    // The row grows by the message, so nothing is laid over the next one.
    const int messageTop = std::max(m_rowHeight, fieldTop + fieldHeight + 2);
    // With rows of 30 and a field 24 high, the field starts at 3 and the message at max(30, 29) =
    // 30; a message 16 high then adds 30 - 30 + 16 + 4 = 20.
    const int extra = error ? messageTop - m_rowHeight + messageHeight + 4 : 0;
    if (row != m_renameRow || extra != m_renameExtra) {
        // Stored before updateScrollRange(): a changed range can scroll and call back into this
        // function, which then finds nothing changed and does not recurse further.
        m_renameRow = row;
        m_renameExtra = extra;
        updateScrollRange();
    }
    // Computed after the range update, since that may have moved the scroll position and the row's
    // top.
    const QRect r = rowRect(row).translated(origin);
    m_renameField->setGeometry(origin.x() + fieldLeft, r.top() + fieldTop, std::min(240, nameCell.width() - 36),
                               fieldHeight);
    // setText() moves the cursor to the end, so it is called only when the texts differ; otherwise
    // each scroll would disturb the typing.
    if (m_renameField->text() != m_pane.rename().text())
        m_renameField->setText(m_pane.rename().text());
    m_renameError->setAccessibleName(said);
    m_renameError->setGeometry(origin.x() + fieldLeft, r.top() + messageTop, messageWidth, messageHeight);
    m_renameError->setVisible(error.has_value());
    m_renameError->raise();
    m_renameField->show();
    // Focus and selection are set once per opened rename, not on each later placement. Hiding the
    // field clears m_renameShownFor, so renaming the same item again counts as new.
    if (m_renameShownFor != id) {
        m_renameShownFor = id;
        const QString name = m_pane.rename().text();
        // On the next turn, once the field is on screen: the focus, then the base name.
        QTimer::singleShot(0, m_renameField, [this, name] {
            m_renameField->setFocus(Qt::OtherFocusReason);
            if (const auto range = ExplorerRename::basenameSelection(name))
                m_renameField->setSelection(range->first, range->second);
        });
    }
    viewport()->update();
}

bool ExplorerListView::event(QEvent *event)
{
    // Qt asks this before it tries shortcuts. Accepting makes the key arrive as a normal press in
    // keyPressEvent(), so list keys win over a window shortcut. The last argument, true, sets the
    // question apart from the real press.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (m_pane.handleListKeyPress(key->key(), key->text(), key->modifiers(), true) ==
            FileExplorerLogic::KeyAnswer::handled) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool ExplorerListView::viewportEvent(QEvent *event)
{
    return QAbstractScrollArea::viewportEvent(event);
}

bool ExplorerListView::eventFilter(QObject *watched, QEvent *event)
{
    // Return commits here and goes no further: a line edit passes Return on to its parent
    // after returnPressed, where the list would open the item the rename just closed.
    if (watched == m_renameField && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The key is swallowed even if the rename has closed or its item is gone.
            if (const auto id = m_pane.rename().itemId()) {
                if (const auto item = m_pane.item(*id))
                    m_pane.commitRename(*item);
            }
            event->accept();
            return true;
        }
    }
    if (watched == m_renameField && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Escape arrives twice, as the override question and then as the press. Both are accepted,
        // so no shortcut takes the key, but the rename is cancelled on the press alone.
        if (event->type() == QEvent::KeyPress)
            m_pane.cancelRename();
        event->accept();
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void ExplorerListView::keyPressEvent(QKeyEvent *event)
{
    if (m_pane.handleListKeyPress(event->key(), event->text(), event->modifiers()) ==
        FileExplorerLogic::KeyAnswer::handled) {
        const int key = event->key();
        // The pane has handled the key by now, so the anchor read here is the current one.
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Home || key == Qt::Key_End)
            scrollToAnchor();
        return;
    }
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // The base class scrolls by a page; the selection stays as it is.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    default:
        event->ignore();
    }
}

void ExplorerListView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // A press is just noted. Whether it becomes a click, a file drag or a marquee is settled by
    // the moves and the release that follow.
    m_pressPoint = event->position().toPoint();
    m_pressRow = rowAt(*m_pressPoint);
    m_dragStarted = false;
}

void ExplorerListView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressPoint || !(event->buttons() & Qt::LeftButton) || m_dragStarted)
        return;
    const QPoint point = event->position().toPoint();
    const int distance = (point - *m_pressPoint).manhattanLength();
    // A press on a row can lead to a file drag but not to a marquee, which has to start on empty
    // space.
    if (m_pressRow >= 0) {
        if (distance < QApplication::startDragDistance() || m_pane.rename().isOpen())
            return;
        m_dragStarted = true;
        // A copy, because a reload during the drag would replace m_rows under a reference.
        const FileItem item = m_rows.at(m_pressRow);
        // The whole selection goes along only if the dragged item belongs to it; otherwise that
        // item is dragged alone.
        const bool selected = m_pane.selection().contains(item.id) && m_pane.offersMultiDrag();
        // Cleared before the drag starts, so a release that comes afterwards is not taken for a
        // click.
        m_pressPoint.reset();
        ExplorerItemChrome::startDrag(this, item, m_callbacks, selected);
        return;
    }
    // The 6 pixels hold only until the band runs; after that it may shrink below them again.
    if (!m_marquee.isRunning() && distance < 6)
        return;
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    const bool adding = held.testFlag(Qt::ShiftModifier) || held.testFlag(Qt::ControlModifier);
    // No value means the selection is to stay as it is. The frames are taken anew at each move,
    // since the list may have scrolled.
    if (const auto selection = m_marquee.update(*m_pressPoint, point, rowFrames(), m_pane.selectedItems(), adding))
        m_pane.setSelectedItems(*selection);
    viewport()->update();
}

void ExplorerListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressPoint) {
        m_pressPoint.reset();
        return;
    }
    // Read before end(), which stops the marquee.
    const bool band = m_marquee.isRunning();
    m_marquee.end();
    m_pressPoint.reset();
    viewport()->update();
    if (band || m_dragStarted)
        return;
    // The rows may have been reloaded since the press, so the index is checked again.
    if (m_pressRow >= 0 && m_pressRow < m_rows.size()) {
        if (m_callbacks.onClick)
            m_callbacks.onClick(m_rows.at(m_pressRow));
        return;
    }
    // A click on empty list space: an open rename is committed, the selection emptied.
    m_pane.commitOpenRename();
    // Comes after the commit, so the rename is dealt with while its item can still be selected.
    m_pane.setSelectedItems({});
}

void ExplorerListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press arrives here and not in mousePressEvent(), so m_pressPoint stays empty and
    // the release after it reports no second click.
    const int row = rowAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && row >= 0 && m_callbacks.onDoubleClick)
        m_callbacks.onDoubleClick(m_rows.at(row));
}

void ExplorerListView::contextMenuEvent(QContextMenuEvent *event)
{
    const int row = rowAt(event->pos());
    if (row < 0)
        return;
    // Copied because the callback below may lead to a reload before the menu is shown.
    const FileItem item = m_rows.at(row);
    // Runs before the menu is built, so that the menu sees whatever the callback changed.
    if (m_callbacks.onRightClick)
        m_callbacks.onRightClick(item);
    ExplorerItemChrome::showContextMenu(this, m_pane.explorerServices(), item, m_pane.provider(), m_callbacks,
                                        event->globalPos());
}

void ExplorerListView::dragEnterEvent(QDragEnterEvent *event)
{
    // Entering tests just what is carried; dragMoveEvent() then decides row by row, so the cursor
    // can cross rows that refuse and still reach one that accepts.
    if (ExplorerItemChrome::carriesFiles(event->mimeData()))
        event->acceptProposedAction();
}

void ExplorerListView::dragMoveEvent(QDragMoveEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    if (row >= 0 && ExplorerItemChrome::acceptsDrop(m_rows.at(row), m_callbacks))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ExplorerListView::dropEvent(QDropEvent *event)
{
    // The row is looked up again from the drop point, and empty space takes no drop.
    const int row = rowAt(event->position().toPoint());
    if (row < 0 || !ExplorerItemChrome::drop(m_rows.at(row), m_callbacks, event))
        event->ignore();
}

} // namespace orv

#include "moc_ExplorerListView.cpp"
