/*
 * Shows a chain of folders as columns side by side, with a preview of the file clicked last. A
 * click in a column is queued to the view's clickEntry(), which tells the pane through its
 * callbacks, updates m_logic and calls rebuild(). That discards the columns and makes new ones
 * from m_logic.path(), each listing its folder on a worker thread. Columns are short-lived, so
 * open folders and clicks are kept in m_logic and the pane's selection in m_selectedItems, both
 * read while painting. Calls that may outlast a column are tied to the view.
 */
#include "ui/explorer/ExplorerColumnView.h"

#include "platform/DisplayFormat.h"

#include "files/FileItemProvider.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/explorer/ExplorerItemChrome.h"
#include "ui/explorer/ExplorerPaths.h"
#include "ui/explorer/FilePreviewLogic.h"
#include "ui/explorer/ThumbnailCache.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace orv {

namespace {

constexpr int kColumnWidth = 220;
// Rows are not widgets: painting, hit testing, accessible rectangles and the column's height are
// all computed from this value. Row 3 begins at y = 66.
constexpr int kRowHeight = 22;
constexpr int kPreviewWidth = 286;

QIcon iconFor(const ColumnEntry &entry)
{
    static QFileIconProvider provider;
    static QHash<QString, QIcon> bySuffix;
    if (entry.isDirectory)
        return provider.icon(QFileIconProvider::Folder);
    // Icons are cached by suffix in lower case, so "A.PDF" and "b.pdf" share one, and the first
    // file met with a suffix settles the icon for the rest. Files without a suffix share one entry
    // too. This spares a lookup for each row at each paint.
    const QString suffix = QFileInfo(entry.name).suffix().toLower();
    auto found = bySuffix.find(suffix);
    if (found == bySuffix.end())
        found = bySuffix.insert(suffix, provider.icon(QFileInfo(entry.path)));
    return *found;
}

QWidget *verticalDivider(QWidget *parent)
{
    return dividerLine(Qt::Vertical, parent);
}

} // namespace

// ---- Preview -------------------------------------------------------------------------------

QString ExplorerColumnPreview::typeText(const QString &path)
{
    // suffix() takes what follows the last dot: "a.tar.gz" gives "GZ".
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? QStringLiteral("—") : suffix.toUpper();
}

ExplorerColumnPreview::ExplorerColumnPreview(const QString &path, QWidget *parent) : QWidget(parent), m_path(path)
{
    setObjectName(QStringLiteral("columnPreview"));
    setFixedWidth(kPreviewWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    const QFileInfo info(path);
    m_picture = new QLabel(this);
    m_picture->setAlignment(Qt::AlignCenter);
    // The file type's icon stands in at once. It stays for kinds that are not decoded and for
    // images whose thumbnail fails.
    m_picture->setPixmap(QFileIconProvider().icon(info).pixmap(96, 96));
    column->addWidget(m_picture);
    auto *name = new QLabel(info.fileName(), this);
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    name->setFont(scaledFont(font(), 12, QFont::Medium));
    // Room for three wrapped lines, so a very long name cannot push the details down.
    name->setMaximumHeight(QFontMetrics(name->font()).lineSpacing() * 3 + 2);
    column->addWidget(name);

    // Kept as a member so that metadata() returns the same texts as the labels show. A file that
    // has vanished gets dashes for its size and date.
    m_metadata = {
        {QStringLiteral("Tamanho"), info.exists() ? formattedByteCount(info.size()) : QStringLiteral("—")},
        {QStringLiteral("Modificado"),
         info.lastModified().isValid() ? DisplayFormat::numericDateTime(info.lastModified()) : QStringLiteral("—")},
        {QStringLiteral("Tipo"), typeText(path)},
    };
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    for (const auto &[label, value] : m_metadata) {
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        auto *l = new QLabel(label, this);
        l->setFont(scaledFont(font(), 10));
        OrvTheme::setTextColor(l, OrvTheme::textSecondary());
        auto *v = new QLabel(value, this);
        v->setTextFormat(Qt::PlainText);
        v->setFont(scaledFont(font(), 10));
        OrvTheme::setTextColor(v, OrvTheme::textPrimary());
        line->addWidget(l);
        line->addStretch(1);
        line->addWidget(v);
        lines->addLayout(line);
    }
    column->addLayout(lines);
    column->addStretch(1);

    if (FilePreviewLogic::decodedImageKinds().contains(info.suffix().toLower())) {
        // The watcher is a child of the preview. If the preview is deleted while the thumbnail is
        // being made, the watcher goes with it and the handler does not run on a dead widget.
        auto *watcher = new QFutureWatcher<std::optional<QImage>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            // Deferred, because the watcher is still emitting its signal; its result can be read
            // below.
            watcher->deleteLater();
            const auto image = watcher->result();
            if (!image)
                return;
            const qreal dpr = devicePixelRatioF();
            // The box is measured in device pixels. At a ratio of 2 it is 360 x 280, so a 400 x
            // 200 thumbnail becomes 360 x 180 and is shown at 180 x 90.
            QImage fitted = image->scaled(QSize(180, 140) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QPixmap pixmap(fitted.size());
            // The corners outside the rounded clip must stay transparent; a new pixmap has
            // undefined content.
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(pixmap.rect()), 6 * dpr, 6 * dpr);
            p.setClipPath(clip);
            p.drawImage(0, 0, fitted);
            p.end();
            // Set only after painting has ended: the clip and the image above are laid out in
            // device pixels.
            pixmap.setDevicePixelRatio(dpr);
            m_picture->setPixmap(pixmap);
        });
        // The worker gets the path by value and touches no widget.
        watcher->setFuture(QtConcurrent::run(&ThumbnailCache::generateThumbnail, path, 400));
    }
}

QList<std::pair<QString, QString>> ExplorerColumnPreview::metadata() const
{
    return m_metadata;
}

// ---- One column -----------------------------------------------------------------------------

ExplorerColumn::ExplorerColumn(ExplorerColumnView &view, const QString &folder, int level, QWidget *parent)
    : QWidget(parent), m_view(view), m_folder(folder), m_level(level)
{
    setObjectName(QStringLiteral("explorerColumn"));
    setAcceptDrops(true);
    setFixedWidth(kColumnWidth);
    PaintedListAccessible::install();
    // A root such as "/" has an empty file name, so the full path is announced instead.
    setAccessibleName(QFileInfo(folder).fileName().isEmpty() ? folder : QFileInfo(folder).fileName());
}

void ExplorerColumn::load(bool showHidden)
{
    // Numbers the request so that a late answer to an older load() is dropped: if a second call
    // raises m_generation to 2 while the first still runs, the result carrying 1 no longer
    // matches.
    const quint64 generation = ++m_generation;
    auto *watcher = new QFutureWatcher<QList<ColumnEntry>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        m_entries = watcher->result();
        m_loaded = true;
        // Reported only once m_entries holds the new rows, since the accessible row methods read
        // from it.
        PaintedListAccessible::rowsChanged(this);
        // The surrounding scroll area does not resize the column, so this height sets how far it
        // scrolls: 50 entries make 1100 pixels. An empty folder still gets a height of 1.
        setFixedHeight(std::max(1, int(m_entries.size()) * kRowHeight));
        updateGeometry();
        update();
    });
    // The folder is copied for the worker, which runs a static function and never touches this
    // column.
    watcher->setFuture(QtConcurrent::run(&ExplorerColumnLogic::contents, m_folder, showHidden));
}

QSize ExplorerColumn::sizeHint() const
{
    return QSize(kColumnWidth, std::max(1, int(m_entries.size()) * kRowHeight));
}

bool ExplorerColumn::isHighlighted(const ColumnEntry &entry) const
{
    // A row is lit when the pane has it selected or when it was the last one clicked in this
    // folder. The second case keeps an opened folder marked after the selection has moved to a
    // column further right.
    return m_view.m_selectedItems.contains(entry.path) || m_view.m_logic.selectionIn(m_folder) == entry.path;
}

int ExplorerColumn::rowAt(const QPoint &point) const
{
    const int row = point.y() / kRowHeight;
    // The sign has to be tested apart: integer division turns y = -5 into row 0. Below the last
    // entry the answer is -1 as well.
    return point.y() >= 0 && row < m_entries.size() ? row : -1;
}

QString ExplorerColumn::accessibleRowText(int row) const
{
    if (row < 0 || row >= m_entries.size())
        return {};
    const ColumnEntry &entry = m_entries.at(row);
    return entry.isDirectory ? entry.name + QStringLiteral(", pasta") : entry.name;
}

QRect ExplorerColumn::accessibleRowRect(int row) const
{
    return QRect(0, row * kRowHeight, width(), kRowHeight);
}

bool ExplorerColumn::accessibleRowSelected(int row) const
{
    return row >= 0 && row < m_entries.size() && isHighlighted(m_entries.at(row));
}

// As a click does: the folder opens its column, the file its preview.
bool ExplorerColumn::accessibleActivateRow(int row)
{
    if (row < 0 || row >= m_entries.size())
        return false;
    // Queued, with level and path copied, because clickEntry() may discard this column while the
    // accessibility call is still running in it.
    QMetaObject::invokeMethod(&m_view, [view = &m_view, level = m_level, path = m_entries.at(row).path] {
        view->clickEntry(level, path, false);
    }, Qt::QueuedConnection);
    return true;
}

void ExplorerColumn::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QRect area = event->rect();
    // Only rows touching the exposed area are painted: y from 44 to 109 gives rows 2 to 4.
    const int first = std::max(0, area.top() / kRowHeight);
    const int last = std::min<int>(int(m_entries.size()) - 1, area.bottom() / kRowHeight);
    const QFont font = scaledFont(this->font(), 12);
    p.setFont(font);
    for (int row = first; row <= last; ++row) {
        const ColumnEntry &entry = m_entries.at(row);
        const QRect rect(0, row * kRowHeight, width(), kRowHeight);
        const bool highlighted = isHighlighted(entry);
        if (highlighted)
            p.fillRect(rect, OrvTheme::accent());
        const QRect inner = rect.adjusted(8, 0, -8, 0);
        iconFor(entry).paint(&p, QRect(inner.left(), inner.center().y() - 8, 16, 16));
        int right = inner.right();
        if (entry.isDirectory) {
            const QColor tint = highlighted ? withAlpha(Qt::white, 0.8) : OrvTheme::textSecondary();
            p.drawPixmap(QPoint(right - 8, inner.center().y() - 4),
                         symbolPixmap(QStringLiteral("chevron.right"), 8, tint, devicePixelRatioF()));
            right -= 12;
        }
        p.setPen(highlighted ? QColor(Qt::white) : OrvTheme::textPrimary());
        // The name starts 22 pixels in, after the 16-pixel icon and a gap. In a 220-pixel column
        // that leaves 179 pixels for a file and 167 for a folder, whose chevron takes 12 more.
        const QRect text(inner.left() + 22, inner.top(), right - inner.left() - 24, inner.height());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font).elidedText(entry.name, Qt::ElideMiddle, text.width()));
    }
}

void ExplorerColumn::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A set m_pressPoint also means that a click may be under way. Starting a drag or releasing
    // the button clears it.
    m_pressPoint = event->position().toPoint();
    m_pressRow = rowAt(*m_pressPoint);
}

void ExplorerColumn::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressPoint || m_pressRow < 0 || !(event->buttons() & Qt::LeftButton))
        return;
    // Below the system's drag distance the movement still counts as a click.
    if ((event->position().toPoint() - *m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    const FileItem item = m_view.makeItem(m_entries.at(m_pressRow).path);
    // Cleared before the drag starts, so that a release afterwards is not taken for a click.
    m_pressPoint.reset();
    const bool selected = m_view.m_selectedItems.contains(item.id);
    ExplorerItemChrome::startDrag(this, item, m_view.m_callbacks, selected);
}

void ExplorerColumn::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressPoint || event->button() != Qt::LeftButton)
        return;
    m_pressPoint.reset();
    // The listing may have been loaded again since the press and be shorter now.
    if (m_pressRow < 0 || m_pressRow >= m_entries.size())
        return;
    const bool command = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    // The view rebuilds its columns: this column may be gone after the call.
    QMetaObject::invokeMethod(&m_view, [view = &m_view, level = m_level, path = m_entries.at(m_pressRow).path, command] {
        view->clickEntry(level, path, command);
    }, Qt::QueuedConnection);
}

// This leaves m_pressPoint unset, so the release that ends a double click brings no further single
// click.
void ExplorerColumn::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || row < 0 || !m_view.m_callbacks.onDoubleClick)
        return;
    const FileItem item = m_view.makeItem(m_entries.at(row).path);
    // The callbacks and the item are copied into the queued call, so it does not depend on this
    // column still existing.
    QMetaObject::invokeMethod(&m_view, [callbacks = m_view.m_callbacks, item] { callbacks.onDoubleClick(item); },
                              Qt::QueuedConnection);
}

void ExplorerColumn::contextMenuEvent(QContextMenuEvent *event)
{
    const int row = rowAt(event->pos());
    if (row < 0)
        return;
    const FileItem item = m_view.makeItem(m_entries.at(row).path);
    // The pane hears of the item before its menu opens.
    if (m_view.m_callbacks.onRightClick)
        m_view.m_callbacks.onRightClick(item);
    // The columns are rebuilt whenever the listing changes: the menu, and the dialogs its
    // entries open, belong to the view, which stays.
    ExplorerItemChrome::showContextMenu(&m_view, m_view.m_services, item, m_view.m_provider, m_view.m_callbacks,
                                        event->globalPos());
}

void ExplorerColumn::dragEnterEvent(QDragEnterEvent *event)
{
    // Entering asks only whether files are carried; which row can take them is decided at each
    // move.
    if (ExplorerItemChrome::carriesFiles(event->mimeData()))
        event->acceptProposedAction();
}

void ExplorerColumn::dragMoveEvent(QDragMoveEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    // Only a folder row is a target, and only when the pane handles drops; elsewhere the cursor
    // shows a refusal.
    if (row >= 0 && m_entries.at(row).isDirectory && m_view.m_callbacks.onDrop)
        event->acceptProposedAction();
    else
        event->ignore();
}

void ExplorerColumn::dropEvent(QDropEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    if (row < 0 || !ExplorerItemChrome::drop(m_view.makeItem(m_entries.at(row).path), m_view.m_callbacks, event))
        event->ignore();
}

// ---- The strip ---------------------------------------------------------------------------------

ExplorerColumnView::ExplorerColumnView(const ExplorerServices &services, FileItemProvider &provider, ExplorerItemCallbacks callbacks,
                                       QWidget *parent)
    : QScrollArea(parent), m_services(services), m_provider(provider), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("explorerColumns"));
    setFrameShape(QFrame::NoFrame);
    // The strip fills the viewport's height, and vertical scrolling is left to the area around
    // each column.
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    m_strip = new QWidget;
    m_row = new QHBoxLayout(m_strip);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    setWidget(m_strip);
    // The columns list their folders again whenever the pane's listing changes.
    connect(&m_provider, &FileItemProvider::itemsChanged, this, [this] {
        // A hidden view skips the work, as showEvent() builds the columns anew. The false keeps
        // the horizontal position, since the user did not navigate.
        if (isVisible())
            rebuild(false);
    });
}

ExplorerColumnView::~ExplorerColumnView() = default;

void ExplorerColumnView::setRoot(const QString &root, bool showHidden)
{
    // Setting the same root and flag again leaves the opened columns alone; a change to either
    // goes back to the root column.
    const bool changed = root != m_root || showHidden != m_showHidden;
    m_root = root;
    m_showHidden = showHidden;
    if (changed)
        resetColumns();
}

void ExplorerColumnView::setSelectedItems(const QSet<QString> &ids)
{
    if (ids == m_selectedItems)
        return;
    m_selectedItems = ids;
    // A repaint is enough: the columns read m_selectedItems through isHighlighted() while
    // painting.
    for (ExplorerColumn *column : columns())
        column->update();
}

void ExplorerColumnView::resetColumns()
{
    m_logic.reset(m_root);
    rebuild(true);
}

void ExplorerColumnView::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored,
    // and must not close the opened columns. Being shown by the program starts again at the root.
    if (!event->spontaneous())
        resetColumns();
}

void ExplorerColumnView::keyPressEvent(QKeyEvent *event)
{
    // The columns have no keys of their own: the pane's keyboard works on them.
    event->ignore();
}

QList<ExplorerColumn *> ExplorerColumnView::columns() const
{
    // The columns sit inside scroll areas, so this relies on findChildren() searching through all
    // levels.
    return m_strip->findChildren<ExplorerColumn *>();
}

FileItem ExplorerColumnView::makeItem(const QString &path) const
{
    // Paths are compared in cleaned form, so "/a//b/" finds "/a/b". The provider's own item is
    // preferred; entries of deeper columns that it does not list get a fresh one.
    const QString wanted = QDir::cleanPath(path);
    for (const FileItem &item : m_provider.items()) {
        if (QDir::cleanPath(item.path) == wanted)
            return item;
    }
    return FileItem::fromPath(path);
}

bool ExplorerColumnView::isDirectory(const QString &path) const
{
    const QFileInfo info(path);
    // The same rule as in ExplorerColumnLogic::contents(): a link to a folder counts as a file, so
    // it opens no column.
    return info.isDir() && !info.isSymLink();
}

void ExplorerColumnView::clickEntry(int level, const QString &path, bool commandHeld)
{
    const FileItem item = makeItem(path);
    if (m_callbacks.onClick)
        m_callbacks.onClick(item);
    // Clicks arrive queued, and the chain may have been shortened meanwhile. The callback above
    // has already run, so the pane still learns of the click.
    if (level >= m_logic.path().size())
        return;
    const QString folder = m_logic.path().at(level);
    const bool columnsChanged = m_logic.select(path, folder, level, isDirectory(path), commandHeld);
    // With Ctrl the click concerns the pane's selection alone; columns and preview stay as they
    // are.
    if (commandHeld)
        return;
    // Rebuilt even when the chain is unchanged, because a click on another file replaces the
    // preview. A folder scrolls into view also when it was open already.
    rebuild(columnsChanged || isDirectory(path));
}

void ExplorerColumnView::rebuild(bool scrollToLast)
{
    // takeAt() hands over the layout item, which is deleted here, while its widget is only hidden
    // and deleted later, as one of its own handlers may still be running.
    while (QLayoutItem *item = m_row->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // The old preview is on its way out and must not be reached through this pointer.
    m_preview = nullptr;
    for (int level = 0; level < m_logic.path().size(); ++level) {
        auto *scroller = new QScrollArea(m_strip);
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setFixedWidth(kColumnWidth);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setWidgetResizable(false);
        auto *column = new ExplorerColumn(*this, m_logic.path().at(level), level, scroller);
        scroller->setWidget(column);
        // Returns at once: the column is empty at first and grows when its listing arrives.
        column->load(m_showHidden);
        m_row->addWidget(scroller);
        m_row->addWidget(verticalDivider(m_strip));
    }
    // Nothing is previewed unless the last column has a clicked entry that is not a folder.
    if (const auto target = m_logic.previewTarget([this](const QString &p) { return isDirectory(p); })) {
        m_preview = new ExplorerColumnPreview(*target, m_strip);
        m_row->addWidget(m_preview);
    }
    m_row->addStretch(1);
    if (scrollToLast) {
        // Waits for the event loop, so that the layout has taken in the new columns and the scroll
        // bar knows its range. Each column counts as 221 pixels with its divider: three of them in
        // a 500-pixel viewport scroll to 663 - 500 = 163.
        QTimer::singleShot(0, this, [this] {
            horizontalScrollBar()->setValue(std::max(0, int(m_logic.path().size()) * (kColumnWidth + 1) -
                                                            viewport()->width()));
        });
    }
}

} // namespace orv

#include "moc_ExplorerColumnView.cpp"
