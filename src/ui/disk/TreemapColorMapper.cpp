/*
 * Picks a node's colour in three steps: folders get one fixed colour, known extensions come from a
 * table, and the rest get a hue hashed from the extension key. An invalid QColor is the sign
 * between the steps that the table has no entry.
 */
#include "ui/disk/TreemapColorMapper.h"

#include "disk/DiskNode.h"

#include <QHash>

namespace orv::TreemapColorMapper {

namespace {

// The desktop's usual named colours, in the shades of a light theme.
const QColor kOrange(255, 149, 0);
const QColor kYellow(255, 204, 0);
const QColor kBlue(0, 122, 255);
const QColor kGreen(52, 199, 89);
const QColor kPurple(175, 82, 222);
const QColor kPink(255, 45, 85);
const QColor kRed(255, 59, 48);
const QColor kCyan(50, 173, 230);
const QColor kGray(142, 142, 147);
const QColor kMint(0, 199, 190);
const QColor kIndigo(88, 86, 214);
const QColor kTeal(48, 176, 199);
const QColor kBrown(162, 132, 94);
const QColor kSecondary(128, 128, 128, 140);

// Built on the first call and kept; C++ runs that initialisation once even when several threads
// arrive together.
const QHash<QString, QColor> &extensionColors()
{
    static const QHash<QString, QColor> table{
        {QStringLiteral("swift"), kOrange}, {QStringLiteral("js"), kYellow},    {QStringLiteral("ts"), kBlue},
        {QStringLiteral("py"), kGreen},     {QStringLiteral("json"), kPurple},  {QStringLiteral("xml"), kPink},
        {QStringLiteral("html"), kRed},     {QStringLiteral("css"), kCyan},     {QStringLiteral("md"), kGray},
        {QStringLiteral("txt"), kGray},     {QStringLiteral("png"), kMint},     {QStringLiteral("jpg"), kMint},
        {QStringLiteral("jpeg"), kMint},    {QStringLiteral("gif"), kMint},     {QStringLiteral("mp4"), kIndigo},
        {QStringLiteral("mov"), kIndigo},   {QStringLiteral("mp3"), kTeal},     {QStringLiteral("zip"), kBrown},
        {QStringLiteral("tar"), kBrown},    {QStringLiteral("gz"), kBrown},     {QStringLiteral("pdf"), kRed},
        {QStringLiteral("log"), kSecondary}, {QStringLiteral("env"), kSecondary},
    };
    return table;
}

} // namespace

QColor directoryColor()
{
    return kBlue;
}

QColor tableColor(const QString &extensionKey)
{
    // A missing key yields a default QColor, which is invalid. The lookup is case-sensitive, so
    // "PNG" would miss the "png" row.
    return extensionColors().value(extensionKey);
}

double hueForKey(const QString &key)
{
    // size_t is unsigned: the modulo never turns negative.
    const size_t h = qHash(key, size_t(0));
    // A hash of 725 leaves 5, a hue of about 0.014; the largest remainder, 359, stays just below
    // 1.
    return double(h % 360) / 360.0;
}

QColor color(bool isDirectory, const QString &extensionKey)
{
    if (isDirectory)
        return directoryColor();
    if (const QColor fixed = tableColor(extensionKey); fixed.isValid())
        return fixed;
    // Saturation and value are fixed, so hashed colours differ in hue alone.
    return QColor::fromHsvF(float(hueForKey(extensionKey)), 0.5f, 0.7f, 1.0f);
}

QColor color(const DiskNode &node)
{
    return color(node.isDirectory, node.extensionKey());
}

} // namespace orv::TreemapColorMapper
