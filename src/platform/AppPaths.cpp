#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>

namespace orv::AppPaths {

QString dataHome()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::cleanPath(homeDirectory() + u"/.local/share");
}

QString baseDirectory()
{
    return dataHome() + u"/OrvOperator";
}

QString groupContainerDirectory()
{
    return dataHome() + u"/QZ4T7W2RDM.group.com.vorda.orvaneterm";
}

QString homeDirectory()
{
    return QDir::homePath();
}

bool ensurePrivateDirectory(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace orv::AppPaths
