/*
 * Shows one picture with zoom and rotation, plus its neighbours in the folder as an optional strip
 * of thumbnails. Decoding and folder listing run on worker threads and come back through the event
 * queue, where a ticket decides whether the result still applies. Buttons, keys and gestures
 * change m_state, and refresh() then copies picture and state into the canvas and updates the
 * bars. Going to another picture only calls m_onNavigate; m_path changes when setPath is called.
 */
#include "ui/editor/ImagePreviewView.h"

#include "ui/editor/FutureOnGui.h"

#include "editor/ImageFolderSequence.h"
#include "platform/DesktopOpener.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/editor/PreviewImageDecoding.h"
#include "ui/explorer/ThumbnailCache.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace orv {

namespace L = ImageViewerLogic;

// The scrolled content: the checkerboard and, centred on it, the picture in its box.
class ImageCanvas : public QWidget {
public:
    explicit ImageCanvas(ImagePreviewView &viewer, QWidget *parent) : QWidget(parent), m_viewer(viewer)
    {
        setObjectName(u"imageCanvas"_s);
    }

    QSizeF viewport;
    QImage image;
    bool failed = false;
    ImageViewerState state;

    // `room` is the scroll area's visible size. The canvas never gets smaller than that, so the
    // checkerboard fills the view: with a room of 800×600, content of 400×300 still gives 800×600,
    // while content of 1600×1200 gives that size and scrolls.
    void layoutFor(QSizeF room)
    {
        viewport = room;
        const QSizeF content = L::contentSize(room, state.zoom);
        resize(std::max(int(content.width()), int(room.width())), std::max(int(content.height()), int(room.height())));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor light = palette().color(QPalette::Base);
        const QColor dark = QColor::fromRgbF(0.5, 0.5, 0.5, 0.12);
        // Squares of 12 pixels start wherever the grid is still inside the widget: a width of 30
        // needs columns at 0, 12 and 24, the last one cut by the edge. Row plus column being even
        // or odd picks the shade.
        for (int r = 0; r * 12 < height(); ++r) {
            for (int c = 0; c * 12 < width(); ++c)
                p.fillRect(c * 12, r * 12, 12, 12, (r + c) % 2 == 0 ? light : dark);
        }
        const QPointF centre(width() / 2.0, height() / 2.0);
        if (!image.isNull()) {
            const QSizeF box = L::imageBox(viewport, state.zoom, state.rotation);
            // Fits the picture into the box without distortion: 400×200 in a 300×300 box becomes
            // 300×150. It is drawn from (-150, -75), so its middle is at the origin.
            const QSizeF fitted = QSizeF(image.size()).scaled(box, Qt::KeepAspectRatio);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // Moving the origin to the centre before rotating makes the picture turn about its own
            // middle; in the other order it would swing around the canvas corner.
            p.translate(centre);
            p.rotate(state.rotation);
            p.drawImage(QRectF(-fitted.width() / 2, -fitted.height() / 2, fitted.width(), fitted.height()), image);
            return;
        }
        // With no picture there are two cases: decoding failed, or it is still running and "…" is
        // shown.
        p.setPen(OrvTheme::textSecondary());
        if (failed) {
            const QPixmap warning = symbolPixmap(u"exclamationmark.triangle"_s, 32, OrvTheme::textSecondary(),
                                                 devicePixelRatioF());
            // The 32-pixel symbol is shifted left by half its width to centre it. Starting 40
            // above the middle, it ends 8 above the text.
            p.drawPixmap(QPointF(centre.x() - 16, centre.y() - 40), warning);
            p.drawText(QRectF(0, centre.y(), width(), 24), Qt::AlignCenter, u"Não foi possível carregar a imagem"_s);
        } else {
            p.drawText(rect(), Qt::AlignCenter, u"…"_s);
        }
    }
    // Returns the zoom to 1 but keeps the rotation.
    void mouseDoubleClickEvent(QMouseEvent *) override { m_viewer.apply(L::KeyAction::fit); }

private:
    ImagePreviewView &m_viewer;
};

namespace {

QToolButton *viewerButton(const QString &symbol, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol, OrvTheme::textSecondary()));
    button->setToolTip(tip);
    button->setFixedSize(24, 24);
    // Buttons that take no focus leave the keyboard with the viewer, so the arrow keys still work
    // after a click.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QFrame *viewerDivider(int height, QWidget *parent)
{
    QFrame *line = dividerLine(Qt::Vertical, parent);
    line->setFixedHeight(height);
    return line;
}

} // namespace

// `thumbnails` is kept as a reference and must outlive the view. An empty `onNavigate` is allowed;
// moving to a neighbour then does nothing.
ImagePreviewView::ImagePreviewView(ThumbnailCache &thumbnails, const QString &path,
                                   std::function<void(const QString &)> onNavigate, QWidget *parent)
    : QWidget(parent), m_thumbnails(thumbnails), m_path(path), m_onNavigate(std::move(onNavigate))
{
    setObjectName(u"imagePreview"_s);
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *toolbar = new QWidget(this);
    toolbar->setObjectName(u"imageToolbar"_s);
    toolbar->setFixedHeight(36);
    auto *tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(10, 0, 10, 0);
    tools->setSpacing(6);
    m_previous = viewerButton(u"chevron.left"_s, u"Imagem anterior (←)"_s, toolbar);
    m_next = viewerButton(u"chevron.right"_s, u"Próxima imagem (→)"_s, toolbar);
    m_previous->setObjectName(u"imagePrevious"_s);
    m_next->setObjectName(u"imageNext"_s);
    connect(m_previous, &QToolButton::clicked, this, [this] { apply(L::KeyAction::previous); });
    connect(m_next, &QToolButton::clicked, this, [this] { apply(L::KeyAction::next); });
    tools->addWidget(m_previous);
    tools->addWidget(m_next);
    m_position = new QLabel(toolbar);
    m_position->setObjectName(u"imagePosition"_s);
    m_position->setFont(scaledFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 10));
    OrvTheme::setTextColor(m_position, OrvTheme::textSecondary());
    m_position->setMinimumWidth(48);
    tools->addWidget(m_position);
    // The outer lambda captures by reference but only runs inside this constructor. The click
    // handler outlives it, so that one copies `mode`.
    const auto modeButton = [&](const QString &text, const QString &symbol, Mode mode) {
        auto *button = new QToolButton(toolbar);
        button->setText(text);
        button->setIcon(symbolIcon(symbol));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, mode] { setMode(mode); });
        tools->addWidget(button);
        return button;
    };
    m_viewerMode = modeButton(u"Imagem"_s, u"photo"_s, Mode::viewer);
    m_carouselMode = modeButton(u"Carrossel"_s, u"rectangle.stack"_s, Mode::carousel);
    m_viewerMode->setObjectName(u"imageModeViewer"_s);
    m_carouselMode->setObjectName(u"imageModeCarousel"_s);
    m_viewerMode->setChecked(true);
    tools->addStretch(1);
    auto *zoomOut = viewerButton(u"minus.magnifyingglass"_s, u"Diminuir (−)"_s, toolbar);
    connect(zoomOut, &QToolButton::clicked, this, [this] { apply(L::KeyAction::zoomOut); });
    tools->addWidget(zoomOut);
    m_zoomText = new QToolButton(toolbar);
    m_zoomText->setObjectName(u"imageZoom"_s);
    m_zoomText->setAutoRaise(true);
    m_zoomText->setFocusPolicy(Qt::NoFocus);
    m_zoomText->setToolTip(u"Ajustar à janela (0)"_s);
    m_zoomText->setFont(scaledFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 10));
    m_zoomText->setMinimumWidth(42);
    connect(m_zoomText, &QToolButton::clicked, this, [this] { apply(L::KeyAction::fit); });
    tools->addWidget(m_zoomText);
    auto *zoomIn = viewerButton(u"plus.magnifyingglass"_s, u"Aumentar (+)"_s, toolbar);
    connect(zoomIn, &QToolButton::clicked, this, [this] { apply(L::KeyAction::zoomIn); });
    tools->addWidget(zoomIn);
    tools->addWidget(viewerDivider(16, toolbar));
    auto *left = viewerButton(u"rotate.left"_s, u"Girar à esquerda"_s, toolbar);
    connect(left, &QToolButton::clicked, this, [this] {
        // apply() has no action for turning left, so this handler does the same steps itself:
        // change the state, refresh, take the focus back.
        m_state.rotation = L::rotateLeft(m_state.rotation);
        refresh();
        setFocus();
    });
    tools->addWidget(left);
    auto *right = viewerButton(u"rotate.right"_s, u"Girar à direita (R)"_s, toolbar);
    connect(right, &QToolButton::clicked, this, [this] { apply(L::KeyAction::rotateRight); });
    tools->addWidget(right);
    tools->addWidget(viewerDivider(16, toolbar));
    auto *open = viewerButton(u"arrow.up.forward.app"_s, u"Abrir no app padrão"_s, toolbar);
    connect(open, &QToolButton::clicked, this, [this] {
        // m_path is read at the time of the click, so after navigation the button acts on the
        // picture now shown.
        DesktopOpener::openWithDefaultApplication(m_path);
        setFocus();
    });
    tools->addWidget(open);
    auto *reveal = viewerButton(u"folder"_s, u"Mostrar no gerenciador de arquivos"_s, toolbar);
    connect(reveal, &QToolButton::clicked, this, [this] {
        DesktopOpener::reveal(m_path);
        setFocus();
    });
    tools->addWidget(reveal);
    column->addWidget(toolbar);
    column->addWidget(dividerLine(Qt::Horizontal, this));

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area is not set to resize its widget, so the size chosen in
    // ImageCanvas::layoutFor stands and scroll bars appear when it exceeds the viewport.
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_canvas = new ImageCanvas(*this, m_scroll);
    m_scroll->setWidget(m_canvas);
    column->addWidget(m_scroll, 1);

    m_carouselBlock = new QWidget(this);
    auto *carouselColumn = new QVBoxLayout(m_carouselBlock);
    carouselColumn->setContentsMargins(0, 0, 0, 0);
    carouselColumn->setSpacing(0);
    carouselColumn->addWidget(dividerLine(Qt::Horizontal, m_carouselBlock));
    m_carousel = new QListWidget(m_carouselBlock);
    m_carousel->setObjectName(u"imageCarousel"_s);
    m_carousel->setViewMode(QListView::IconMode);
    m_carousel->setFlow(QListView::LeftToRight);
    // No wrapping and a fixed height keep the thumbnails in one horizontal row.
    m_carousel->setWrapping(false);
    m_carousel->setMovement(QListView::Static);
    m_carousel->setIconSize(QSize(64, 64));
    m_carousel->setGridSize(QSize(80, 84));
    m_carousel->setUniformItemSizes(true);
    m_carousel->setFixedHeight(100);
    m_carousel->setFocusPolicy(Qt::NoFocus);
    m_carousel->setTextElideMode(Qt::ElideMiddle);
    connect(m_carousel, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { navigate(item->data(Qt::UserRole).toString()); });
    carouselColumn->addWidget(m_carousel);
    m_carouselBlock->hide();
    column->addWidget(m_carouselBlock);
    // Whichever thumbnail arrived, the whole strip is gone through again, and items still without
    // an icon ask the cache once more. Nothing is done while the strip is hidden.
    connect(&m_thumbnails, &ThumbnailCache::thumbnailReady, this,
            [this](const QString &, const QImage &) {
                if (m_mode == Mode::carousel)
                    refreshCarousel();
            });

    column->addWidget(dividerLine(Qt::Horizontal, this));
    auto *status = new QWidget(this);
    status->setObjectName(u"imageStatus"_s);
    status->setFixedHeight(28);
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(10, 0, 10, 0);
    statusRow->setSpacing(12);
    auto *photo = new QLabel(status);
    photo->setPixmap(symbolPixmap(u"photo"_s, 14, OrvTheme::textSecondary(), devicePixelRatioF()));
    statusRow->addWidget(photo);
    m_name = new QLabel(status);
    m_name->setObjectName(u"imageName"_s);
    m_name->setFont(scaledFont(QFont(), 11));
    OrvTheme::setTextColor(m_name, OrvTheme::textSecondary());
    statusRow->addWidget(m_name);
    m_sizeSeparator = viewerDivider(12, status);
    statusRow->addWidget(m_sizeSeparator);
    m_size = new QLabel(status);
    m_size->setObjectName(u"imagePixelSize"_s);
    m_size->setFont(scaledFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 11));
    OrvTheme::setTextColor(m_size, OrvTheme::textSecondary());
    statusRow->addWidget(m_size);
    statusRow->addStretch(1);
    auto *hint = new QLabel(u"← → navegar · + − zoom · 0 ajustar · R girar"_s, status);
    hint->setFont(scaledFont(QFont(), 10));
    OrvTheme::setTextColor(hint, withAlpha(OrvTheme::textSecondary(), 0.6));
    statusRow->addWidget(hint);
    column->addWidget(status);

    // Both calls only start background work, so this first refresh() shows the waiting state; each
    // result triggers another refresh when it arrives.
    load();
    listFolder();
    refresh();
    setFocus();
}

ImagePreviewView::~ImagePreviewView() = default;

// A new path starts with default zoom and rotation, while the same path keeps them. The mode is
// kept, and m_folder holds the earlier list until the new one arrives.
void ImagePreviewView::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    m_state = {};
    load();
    listFolder();
    refresh();
    setFocus();
}

// m_mode has to be set before refreshCarousel(), which returns at once in the other mode. The
// buttons are set here too, so that a call from code leaves them in step with the mode.
void ImagePreviewView::setMode(Mode mode)
{
    m_mode = mode;
    m_viewerMode->setChecked(mode == Mode::viewer);
    m_carouselMode->setChecked(mode == Mode::carousel);
    m_carouselBlock->setVisible(mode == Mode::carousel);
    refreshCarousel();
    setFocus();
}

// Clears the old picture and starts decoding m_path. It doesn't repaint, so callers follow it with
// refresh(), which shows the waiting state.
void ImagePreviewView::load()
{
    m_image = {};
    m_pixelSize.reset();
    m_loadFailed = false;
    // Opening A takes ticket 1 and moving on to B takes ticket 2. If A finishes late, 1 no longer
    // equals m_loadTicket and its picture is dropped instead of replacing B's.
    const quint64 ticket = ++m_loadTicket;
    // The view may be destroyed while the worker runs. The guard turns null then, and it must be
    // tested before m_loadTicket is read through it.
    QPointer<ImagePreviewView> self(this);
    whenReadyOnGui(
        QtConcurrent::run([path = m_path] { return PreviewImageDecoding::decode(path, L::kDecodeMaxPixelSize); }),
        [self, ticket](std::optional<DecodedPreviewImage> decoded) {
            if (!self || ticket != self->m_loadTicket)
                return; // another file is shown by now
            if (decoded) {
                self->m_image = std::move(decoded->image);
                self->m_pixelSize = decoded->pixelSize;
            } else {
                self->m_loadFailed = true;
            }
            self->refresh();
            // Emitted after a failed decode as well; it means that loading has ended, not that
            // there is a picture.
            Q_EMIT self->imageLoaded();
        });
}

// Uses the same guard and ticket scheme as load(), but with its own counter, so the two jobs can
// finish in either order without cancelling each other.
void ImagePreviewView::listFolder()
{
    const quint64 ticket = ++m_listTicket;
    QPointer<ImagePreviewView> self(this);
    whenReadyOnGui(QtConcurrent::run([path = m_path] { return ImageFolderSequence::paths(path); }),
        [self, ticket](QStringList paths) {
            if (!self || ticket != self->m_listTicket)
                return;
            self->m_folder = std::move(paths);
            self->refresh();
            self->refreshCarousel();
            Q_EMIT self->folderListed();
        });
}

// Brings all widgets in line with the current members. It can be called at any time, also before
// the picture or the folder list is there.
void ImagePreviewView::refresh()
{
    // At either end of the folder there is no neighbour, so that button is disabled.
    m_previous->setEnabled(L::previous(m_folder, m_path).has_value());
    m_next->setEnabled(L::next(m_folder, m_path).has_value());
    m_position->setText(L::positionLabel(m_folder, m_path));
    m_zoomText->setText(L::zoomText(m_state.zoom));
    m_name->setText(QFileInfo(m_path).fileName());
    m_sizeSeparator->setVisible(m_pixelSize.has_value());
    m_size->setVisible(m_pixelSize.has_value());
    // Shows the size reported by the decoder rather than that of m_image, since decoding is asked
    // for with an upper size limit. A 4000 by 3000 result reads "4000 × 3000 px".
    if (m_pixelSize)
        m_size->setText(u"%1 × %2 px"_s.arg(qint64(m_pixelSize->width())).arg(qint64(m_pixelSize->height())));
    m_canvas->image = m_image;
    m_canvas->failed = m_loadFailed;
    m_canvas->state = m_state;
    // Has to follow the three assignments above, because the canvas size is worked out from the
    // zoom just copied.
    m_canvas->layoutFor(QSizeF(m_scroll->viewport()->size()));
    if (m_mode == Mode::carousel)
        refreshCarousel();
}

// Fills the strip, asks for missing icons and marks the current picture. In viewer mode it does
// nothing, so callers needn't check the mode.
void ImagePreviewView::refreshCarousel()
{
    if (m_mode != Mode::carousel)
        return;
    const bool rebuild = m_carousel->count() != m_folder.size();
    if (rebuild) {
        m_carousel->clear();
        for (const QString &file : m_folder) {
            // Constructing the item with the list as parent appends it, and the list then owns it;
            // clear() deletes it.
            auto *item = new QListWidgetItem(QFileInfo(file).fileName(), m_carousel);
            item->setData(Qt::UserRole, file);
            item->setToolTip(file);
        }
    }
    const auto current = L::currentIndex(m_folder, m_path);
    for (int i = 0; i < m_carousel->count(); ++i) {
        QListWidgetItem *item = m_carousel->item(i);
        // Items that have an icon are not asked for again. If no thumbnail comes back now,
        // thumbnailReady leads here again later.
        if (item->icon().isNull()) {
            // Thumbnails of the rows in view only; the rest come as they scroll in.
            if (const auto thumb = m_thumbnails.requestThumbnail(item->data(Qt::UserRole).toString(), 64))
                item->setIcon(QIcon(QPixmap::fromImage(*thumb)));
        }
        // Set on each item, not just the current one, so that the former selection is cleared.
        item->setSelected(current && *current == i);
    }
    // No current index means the path is not in the list, as can happen before the folder has been
    // listed; the strip then stays where it is.
    if (current)
        m_carousel->scrollToItem(m_carousel->item(int(*current)), QAbstractItemView::PositionAtCenter);
}

// Buttons, keys, double click and pinch all change the zoom through here, so the limits in
// clampZoom hold for each of them.
void ImagePreviewView::setZoom(double zoom)
{
    m_state.zoom = L::clampZoom(zoom);
    refresh();
}

// Takes an empty value at the ends of the folder and then only restores the focus. The callback
// must leave this view alive, because setFocus() runs after it.
void ImagePreviewView::navigate(const std::optional<QString> &path)
{
    if (path && m_onNavigate)
        m_onNavigate(*path);
    setFocus();
}

// Common entry for the toolbar, the keys and the canvas's double click. The two navigation cases
// return early because navigate() sets the focus itself; the others fall out of the switch to the
// setFocus() at the end.
void ImagePreviewView::apply(L::KeyAction action)
{
    switch (action) {
    case L::KeyAction::none:
        return;
    case L::KeyAction::previous:
        navigate(L::previous(m_folder, m_path));
        return;
    case L::KeyAction::next:
        navigate(L::next(m_folder, m_path));
        return;
    case L::KeyAction::fit:
        setZoom(1);
        break;
    case L::KeyAction::zoomIn:
        setZoom(L::zoomIn(m_state.zoom));
        break;
    case L::KeyAction::zoomOut:
        setZoom(L::zoomOut(m_state.zoom));
        break;
    case L::KeyAction::rotateRight:
        m_state.rotation = L::rotateRight(m_state.rotation);
        refresh();
        break;
    }
    setFocus();
}

void ImagePreviewView::keyPressEvent(QKeyEvent *event)
{
    // Whether Ctrl or Meta is held is passed on, so that keyAction can tell a shortcut from a
    // plain key.
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    const L::KeyAction action = L::keyAction(event->key(), event->text(), command);
    if (action == L::KeyAction::none) {
        // Keys without an action go to the base class, which ignores them so that a parent widget
        // can handle them.
        QWidget::keyPressEvent(event);
        return;
    }
    apply(action);
    event->accept();
}

bool ImagePreviewView::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture value is a relative change: at zoom 2 a value of 0.1 gives 2 × 1.1 =
            // 2.2, and a negative value shrinks the picture.
            setZoom(m_state.zoom * (1 + gesture->value()));
            return true;
        }
    }
    // Queued so that layoutFor() reads the viewport size after this event has been handled, not in
    // the middle of it. With the view as the context object, a call still pending when the view is
    // destroyed is dropped.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    return QWidget::event(event);
}

} // namespace orv

#include "moc_ImagePreviewView.cpp"
