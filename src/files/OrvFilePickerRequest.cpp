/*
 * Decides which paths a picker may return and turns a typed name into a save path. accepts()
 * judges one path by purpose and MIME type, and validSelection() applies it to a list;
 * saveDestination() works from the typed name and does not ask accepts(). The answers depend on
 * the file system at the time of the call, so they can differ between calls.
 */
#include "files/OrvFilePickerRequest.h"

#include "platform/LocalizedStrings.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>

namespace orv {

QString filePickerErrorText(FilePickerError error)
{
    switch (error) {
    case FilePickerError::invalidFileName:
        return localized("picker.error.invalidFileName");
    case FilePickerError::noValidSelection:
        return localized("picker.error.noValidSelection");
    case FilePickerError::nameIsFolder:
        return localized("picker.error.nameIsFolder");
    }
    return {};
}

namespace {

bool conformsToType(const QMimeType &type, const QString &allowed)
{
    if (allowed.endsWith(QLatin1String("/*"))) {
        const QString family = allowed.chopped(1);
        if (type.name().startsWith(family))
            return true;
        const QStringList parents = type.allAncestors();
        return std::any_of(parents.begin(), parents.end(), [&](const QString &p) { return p.startsWith(family); });
    }
    return type.inherits(allowed);
}

} // namespace

bool OrvFilePickerRequest::isNavigableDirectory(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool OrvFilePickerRequest::accepts(const QString &path) const
{
    const bool folder = isNavigableDirectory(path);
    switch (purpose) {
    case Purpose::openFilesAndDirectories:
        return true;
    case Purpose::openDirectories:
    case Purpose::saveFile:
        // A save takes its file from the typed name, so only folders pass here.
        return folder;
    case Purpose::openFiles:
        break;
    }
    if (folder)
        return false;
    if (allowedContentTypes.isEmpty())
        return true;
    static const QMimeDatabase db;
    const QFileInfo info(path);
    // An entry that cannot be read is judged by its extension alone.
    const QMimeType type = info.exists() && info.isReadable() ? db.mimeTypeForFile(info)
                                                              : db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    // Once a list is set, unrecognised content is refused: the default type,
    // application/octet-stream, tells nothing about it.
    if (!type.isValid() || type.isDefault())
        return false;
    return std::any_of(allowedContentTypes.begin(), allowedContentTypes.end(),
                       [&](const QString &allowed) { return conformsToType(type, allowed); });
}

QStringList OrvFilePickerRequest::validSelection(const QStringList &paths) const
{
    QStringList kept;
    for (const QString &path : paths) {
        if (!accepts(path))
            continue;
        kept.append(path);
        if (!allowsMultipleSelection)
            break;
    }
    return kept;
}

std::expected<QString, FilePickerError> OrvFilePickerRequest::saveDestination(const QString &directory,
                                                                           const QString &name) const
{
    QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == u"." || trimmed == u".." || trimmed.contains(u'/') ||
        trimmed.contains(u':') || trimmed.contains(QChar(u'\0')))
        return std::unexpected(FilePickerError::invalidFileName);
    // "notes" with application/pdf listed first becomes "notes.pdf"; "notes.v2" already has the
    // suffix "v2" and stays as it is.
    if (QFileInfo(trimmed).suffix().isEmpty() && !allowedContentTypes.isEmpty()) {
        static const QMimeDatabase db;
        const QString suffix = db.mimeTypeForName(allowedContentTypes.constFirst()).preferredSuffix();
        if (!suffix.isEmpty())
            trimmed += u'.' + suffix;
    }
    // Measured in UTF-8 bytes, after the extension is added: 128 times "é" is 256 bytes and is
    // refused.
    if (trimmed.toUtf8().size() > kMaxNameBytes)
        return std::unexpected(FilePickerError::invalidFileName);
    const QString destination = QDir(directory).filePath(trimmed);
    if (QFileInfo(destination).isDir())
        return std::unexpected(FilePickerError::nameIsFolder);
    return destination;
}

QString OrvFilePickerRequest::folderOfResult(const QString &path, Purpose purpose)
{
    const bool asFolder = purpose == Purpose::openDirectories || purpose == Purpose::openFilesAndDirectories;
    if (asFolder && QFileInfo(path).isDir())
        return QDir::cleanPath(path);
    // Cleaning first drops a trailing slash; "/a/b/" would otherwise give "/a/b" as its folder
    // instead of "/a".
    return QFileInfo(QDir::cleanPath(path)).absolutePath();
}

} // namespace orv
