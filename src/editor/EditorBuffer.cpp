/*
 * Derives a buffer's extension, language and size text from the path and byte size its engine
 * reports.
 */
#include "editor/EditorBuffer.h"

#include "platform/ByteCount.h"

#include <QLocale>

namespace orv {

QString EditorBuffer::fileExtension() const
{
    const QString path = filePath();
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot starts no extension: ".profile" gives an empty string, "a.tar.GZ" gives "gz".
    return dot > 0 ? name.mid(dot + 1).toLower() : QString();
}

EditorLanguage EditorBuffer::inferredLanguage() const
{
    return EditorLanguages::from(fileExtension());
}

QString EditorBuffer::byteSizeFormatted() const
{
    return formattedByteCount(byteSize());
}

} // namespace orv

#include "moc_EditorBuffer.cpp"
