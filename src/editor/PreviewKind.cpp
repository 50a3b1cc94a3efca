/*
 * Picks a preview kind from the extension after the last dot, ignoring letter case; an unknown or
 * missing extension gives none.
 */
#include "editor/PreviewKind.h"

using namespace Qt::StringLiterals;

namespace orv {

namespace {
QString lowerExtension(const QString &path)
{
    // The name alone decides: no file-system access, a trailing dot gives no extension.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at the front marks a hidden name, so ".png" has no extension, while "a.tar.gz" gives
    // "gz".
    if (dot <= 0)
        return {};
    return name.mid(dot + 1).toLower();
}
} // namespace

const QSet<QString> &PreviewKinds::imageExtensions()
{
    static const QSet<QString> set{u"png"_s,  u"jpg"_s,  u"jpeg"_s, u"gif"_s,  u"bmp"_s, u"tiff"_s,
                                   u"tif"_s,  u"heic"_s, u"heif"_s, u"webp"_s, u"ico"_s};
    return set;
}

PreviewKind PreviewKinds::from(const QString &path)
{
    QString trimmed = path;
    // Without this, "pics/a.png/" would have an empty name after its last slash. A lone "/" is
    // kept.
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const QString ext = lowerExtension(trimmed);
    if (ext == u"md" || ext == u"markdown")
        return PreviewKind::markdown;
    // SVG counts as html here and is absent from the image set, so image folder listings pass over
    // it.
    if (ext == u"html" || ext == u"htm" || ext == u"svg")
        return PreviewKind::html;
    if (ext == u"json")
        return PreviewKind::json;
    if (ext == u"csv" || ext == u"tsv")
        return PreviewKind::table;
    if (imageExtensions().contains(ext))
        return PreviewKind::image;
    return PreviewKind::none;
}

} // namespace orv
