/*
 * Packs a list of names behind a hash of what the list depends on, and gives the list back only to
 * a reader with the same hash. stamp() makes the hash from the present setup, encode() writes it
 * ahead of the names, and decode() compares it before it reads them. Only the times and sizes of
 * theme files are looked at, not their contents.
 */
#include "ui/base/ThemeIconAnswers.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QFileInfo>
#include <QIODevice>

namespace orv::ThemeIconAnswers {

namespace {

constexpr quint32 kMagic = 0x4f525654; // "ORVT"
constexpr quint32 kFormat = 1;
// More names than the symbols' table could ever ask: a count beyond it is a broken file.
constexpr quint32 kMaxNames = 100000;

// A missing path adds "-" rather than nothing, so a file that appears later changes the stamp just
// as an edited one does.
void addFile(QCryptographicHash &hash, const QString &path)
{
    const QFileInfo info(path);
    hash.addData(path.toUtf8());
    if (!info.exists()) {
        hash.addData("-");
        return;
    }
    hash.addData(QByteArray(QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ' ' + QByteArray::number(info.size())));
}

} // namespace

QByteArray stamp(const Setup &setup, const QStringList &names)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray(QByteArray::number(kFormat) + ' ' + qVersion()));
    // The zero byte after each part keeps the boundaries: "ab" with "c" must not hash like "a"
    // with "bc".
    hash.addData(QByteArray(setup.themeName.toUtf8() + '\0' + setup.fallbackThemeName.toUtf8() + '\0'));
    hash.addData(QByteArray(names.join(u'\n').toUtf8() + '\0'));
    QStringList themes{setup.themeName, setup.fallbackThemeName, QStringLiteral("hicolor")};
    // An unset name would point at the search folder itself. With theme "hicolor" and no fallback,
    // one name remains and three paths per folder are hashed.
    themes.removeAll(QString());
    themes.removeDuplicates();
    for (const QString &folder : setup.searchPaths) {
        hash.addData(QByteArray(folder.toUtf8() + '\0'));
        for (const QString &theme : themes) {
            const QString root = folder + u'/' + theme;
            addFile(hash, root);
            addFile(hash, root + QStringLiteral("/index.theme"));
            addFile(hash, root + QStringLiteral("/icon-theme.cache"));
        }
    }
    return hash.result();
}

QByteArray encode(const QByteArray &stamp, const QStringList &found)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Pinned, as in decode(), so both sides use one layout whichever Qt runs.
    out.setVersion(QDataStream::Qt_6_4);
    out << kMagic << kFormat << stamp << quint32(found.size());
    for (const QString &name : found)
        out << name;
    return bytes;
}

std::optional<QStringList> decode(const QByteArray &bytes, const QByteArray &stamp)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, format = 0;
    QByteArray kept;
    in >> magic >> format;
    if (in.status() != QDataStream::Ok || magic != kMagic || format != kFormat)
        return std::nullopt;
    in >> kept;
    if (in.status() != QDataStream::Ok || kept != stamp)
        return std::nullopt;
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count > kMaxNames)
        return std::nullopt;
    QStringList found;
    // Stops at the first failed read: a count of 500 over three names ends after the fourth try,
    // and the status check below rejects the list.
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString name;
        in >> name;
        found.append(name);
    }
    // Bytes left over also reject the file. An empty list is a valid answer, distinct from no
    // answer.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return found;
}

} // namespace orv::ThemeIconAnswers
