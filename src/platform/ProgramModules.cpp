/*
 * Finds a plugin module's file, checks that it was built for the expected interface, and only then
 * loads it and hands out its root object. plugin() gets the file from path() and gives up at the
 * first step that fails, so a missing or mismatched module never reaches beforeLoad.
 */
#include "platform/ProgramModules.h"

#include "platform/OrvLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>

namespace orv::ProgramModules {

QString path(const QString &fileName)
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    // Order decides: when several folders hold the file, the first one wins.
    const QString folders[] = {programFolder + QStringLiteral("/../lib/orvaneterm"), programFolder,
                               QStringLiteral(ORV_PROGRAM_MODULE_DIR)};
    for (const QString &folder : folders) {
        const QString candidate = QDir::cleanPath(folder + u'/' + fileName);
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

QObject *plugin(const QString &fileName, const char *iid, const char *what, const std::function<void()> &beforeLoad)
{
    const QString found = path(fileName);
    if (found.isEmpty()) {
        qCWarning(OrvLog::general, "%s: the module %s is missing", what, qUtf8Printable(fileName));
        return nullptr;
    }
    QPluginLoader loader(found);
    // Read from the file without loading it.
    if (loader.metaData().value(QStringLiteral("IID")).toString() != QLatin1String(iid)) {
        qCWarning(OrvLog::general, "%s: the module %s is not the one this program was built with", what,
                  qUtf8Printable(found));
        return nullptr;
    }
    // Must come before instance(), which loads the library and its dependencies.
    if (beforeLoad)
        beforeLoad();
    // The loader's destructor does not unload the library, so the object outlives this function.
    if (QObject *instance = loader.instance())
        return instance;
    qCWarning(OrvLog::general, "%s: the module could not be loaded: %s", what, qUtf8Printable(loader.errorString()));
    return nullptr;
}

} // namespace orv::ProgramModules
