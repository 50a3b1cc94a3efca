#pragma once
// The colour of a scanned node, shared by the treemap, the sunburst, the children table
// and the top-files list: folders blue, a fixed table for common extensions, and a hue
// from an unsigned hash of the key for any other extension (the same within one run).
#include <QColor>
#include <QString>

namespace orv {

class DiskNode;

namespace TreemapColorMapper {

QColor directoryColor();
// The colour of the table row for `extensionKey`, or an invalid colour when it has none.
QColor tableColor(const QString &extensionKey);
QColor color(bool isDirectory, const QString &extensionKey);
QColor color(const DiskNode &node);

// A hue on 0 ... 1 from the key's hash; never negative, whatever the hash.
double hueForKey(const QString &key);

} // namespace TreemapColorMapper

} // namespace orv
