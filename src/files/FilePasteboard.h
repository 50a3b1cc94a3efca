#pragma once
// The clipboard forms of files and paths. Files go on the clipboard as a URL list
// (text/uri-list) plus x-special/gnome-copied-files, which Linux file managers read
// for a paste; paths as plain text in one of four forms.
#include <QString>
#include <QStringList>

class QClipboard;
class QMimeData;

namespace orv {

namespace FilePasteboard {
// The first occurrence of every file, by its cleaned absolute path; the given texts kept.
QStringList uniqued(const QStringList &paths);
// The clipboard content for these files (a copy).
QMimeData *mimeData(const QStringList &paths);
// Replaces the clipboard's content; an empty list leaves it empty.
void write(const QStringList &paths, QClipboard *clipboard);
} // namespace FilePasteboard

namespace PathPasteboard {
enum class Format { absolutePath, homeRelativePath, fileName, fileURL };
// "/home/me/a.txt", "~/a.txt", "a.txt", "file:///home/me/a.txt" (percent-encoded).
// "~" replaces the home folder only as whole components.
QString string(const QString &path, Format format, const QString &home);
} // namespace PathPasteboard

} // namespace orv
