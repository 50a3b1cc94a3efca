#pragma once
// The kind of preview a path allows, judged by its name alone.
#include <QSet>
#include <QString>

namespace orv {

enum class PreviewKind { markdown, html, json, table, image, none };

namespace PreviewKinds {
PreviewKind from(const QString &path);
const QSet<QString> &imageExtensions();
} // namespace PreviewKinds

} // namespace orv
