#pragma once
// Which files transcription takes: audio and video by their lower-case extension.
#include <QSet>
#include <QString>

namespace orv::MediaKind {

const QSet<QString> &videoExtensions();
const QSet<QString> &audioExtensions();

// By the file's extension, compared in lower case.
bool isVideo(const QString &path);
bool isAudio(const QString &path);
bool isMedia(const QString &path);
// The extension as written in the name (after the last dot), or empty.
QString extensionOf(const QString &path);

} // namespace orv::MediaKind
