/*
 * Shows a folder's files as a scrolling grid of tiles under a bar with an image count and a size
 * slider, and offers a single thumbnail as a widget of its own. The grid holds no items: it reads
 * the list, selection and tile size from the gallery, whose setters store a value and then repaint
 * or lay out again. Clicks leave through the item callbacks, while marquee selections and slider
 * changes leave as signals and take effect here when the owner calls the matching setter.
 * Thumbnails are requested while painting, and a later signal from the cache triggers the repaint
 * that shows them.
 */
#include "ui/explorer/ExplorerGalleryView.h"

#include "files/FileItemProvider.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/PaintedListAccessible.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/explorer/ExplorerGalleryLogic.h"
#include "ui/explorer/ExplorerItemChrome.h"
#include "ui/explorer/ThumbnailCache.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace orv {

namespace {

// A still arc, not an animation. Qt counts angles in sixteenths of a degree, anticlockwise from
// three o'clock, so this starts at the top and leaves the upper right quarter open.
void paintSpinner(QPainter &p, const QPointF &centre, qreal radius)
{
    p.save();
    p.setPen(QPen(withAlpha(OrvTheme::textSecondary(), 0.6), 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 90 * 16, 270 * 16);
    p.restore();
}

// The picture scaled to fill the square, its overflow cut, corners rounded.
void paintFilled(QPainter &p, const QImage &image, const QRectF &square, qreal radius)
{
    // The save and restore pair keeps the clip from cutting off whatever the caller paints next.
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(square, radius, radius);
    p.setClipPath(clip);
    // Expanding makes the shorter side fit: a 200 x 100 image in a 100 square stays 200 x 100 and
    // loses 50 on the left and 50 on the right.
    const QSizeF size = QSizeF(image.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(square.center().x() - size.width() / 2, square.center().y() - size.height() / 2, size.width(),
                        size.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image);
    p.restore();
}

} // namespace

// ---- The grid ---------------------------------------------------------------------------

// Screen readers get the tiles as a list in reading order (name, and the size under a
// picture).
class GalleryGrid final : public QAbstractScrollArea, public PaintedRows {
public:
    explicit GalleryGrid(ExplorerGalleryView &view) : QAbstractScrollArea(&view), m_view(view)
    {
        setObjectName(QStringLiteral("galleryGrid"));
        PaintedListAccessible::install();
        setAccessibleName(QStringLiteral("Galeria"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        viewport()->setAutoFillBackground(false);
        setFocusPolicy(Qt::StrongFocus);
        connect(&m_view.m_thumbnails, &ThumbnailCache::thumbnailReady, this,
                [this](const QString &key, const QImage &image) {
                    // The cache also reports thumbnails this grid did not ask for, or has since
                    // forgotten; those need no repaint.
                    if (!m_pending.remove(key))
                        return;
                    // A null image means no picture could be had. Remembering the key makes
                    // paintEvent draw a symbol instead of requesting the same file on each
                    // repaint.
                    if (image.isNull())
                        m_failed.insert(key);
                    viewport()->update();
                });
    }

    // Tile, a gap of 4, two lines of name, a gap of 4 and one line of size. Tiles without a size
    // line reserve the same height, which keeps the rows evenly spaced for visibleRange().
    int cellHeight() const
    {
        const int tile = m_view.m_tile;
        return tile + 4 + 2 * QFontMetrics(scaledFont(font(), 10)).lineSpacing() + 4 +
               QFontMetrics(scaledFont(font(), 9)).lineSpacing();
    }

    // Worked out afresh on each call, so painting and hit testing follow the current width and
    // tile size with no cached layout to invalidate.
    ExplorerGalleryLogic::Grid layoutGrid() const
    {
        return ExplorerGalleryLogic::grid(viewport()->width(), m_view.m_tile);
    }

    // Viewport coordinates: the content frame moved up by the scroll position. Mouse positions,
    // the marquee and the accessible rectangles share this system.
    QRect cellInView(int index) const
    {
        return ExplorerGalleryLogic::cellRect(index, layoutGrid(), m_view.m_tile, cellHeight())
            .translated(0, -verticalScrollBar()->value());
    }

    // Has to run after a change of the items, the tile size or the viewport's size, since the
    // scroll range depends on all three. Setting a shorter range also pulls the scroll position
    // back inside it.
    void relayout()
    {
        const int total = ExplorerGalleryLogic::contentHeight(m_view.m_items.size(), layoutGrid(), cellHeight());
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setSingleStep(m_view.m_tile / 2);
        // Content shorter than the viewport would give a negative maximum; 0 means there is
        // nothing to scroll.
        verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
        viewport()->update();
    }

    // The cells in view: the first and last index.
    std::pair<int, int> visibleRange() const
    {
        const auto grid = layoutGrid();
        const int rowPitch = cellHeight() + ExplorerGalleryLogic::kSpacing;
        const int top = verticalScrollBar()->value();
        const int firstRow = std::max(0, (top - ExplorerGalleryLogic::kInset) / rowPitch);
        // Errs on the generous side so that a partly visible row is not missed: at the top, with a
        // height of 400 and a pitch of 160, lastRow is 3, and with 4 columns the range ends at
        // index 15.
        const int lastRow = (top + viewport()->height()) / rowPitch + 1;
        const int first = firstRow * grid.columns;
        // An empty list gives last = -1, below first, so the loops over this range do not run.
        const int last = std::min<int>(int(m_view.m_items.size()) - 1, (lastRow + 1) * grid.columns - 1);
        return {first, last};
    }

    // Holds just the cells of visibleRange(), keyed by item id, so the marquee is matched against
    // tiles at or near the viewport and not the whole list.
    QHash<QString, QRectF> frames() const
    {
        QHash<QString, QRectF> result;
        const auto [first, last] = visibleRange();
        for (int i = first; i <= last; ++i)
            result.insert(m_view.m_items.at(i).id, QRectF(cellInView(i)));
        return result;
    }

    // A cell includes the text below its picture, so a click on the name counts too. The gaps
    // between cells and the outer margin give -1.
    int cellAt(const QPoint &point) const
    {
        const auto [first, last] = visibleRange();
        for (int i = first; i <= last; ++i) {
            if (cellInView(i).contains(point))
                return i;
        }
        return -1;
    }

    int accessibleRowCount() const override { return int(m_view.m_items.size()); }
    QString accessibleRowText(int index) const override
    {
        if (index < 0 || index >= m_view.m_items.size())
            return {};
        const FileItem &item = m_view.m_items.at(index);
        if (ExplorerGalleryLogic::tileKind(item) == ExplorerGalleryLogic::TileKind::thumbnail)
            return item.name + QStringLiteral(", ") + item.formattedSize();
        return item.name;
    }
    QRect accessibleRowRect(int index) const override { return cellInView(index); }
    int accessibleRowAt(const QPoint &point) const override { return cellAt(point); }
    bool accessibleRowSelected(int index) const override
    {
        return index >= 0 && index < m_view.m_items.size() && m_view.m_selected.contains(m_view.m_items.at(index).id);
    }
    // Takes the same route as a mouse click, through onClick. False tells the caller that nothing
    // happened, either because the index is outside the list or because no callback is set.
    bool accessibleActivateRow(int index) override
    {
        if (index < 0 || index >= m_view.m_items.size() || !m_view.m_callbacks.onClick)
            return false;
        m_view.m_callbacks.onClick(m_view.m_items.at(index));
        return true;
    }
    // The row rectangles are relative to the viewport, so that is the widget they must be reported
    // against.
    QWidget *rowsWidget() const override { return viewport(); }

    // Gives failed files another chance after the listing changes. Dropping the pending keys loses
    // nothing for tiles in view: the next paint requests them again and records those still
    // missing.
    void forgetFailures()
    {
        m_failed.clear();
        m_pending.clear();
    }

    ExplorerMarquee marquee;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        relayout();
    }
    // Nothing is moved on screen; cells take their place from the scroll bar's value when painted,
    // so a full repaint is enough.
    void scrollContentsBy(int, int) override { viewport()->update(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        const int tile = m_view.m_tile;
        // Twice the tile's side, which keeps pictures sharp on high-density screens. The size is
        // part of the cache key, so a new tile size means new requests and failures recorded for
        // the old size no longer apply.
        const int pixels = tile * 2;
        const auto [first, last] = visibleRange();
        QFileIconProvider icons;
        const QFont nameFont = scaledFont(font(), 10);
        const QFont sizeFont = scaledFont(font(), 9);
        for (int i = first; i <= last; ++i) {
            const FileItem &item = m_view.m_items.at(i);
            const QRect cell = cellInView(i);
            const QRectF square(cell.left(), cell.top(), tile, tile);
            QPainterPath shape;
            shape.addRoundedRect(square, 6, 6);
            p.fillPath(shape, OrvTheme::surface());
            switch (ExplorerGalleryLogic::tileKind(item)) {
            case ExplorerGalleryLogic::TileKind::thumbnail: {
                const QString key = ThumbnailCache::key(item.path, pixels);
                if (m_failed.contains(key)) {
                    const int glyph = std::max(8, int(tile * 0.25));
                    p.drawPixmap(QPointF(square.center().x() - glyph / 2.0, square.center().y() - glyph / 2.0),
                                 symbolPixmap(QStringLiteral("photo"), glyph, withAlpha(OrvTheme::textSecondary(), 0.4),
                                              devicePixelRatioF()));
                } else if (const auto image = m_view.m_thumbnails.requestThumbnail(item.path, pixels)) {
                    paintFilled(p, *image, square, 6);
                } else {
                    // No picture yet: the key is noted so that the ready signal is recognised and
                    // repaints the grid.
                    m_pending.insert(key);
                    paintSpinner(p, square.center(), 6);
                }
                break;
            }
            case ExplorerGalleryLogic::TileKind::folderSymbol: {
                const int glyph = std::max(8, int(tile * 0.35));
                p.drawPixmap(QPointF(square.center().x() - glyph / 2.0, square.center().y() - glyph / 2.0),
                             symbolPixmap(item.sfSymbol(), glyph, OrvTheme::accent(), devicePixelRatioF()));
                break;
            }
            case ExplorerGalleryLogic::TileKind::fileIcon: {
                const int side = std::max(8, int(tile * 0.45));
                icons.icon(QFileInfo(item.path)).paint(&p, QRect(int(square.center().x() - side / 2.0),
                                                                 int(square.center().y() - side / 2.0), side, side));
                break;
            }
            }
            const bool selected = m_view.m_selected.contains(item.id);
            p.setPen(QPen(selected ? OrvTheme::accent() : Qt::transparent, 2));
            p.setBrush(Qt::NoBrush);
            // Drawn 1 inside the square so that the outline, 2 wide, stays within the tile.
            // Unselected tiles get a transparent pen.
            p.drawRoundedRect(square.adjusted(1, 1, -1, -1), 6, 6);

            p.setFont(nameFont);
            p.setPen(OrvTheme::textPrimary());
            const int nameTop = cell.top() + tile + 4;
            const int nameHeight = 2 * QFontMetrics(nameFont).lineSpacing();
            const QRect nameRect(cell.left(), nameTop, tile, nameHeight);
            // Shortened to nearly two lines' worth, then wrapped at any character: a tile of 100
            // allows 192. The missing 8 leaves room for line ends that cannot be filled exactly.
            // Eliding in the middle keeps the file extension readable.
            const QString name = QFontMetrics(nameFont).elidedText(item.name, Qt::ElideMiddle, tile * 2 - 8);
            p.drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, name);
            if (ExplorerGalleryLogic::tileKind(item) == ExplorerGalleryLogic::TileKind::thumbnail) {
                p.setFont(sizeFont);
                p.setPen(OrvTheme::textSecondary());
                p.drawText(QRect(cell.left(), nameTop + nameHeight + 4, tile, QFontMetrics(sizeFont).lineSpacing()),
                           Qt::AlignHCenter | Qt::AlignTop, item.formattedSize());
            }
        }
        // Painted last so that the band lies over the tiles.
        if (const auto band = marquee.rect()) {
            p.setPen(QPen(withAlpha(OrvTheme::accent(), 0.6), 1));
            p.setBrush(withAlpha(OrvTheme::accent(), 0.12));
            p.drawRect(*band);
        }
    }

    // Only records where the press began. Whether it becomes a click, a file drag or a marquee is
    // settled by the move and release handlers.
    void mousePressEvent(QMouseEvent *event) override
    {
        setFocus(Qt::MouseFocusReason);
        if (event->button() != Qt::LeftButton)
            return;
        m_press = event->position().toPoint();
        m_pressCell = cellAt(*m_press);
        m_dragged = false;
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_press || !(event->buttons() & Qt::LeftButton) || m_dragged)
            return;
        const QPoint point = event->position().toPoint();
        const int distance = (point - *m_press).manhattanLength();
        // A press that began on a tile can become a file drag but not a marquee; one that began on
        // empty space does the reverse.
        if (m_pressCell >= 0) {
            if (distance < QApplication::startDragDistance())
                return;
            m_dragged = true;
            // A copy, because the list may be replaced by setItems() while the drag is under way.
            const FileItem item = m_view.m_items.at(m_pressCell);
            // Cleared before the drag starts, so that a release arriving afterwards is not taken
            // for a click.
            m_press.reset();
            ExplorerItemChrome::startDrag(this, item, m_view.m_callbacks, m_view.m_selected.contains(item.id));
            return;
        }
        // The threshold of 6 applies until the band appears. Once it is running, moving back close
        // to the start still updates it.
        if (!marquee.isRunning() && distance < 6)
            return;
        const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
        const bool adding = held.testFlag(Qt::ShiftModifier) || held.testFlag(Qt::ControlModifier);
        // The band's result is sent out as a signal and not stored here; m_selected changes when
        // setSelectedItems() is called.
        if (const auto selection = marquee.update(*m_press, point, frames(), m_view.m_selected, adding))
            Q_EMIT m_view.selectionEdited(*selection);
        viewport()->update();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // No press point is left after a drag, or on the second release of a double click, so
        // neither ends in onClick.
        if (event->button() != Qt::LeftButton || !m_press) {
            m_press.reset();
            return;
        }
        // Must be read before end(), which stops the marquee; otherwise the end of a band would go
        // on to count as a click.
        const bool band = marquee.isRunning();
        marquee.end();
        m_press.reset();
        viewport()->update();
        if (band || m_dragged)
            return;
        // The index dates from the press, and the list may have become shorter since, hence the
        // check against its size.
        if (m_pressCell >= 0 && m_pressCell < m_view.m_items.size()) {
            if (m_view.m_callbacks.onClick)
                m_view.m_callbacks.onClick(m_view.m_items.at(m_pressCell));
            return;
        }
        // A plain click on empty space clears the selection.
        Q_EMIT m_view.selectionEdited({});
    }

    // Qt delivers this in place of the second press. As m_press is not set here, a double click
    // yields one onClick, from its first release, and then onDoubleClick.
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        const int cell = cellAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && cell >= 0 && m_view.m_callbacks.onDoubleClick)
            m_view.m_callbacks.onDoubleClick(m_view.m_items.at(cell));
    }

    void contextMenuEvent(QContextMenuEvent *event) override
    {
        const int cell = cellAt(event->pos());
        if (cell < 0)
            return;
        // Copied because onRightClick runs first and may lead to a new item list before the menu
        // is shown.
        const FileItem item = m_view.m_items.at(cell);
        if (m_view.m_callbacks.onRightClick)
            m_view.m_callbacks.onRightClick(item);
        ExplorerItemChrome::showContextMenu(this, m_view.m_services, item, m_view.m_provider, m_view.m_callbacks,
                                            event->globalPos());
    }

    // Arrow keys are held back from the base class, which would scroll with them; ignoring them
    // passes them to the parent widget.
    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            QAbstractScrollArea::keyPressEvent(event);
            return;
        default:
            event->ignore();
        }
    }

    // Accepts anything that carries files, wherever it enters. Qt sends move events only after an
    // accepted enter, and dragMoveEvent then decides tile by tile.
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (ExplorerItemChrome::carriesFiles(event->mimeData()))
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        const int cell = cellAt(event->position().toPoint());
        if (cell >= 0 && ExplorerItemChrome::acceptsDrop(m_view.m_items.at(cell), m_view.m_callbacks))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dropEvent(QDropEvent *event) override
    {
        const int cell = cellAt(event->position().toPoint());
        if (cell < 0 || !ExplorerItemChrome::drop(m_view.m_items.at(cell), m_view.m_callbacks, event))
            event->ignore();
    }

private:
    ExplorerGalleryView &m_view;
    // Set while the left button is down and no file drag has begun, in viewport coordinates.
    std::optional<QPoint> m_press;
    // The cell under the last left press, or -1 for empty space. It keeps its value after the
    // release, so it means something only together with m_press.
    int m_pressCell = -1;
    bool m_dragged = false;
    // Cache keys of the thumbnails painted as a spinner and still awaited.
    mutable QSet<QString> m_pending;
    // Cache keys that came back without a picture; forgetFailures() empties the set.
    QSet<QString> m_failed;
};

// ---- The gallery ------------------------------------------------------------------------------

ExplorerGalleryView::ExplorerGalleryView(const ExplorerServices &services, ThumbnailCache &thumbnails, FileItemProvider &provider,
                                         ExplorerItemCallbacks callbacks, QWidget *parent)
    : QWidget(parent), m_services(services), m_thumbnails(thumbnails), m_provider(provider), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("explorerGallery"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("galleryBar"));
    bar->setFixedHeight(28);
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, withAlpha(OrvTheme::surface(), 0.4));
    bar->setPalette(palette);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    m_count = new QLabel(bar);
    m_count->setObjectName(QStringLiteral("galleryCount"));
    m_count->setFont(scaledFont(font(), 10));
    OrvTheme::setTextColor(m_count, OrvTheme::textSecondary());
    row->addWidget(m_count);
    row->addStretch(1);
    auto *small = new QLabel(bar);
    small->setPixmap(symbolPixmap(QStringLiteral("photo"), 9, OrvTheme::textSecondary(), devicePixelRatioF()));
    row->addWidget(small);
    m_slider = new QSlider(Qt::Horizontal, bar);
    m_slider->setObjectName(QStringLiteral("gallerySize"));
    m_slider->setRange(60, 240);
    m_slider->setSingleStep(20);
    m_slider->setPageStep(20);
    m_slider->setTickInterval(20);
    m_slider->setFixedWidth(100);
    // Set before the connection below, so that the starting value is not reported as an edit.
    m_slider->setValue(m_tile);
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        const int snapped = ExplorerGalleryLogic::snappedSize(value);
        if (snapped != value) {
            // Setting the snapped value enters this handler again, and that inner call emits the
            // signal. Dragging to 75 moves the slider to 80 and reports 80 once.
            m_slider->setValue(snapped);
            return;
        }
        Q_EMIT thumbnailSizeEdited(snapped);
    });
    row->addWidget(m_slider);
    auto *large = new QLabel(bar);
    large->setPixmap(symbolPixmap(QStringLiteral("photo.fill"), 11, OrvTheme::textSecondary(), devicePixelRatioF()));
    row->addWidget(large);
    column->addWidget(bar);
    column->addWidget(dividerLine(Qt::Horizontal, this));
    m_grid = new GalleryGrid(*this);
    column->addWidget(m_grid, 1);
    // The tiles themselves arrive through setItems(); a change in the provider just refreshes the
    // count and allows failed thumbnails to be tried again.
    connect(&m_provider, &FileItemProvider::itemsChanged, this, [this] {
        m_grid->forgetFailures();
        refreshCount();
    });
    refreshCount();
}

ExplorerGalleryView::~ExplorerGalleryView() = default;

QAbstractScrollArea *ExplorerGalleryView::grid() const
{
    return m_grid;
}

// The list is stored first because the accessibility notice and the layout both read it. Selected
// ids are left alone, even those that no longer match an item.
void ExplorerGalleryView::setItems(const QList<FileItem> &items)
{
    m_items = items;
    refreshCount();
    PaintedListAccessible::rowsChanged(m_grid);
    m_grid->relayout();
}

void ExplorerGalleryView::setSelectedItems(const QSet<QString> &ids)
{
    // An owner that echoes back the current selection causes neither a repaint nor a notice to
    // screen readers.
    if (ids == m_selected)
        return;
    m_selected = ids;
    m_grid->viewport()->update();
    PaintedListAccessible::selectionChanged(m_grid);
}

void ExplorerGalleryView::setThumbnailSize(double size)
{
    // Stored values outside the slider's range are shown as they are.
    const int tile = std::max(16, int(size));
    if (tile == m_tile)
        return;
    m_tile = tile;
    // Without the blocker the slider would report this as a user's edit: a stored 75 would be
    // snapped to 80 and sent back. Sizes beyond the range also differ from the slider's position,
    // as 300 draws tiles of 300 with the slider at 240.
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(std::clamp(tile, 60, 240));
    m_grid->relayout();
}

QString ExplorerGalleryView::countText() const
{
    return m_count->text();
}

void ExplorerGalleryView::refreshCount()
{
    // Counts the provider's whole listing, which need not be the same as the items shown in the
    // grid.
    m_count->setText(ExplorerGalleryLogic::countText(m_provider.items()));
}

QHash<QString, QRectF> ExplorerGalleryView::cellFrames() const
{
    return m_grid->frames();
}

// Keys the grid has ignored arrive here and travel on to the gallery's own parent.
void ExplorerGalleryView::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
}

// ---- One thumbnail ------------------------------------------------------------------------------

ImageThumbnailView::ImageThumbnailView(ThumbnailCache &thumbnails, const QString &path, double side, QWidget *parent)
    : QWidget(parent), m_thumbnails(thumbnails)
{
    // Connected before setFile() makes the first request, so that its result cannot be missed.
    connect(&m_thumbnails, &ThumbnailCache::thumbnailReady, this,
            [this](const QString &key, const QImage &image) {
                // A result for an older identity is cached under its own key and not shown.
                if (key != m_pendingKey)
                    return;
                m_pendingKey.clear();
                m_picture = image;
                m_loading = false;
                update();
            });
    setFile(path, side);
}

// Path and whole-number side joined, which is what decides whether a new request is needed: a
// change from 48.2 to 48.7 is no change.
QString ImageThumbnailView::identity() const
{
    return m_path + u'_' + QString::number(int(m_side));
}

QSize ImageThumbnailView::sizeHint() const
{
    return QSize(int(m_side), int(m_side));
}

void ImageThumbnailView::setFile(const QString &path, double side)
{
    const QString before = identity();
    m_path = path;
    m_side = side;
    setFixedSize(int(side), int(side));
    // Setting the same file again while its result is awaited sends no second request. With
    // nothing pending it asks the cache anew, which also covers the first call from the
    // constructor.
    if (before != identity() || m_pendingKey.isEmpty())
        load();
}

// Either takes the picture from the cache at once or notes the key to wait for. While waiting,
// m_picture is left untouched, so an earlier picture stays on screen until the result comes.
void ImageThumbnailView::load()
{
    m_loading = true;
    const int pixels = int(m_side) * 2;
    if (const auto cached = m_thumbnails.requestThumbnail(m_path, pixels)) {
        m_picture = *cached;
        m_loading = false;
        m_pendingKey.clear();
    } else {
        m_pendingKey = ThumbnailCache::key(m_path, pixels);
    }
    update();
}

void ImageThumbnailView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, m_side, m_side);
    if (!m_picture.isNull()) {
        paintFilled(p, m_picture, square, 6);
        return;
    }
    // Reached when there is no picture: a spinner while one is awaited, and the symbol below once
    // the cache has answered with a null image.
    if (m_loading) {
        paintSpinner(p, square.center(), 5);
        return;
    }
    const int glyph = std::max(8, int(m_side * 0.25));
    p.drawPixmap(QPointF(square.center().x() - glyph / 2.0, square.center().y() - glyph / 2.0),
                 symbolPixmap(QStringLiteral("photo"), glyph, withAlpha(OrvTheme::textSecondary(), 0.4),
                              devicePixelRatioF()));
}

} // namespace orv

#include "moc_ExplorerGalleryView.cpp"
