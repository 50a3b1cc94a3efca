/*
 * Gives the damaged file a name made of the stem and a time to the second; a second move of the
 * same stem within that second meets the first one's name and returns an error.
 */
#include "memory/CorruptFile.h"

#include "utils/SafeFileOps.h"

#include <QFileInfo>

namespace orv::CorruptFile {

std::expected<QString, QString> moveAside(const QString &path, const QString &stem, const QDateTime &localNow)
{
    const QString name = stem + QStringLiteral(".corrupted-") + localNow.toString(QStringLiteral("yyyyMMdd-HHmmss"))
                         + QStringLiteral(".json");
    const QString target = QFileInfo(path).absolutePath() + QLatin1Char('/') + name;
    if (auto moved = SafeFileOps::renameNoReplace(path, target); !moved)
        return std::unexpected(moved.error().message);
    return name;
}

} // namespace orv::CorruptFile
