#pragma once
// The one cache of decoded thumbnails of the application, keyed by path and pixel size
// ("/tmp/b.png_240"), at most 500 pictures and 100 MiB of pixels (the least recently
// used go first), and the decoding of a thumbnail: downsampled while it is read, turned
// upright by the file's orientation, never enlarged, refused beyond the image
// allocation limit. Lookups and inserts from any thread; decoding blocks.
//
// requestThumbnail() decodes on a small pool of its own and reports on the GUI thread
// through thumbnailReady(); each key is decoded once at a time. A late result is only
// ever stored under its own key, so it cannot replace the picture of a newer request.
#include <QImage>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace orv {

class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    static constexpr int kCountLimit = 500;
    static constexpr qint64 kCostLimit = 104'857'600;
    // Larger pictures are not decoded at all (megabytes of one decoded frame).
    static constexpr int kAllocationLimitMB = 128;

    explicit ThumbnailCache(QObject *parent = nullptr);
    ~ThumbnailCache() override;

    static QString key(const QString &path, int pixelSize);
    // width × height × 4 of the picture.
    static qint64 cost(const QImage &image);

    std::optional<QImage> image(const QString &path, int pixelSize) const;
    void set(const QImage &image, const QString &path, int pixelSize);
    qsizetype count() const;
    qint64 totalCost() const;

    // Downsampled so that the longer side is at most `maxDimension` pixels; nothing for a
    // missing, unreadable or oversized picture.
    static std::optional<QImage> generateThumbnail(const QString &path, int maxDimension);

    // A cached picture at once, else a decode is started (unless one runs for the key)
    // and nothing is given now.
    std::optional<QImage> requestThumbnail(const QString &path, int pixelSize);

Q_SIGNALS:
    // `image` is null when the file gave no picture; it is not cached then.
    void thumbnailReady(const QString &key, const QImage &image);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
