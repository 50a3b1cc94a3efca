/*
 * Sorts paths into audio, video or neither by extension alone, without opening the file or
 * checking that it exists.
 */
#include "media/MediaKind.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace orv::MediaKind {

const QSet<QString> &videoExtensions()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const QSet<QString> set{u"mp4"_s, u"mov"_s, u"avi"_s,  u"mkv"_s, u"webm"_s, u"m4v"_s,
                                   u"mpeg"_s, u"mpg"_s, u"flv"_s, u"wmv"_s, u"3gp"_s};
    return set;
}

const QSet<QString> &audioExtensions()
{
    static const QSet<QString> set{u"mp3"_s, u"m4a"_s,  u"wav"_s, u"aac"_s,  u"flac"_s, u"ogg"_s,
                                   u"oga"_s, u"opus"_s, u"wma"_s, u"aiff"_s, u"aif"_s};
    return set;
}

QString extensionOf(const QString &path)
{
    // Case is kept: "talk.v2.MP4" gives "MP4", which isVideo() and isAudio() lower before the
    // lookup.
    return QFileInfo(path).suffix();
}

bool isVideo(const QString &path)
{
    return videoExtensions().contains(extensionOf(path).toLower());
}

bool isAudio(const QString &path)
{
    return audioExtensions().contains(extensionOf(path).toLower());
}

bool isMedia(const QString &path)
{
    return isVideo(path) || isAudio(path);
}

} // namespace orv::MediaKind
