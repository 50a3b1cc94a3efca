/*
 * Builds clipboard content for files and plain text for paths. write() empties the clipboard and
 * then hands it the result of mimeData(), which drops repeated files through uniqued() and offers
 * the same URLs in two formats. string() stands apart and touches no clipboard.
 */
#include "files/FilePasteboard.h"

#include "platform/PathNames.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QSet>
#include <QUrl>

namespace orv {

namespace FilePasteboard {

QStringList uniqued(const QStringList &paths)
{
    QSet<QString> seen;
    QStringList out;
    for (const QString &path : paths) {
        // The comparison is lexical: "/a/./b" and "/a/b" are one file, but a symbolic link and its
        // target stay two.
        const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out.append(path);
    }
    return out;
}

QMimeData *mimeData(const QStringList &paths)
{
    auto *data = new QMimeData;
    const QStringList unique = uniqued(paths);
    if (unique.isEmpty())
        return data;
    QList<QUrl> urls;
    QByteArray gnome = "copy";
    for (const QString &path : unique) {
        const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        urls.append(url);
        gnome += '\n' + url.toEncoded();
    }
    data->setUrls(urls);
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    return data;
}

void write(const QStringList &paths, QClipboard *clipboard)
{
    if (!clipboard)
        return;
    clipboard->clear();
    if (uniqued(paths).isEmpty())
        return;
    // The clipboard takes ownership of the new object.
    clipboard->setMimeData(mimeData(paths));
}

} // namespace FilePasteboard

namespace PathPasteboard {

QString string(const QString &path, Format format, const QString &home)
{
    switch (format) {
    case Format::absolutePath: return path;
    case Format::homeRelativePath:
        if (path == home)
            return QStringLiteral("~");
        // The added slash keeps "/home/meg/a" from matching the home "/home/me".
        if (path.startsWith(home + u'/'))
            return u'~' + path.mid(home.size());
        return path;
    case Format::fileName: return lastPathComponent(path);
    case Format::fileURL: return QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());
    }
    return path;
}

} // namespace PathPasteboard

} // namespace orv
