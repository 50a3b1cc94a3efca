#include "platform/ProgramModules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace orv::ProgramModules {

QString path(const QString &fileName)
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString folders[] = {programFolder + QStringLiteral("/../lib/orvaneterm"), programFolder,
                               QStringLiteral(ORV_PROGRAM_MODULE_DIR)};
    for (const QString &folder : folders) {
        const QString candidate = QDir::cleanPath(folder + u'/' + fileName);
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

} // namespace orv::ProgramModules
