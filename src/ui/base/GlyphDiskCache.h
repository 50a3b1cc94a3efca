#pragma once
// The bundled symbols as last drawn, kept between runs: parsing and rasterising their
// SVGs was the largest part of the first frame's own work (some forty glyphs, 3-4 ms),
// and the same few glyphs are drawn at every start. One file in the cache folder holds
// each glyph's pixels with a fingerprint of the SVG it was drawn from, so an icon that
// changes is drawn again; a file of another Qt, or one that cannot be read, is not used
// and is replaced by the next save. Thread-safe.
#include <QHash>
#include <QImage>
#include <QString>

#include <mutex>
#include <optional>

namespace orv {

class StoreWriter;

class GlyphDiskCache {
public:
    // The process's one, which the free icon functions draw through: its file in the
    // application's cache folder, saved by a writer of its own a few seconds after a glyph
    // was added.
    static GlyphDiskCache &shared();

    // `writer` null: save() does nothing. With `saveSoon`, a glyph added queues save() on
    // the application's thread a few seconds later (the cache must then outlive the
    // application object).
    GlyphDiskCache(QString path, StoreWriter *writer, bool saveSoon = false);

    // The glyph drawn at `pixels` from the SVG whose bytes fingerprint to `fingerprint`.
    // The file is read on the first call.
    std::optional<QImage> find(const QString &file, int pixels, quint64 fingerprint);
    // Keeps a glyph just drawn; the shared cache then schedules a save.
    void insert(const QString &file, int pixels, quint64 fingerprint, const QImage &image);

    // What save() writes: every glyph kept.
    QByteArray encoded() const;
    // Queues the file's write when a glyph was added since the last one.
    void save();

    // Reads glyphs from `bytes`; an empty table for anything but a whole, valid file of
    // this Qt version.
    static QHash<QString, std::pair<quint64, QImage>> decode(const QByteArray &bytes);
    static quint64 fingerprintOf(const QByteArray &svg);

private:
    void loadLocked();

    const QString m_path;
    StoreWriter *const m_writer;
    const bool m_saveSoon;
    mutable std::mutex m_lock;
    bool m_loaded = false;
    bool m_dirty = false;
    bool m_saveScheduled = false;
    QHash<QString, std::pair<quint64, QImage>> m_glyphs; // "file/pixels" → fingerprint, pixels
};

} // namespace orv
