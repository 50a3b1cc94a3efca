#pragma once
// The gallery presentation of an explorer pane: a thin bar with the count of images
// and a size slider, and a scrolling grid of square tiles (a cached thumbnail for every
// image, the folder symbol for folders, the file's icon otherwise) with names beneath.
// Only the cells in view are drawn and only their pictures are decoded. Clicks, drags,
// drops and the context menu go through the pane's item callbacks; a click on empty
// space and the rubber band change the selection, reported by selectionEdited. GUI
// thread.
#include "files/FileItem.h"
#include "ui/explorer/ExplorerItemCallbacks.h"
#include "ui/explorer/ExplorerServices.h"
#include "ui/explorer/ExplorerSelection.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QWidget>

class QLabel;
class QSlider;

namespace orv {

class FileItemProvider;
class GalleryGrid;
class ThumbnailCache;

class ExplorerGalleryView : public QWidget {
    Q_OBJECT
public:
    // `services`: what the items' context menu reaches.
    ExplorerGalleryView(const ExplorerServices &services, ThumbnailCache &thumbnails, FileItemProvider &provider,
                        ExplorerItemCallbacks callbacks, QWidget *parent = nullptr);
    ~ExplorerGalleryView() override;

    void setItems(const QList<FileItem> &items);
    void setSelectedItems(const QSet<QString> &ids);
    void setThumbnailSize(double size);

    const QList<FileItem> &items() const { return m_items; }
    QSet<QString> selectedItems() const { return m_selected; }
    int tileSize() const { return m_tile; }
    QString countText() const;
    QSlider *slider() const { return m_slider; }
    // Frames of the cells in view, in the visible area's coordinates.
    QHash<QString, QRectF> cellFrames() const;
    QAbstractScrollArea *grid() const;

Q_SIGNALS:
    void selectionEdited(const QSet<QString> &ids);
    void thumbnailSizeEdited(double size);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class GalleryGrid;
    void refreshCount();

    ExplorerServices m_services;
    ThumbnailCache &m_thumbnails;
    FileItemProvider &m_provider;
    ExplorerItemCallbacks m_callbacks;
    QList<FileItem> m_items;
    QSet<QString> m_selected;
    int m_tile = 120;
    QLabel *m_count = nullptr;
    QSlider *m_slider = nullptr;
    GalleryGrid *m_grid = nullptr;
};

// The square picture of one image file, `side` points wide: the cached thumbnail,
// a spinner while it is decoded, or the "photo" symbol when the file gives none.
class ImageThumbnailView : public QWidget {
    Q_OBJECT
public:
    ImageThumbnailView(ThumbnailCache &thumbnails, const QString &path, double side, QWidget *parent = nullptr);
    void setFile(const QString &path, double side);
    // "path_120": a new identity restarts the load.
    QString identity() const;
    bool isLoading() const { return m_loading; }
    bool hasPicture() const { return !m_picture.isNull(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void load();
    ThumbnailCache &m_thumbnails;
    QString m_path;
    double m_side = 64;
    QImage m_picture;
    bool m_loading = true;
    QString m_pendingKey;
};

} // namespace orv
