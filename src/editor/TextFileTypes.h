#pragma once
// Whether the application opens a file in its own editor (or image viewer).
#include <QSet>
#include <QString>

namespace orv::TextFileTypes {

const QSet<QString> &knownExtensions();
const QSet<QString> &knownFileNames();
// More than 1 % zero bytes in the first 8 KiB. False for what cannot be read or is not
// a regular file.
bool looksBinary(const QString &path);
bool shouldOpenInternally(const QString &path);

} // namespace orv::TextFileTypes
