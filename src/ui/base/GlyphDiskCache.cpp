/*
 * Keeps rasterised glyphs in memory and in one file, so that a later start can reuse them. The
 * first find or insert loads the file; insert marks the cache dirty and, where saveSoon is set,
 * schedules one delayed save, which encodes the map and hands it to the writer. A lock guards the
 * map and the flags, since callers may be on different threads. encoded and decode must agree on
 * the format, and a file that fails a check counts as empty.
 */
#include "ui/base/GlyphDiskCache.h"

#include "config/StoreWriter.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <cstring>

namespace orv {

namespace {

constexpr quint32 kMagic = 0x4f52'5647; // "ORVG"
constexpr quint32 kFormat = 1;
// Bounds for what a file may claim, and for what is kept: a window's glyphs are a few
// hundred at most.
constexpr int kMaxPixels = 256;
constexpr qsizetype kMaxGlyphs = 2048;
constexpr int kSaveDelayMs = 3000;

QString stamp()
{
    // Another Qt may rasterise the same SVG differently.
    return QString::fromLatin1(qVersion());
}

// The fingerprint is left out of the key, so a changed SVG replaces its old image instead of
// adding a second one.
QString keyOf(const QString &file, int pixels)
{
    return file + u'/' + QString::number(pixels);
}

} // namespace

GlyphDiskCache &GlyphDiskCache::shared()
{
    // Never destroyed: glyphs may be drawn until the application object goes. The free
    // icon functions draw through it from anywhere, so it is the process's one and writes
    // through a writer of its own, on the application's thread where its saves run and
    // emptied when the application quits.
    static auto *cache = [] {
        auto *writer = new StoreWriter;
        if (QCoreApplication *app = QCoreApplication::instance()) {
            writer->moveToThread(app->thread());
            QObject::connect(app, &QCoreApplication::aboutToQuit, writer, &StoreWriter::flush);
        }
        return new GlyphDiskCache(
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/glyphs.bin"), writer,
            true);
    }();
    return *cache;
}

GlyphDiskCache::GlyphDiskCache(QString path, StoreWriter *writer, bool saveSoon)
    : m_path(std::move(path)), m_writer(writer), m_saveSoon(saveSoon)
{
}

// Takes the first eight digest bytes in a fixed byte order, so the stored number means the same on
// any machine.
quint64 GlyphDiskCache::fingerprintOf(const QByteArray &svg)
{
    const QByteArray digest = QCryptographicHash::hash(svg, QCryptographicHash::Md5);
    return qFromLittleEndian<quint64>(digest.constData());
}

// The caller holds m_lock. The flag is set before reading, so a missing or rejected file is not
// tried again on each lookup.
void GlyphDiskCache::loadLocked()
{
    if (m_loaded)
        return;
    m_loaded = true;
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly))
        m_glyphs = decode(file.readAll());
}

std::optional<QImage> GlyphDiskCache::find(const QString &file, int pixels, quint64 fingerprint)
{
    const std::lock_guard guard(m_lock);
    loadLocked();
    const auto it = m_glyphs.constFind(keyOf(file, pixels));
    // An entry made from other SVG content counts as absent; it stays until insert replaces it.
    if (it == m_glyphs.cend() || it->first != fingerprint)
        return std::nullopt;
    return it->second;
}

void GlyphDiskCache::insert(const QString &file, int pixels, quint64 fingerprint, const QImage &image)
{
    // decode refuses a whole file over one size out of range, so such an image must not get in.
    if (pixels <= 0 || pixels > kMaxPixels || image.size() != QSize(pixels, pixels))
        return;
    bool schedule = false;
    {
        const std::lock_guard guard(m_lock);
        loadLocked();
        const QString key = keyOf(file, pixels);
        // A full cache refuses new keys but still accepts a new image for a key it has.
        if (!m_glyphs.contains(key) && m_glyphs.size() >= kMaxGlyphs)
            return;
        // This format has 4 bytes per pixel and no padding at the row ends, which the size check
        // in decode relies on.
        m_glyphs.insert(key, {fingerprint, image.convertToFormat(QImage::Format_ARGB32_Premultiplied)});
        m_dirty = true;
        // At most one save is pending: glyphs inserted during the delay are written by the same
        // save.
        schedule = m_saveSoon && !m_saveScheduled && QCoreApplication::instance();
        m_saveScheduled = m_saveScheduled || schedule;
    }
    if (schedule) {
        // The caller's thread may have no event loop, so the timer is started on the application's
        // thread. The cache must outlive that timer.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this] { QTimer::singleShot(kSaveDelayMs, QCoreApplication::instance(), [this] { save(); }); },
            Qt::QueuedConnection);
    }
}

// Takes the lock itself, so save releases its own before calling.
QByteArray GlyphDiskCache::encoded() const
{
    const std::lock_guard guard(m_lock);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << kMagic << kFormat << stamp() << quint32(m_glyphs.size());
    for (auto it = m_glyphs.cbegin(); it != m_glyphs.cend(); ++it) {
        const QImage &image = it->second;
        out << it.key() << it->first << qint32(image.width())
            << QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
    }
    return bytes;
}

void GlyphDiskCache::save()
{
    {
        const std::lock_guard guard(m_lock);
        m_saveScheduled = false;
        if (!m_dirty || !m_writer)
            return;
        // Cleared before encoding: a glyph inserted between the two locks sets it again, so at
        // worst it is written twice, not missed.
        m_dirty = false;
    }
    m_writer->write(m_path, encoded(), StoreWriter::Folder::create);
}

// All or nothing: a wrong header, a bad entry or a short read gives an empty map, and the glyphs
// have to be inserted again.
QHash<QString, std::pair<quint64, QImage>> GlyphDiskCache::decode(const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, format = 0, count = 0;
    QString fileStamp;
    in >> magic >> format >> fileStamp >> count;
    if (in.status() != QDataStream::Ok || magic != kMagic || format != kFormat || fileStamp != stamp()
        || count > kMaxGlyphs)
        return {};
    QHash<QString, std::pair<quint64, QImage>> glyphs;
    glyphs.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        quint64 fingerprint = 0;
        qint32 pixels = 0;
        QByteArray data;
        in >> key >> fingerprint >> pixels;
        // Checked before the multiplication below, which thus stays at or under 256 * 256 * 4 =
        // 262144 bytes.
        if (in.status() != QDataStream::Ok || pixels <= 0 || pixels > kMaxPixels)
            return {};
        in >> data;
        // A 16-pixel glyph must bring exactly 1024 bytes, or the copy below would read past the
        // data or leave pixels unset.
        const qsizetype expected = qsizetype(pixels) * pixels * 4;
        if (in.status() != QDataStream::Ok || data.size() != expected)
            return {};
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        std::memcpy(image.bits(), data.constData(), expected);
        glyphs.insert(key, {fingerprint, image});
    }
    // Bytes left after the last entry mean the count and the content disagree, so the file is
    // refused.
    if (!in.atEnd())
        return {};
    return glyphs;
}

} // namespace orv
