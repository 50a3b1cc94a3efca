#pragma once
// What an editor tab shows for a picture: the image on a checkerboard with zoom
// (1 = fitted), quarter turns, a toolbar (previous, next, position in the folder, the
// thumbnail strip switch, zoom, turns, open with the default application, show in the
// file manager), the optional strip of the folder's pictures and a status row with the
// name and pixel size. It never picks a file itself: previous, next and a thumbnail call
// onNavigate, and the owner answers with setPath. Decoding and the folder listing run
// off the GUI thread; a result for a file no longer shown is dropped. GUI thread.
#include "ui/editor/ImageViewerLogic.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QScrollArea;
class QToolButton;

namespace orv {

class ThumbnailCache;

class ImageCanvas;

class ImagePreviewView : public QWidget {
    Q_OBJECT
public:
    enum class Mode { viewer, carousel };

    // `thumbnails`: the carousel's pictures.
    ImagePreviewView(ThumbnailCache &thumbnails, const QString &path, std::function<void(const QString &)> onNavigate,
                     QWidget *parent = nullptr);
    ~ImagePreviewView() override;

    // The owner moved the tab to another picture: the transform resets, the file loads.
    void setPath(const QString &path);
    const QString &path() const { return m_path; }

    double zoom() const { return m_state.zoom; }
    int rotation() const { return m_state.rotation; }
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    const QStringList &folderImages() const { return m_folder; }
    bool hasImage() const { return !m_image.isNull(); }
    bool loadFailed() const { return m_loadFailed; }
    std::optional<QSizeF> pixelSize() const { return m_pixelSize; }

Q_SIGNALS:
    // The decode or the folder listing for the shown file arrived (for tests).
    void imageLoaded();
    void folderListed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    friend class ImageCanvas;
    void load();
    void listFolder();
    void refresh();
    void refreshCarousel();
    void setZoom(double zoom);
    void apply(ImageViewerLogic::KeyAction action);
    void navigate(const std::optional<QString> &path);

    ThumbnailCache &m_thumbnails;
    QString m_path;
    std::function<void(const QString &)> m_onNavigate;
    ImageViewerState m_state;
    Mode m_mode = Mode::viewer;
    QImage m_image;
    std::optional<QSizeF> m_pixelSize;
    bool m_loadFailed = false;
    QStringList m_folder;
    quint64 m_loadTicket = 0;
    quint64 m_listTicket = 0;

    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QLabel *m_position = nullptr;
    QToolButton *m_viewerMode = nullptr;
    QToolButton *m_carouselMode = nullptr;
    QToolButton *m_zoomText = nullptr;
    QScrollArea *m_scroll = nullptr;
    ImageCanvas *m_canvas = nullptr;
    QWidget *m_carouselBlock = nullptr;
    QListWidget *m_carousel = nullptr;
    QLabel *m_name = nullptr;
    QWidget *m_sizeSeparator = nullptr;
    QLabel *m_size = nullptr;
};

} // namespace orv
