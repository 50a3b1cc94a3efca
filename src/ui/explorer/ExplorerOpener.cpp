/*
 * Sorts paths by what a double click may do with them, words the refusals, and passes opening,
 * launching and revealing on to the desktop helpers. No function here calls classify() itself, so
 * the caller asks it first and decides between opening and showing refusalText().
 */
#include "ui/explorer/ExplorerOpener.h"

#include "integration/DesktopEntries.h"
#include "platform/DesktopOpener.h"
#include "ui/explorer/ExplorerPaths.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>

namespace orv::ExplorerOpener {

OpenKind classify(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows the link, so this pair means that the target is gone. A path that is simply
    // missing is not caught here.
    if (info.isSymLink() && !info.exists())
        return OpenKind::brokenLink;
    // Folders normally carry execute bits and would count as executable below, so they leave
    // first.
    if (info.isDir())
        return OpenKind::document;
    const QString mime = QMimeDatabase().mimeTypeForFile(info).name();
    if (path.endsWith(QStringLiteral(".desktop"), Qt::CaseInsensitive) || mime == u"application/x-desktop")
        return OpenKind::desktopEntry;
    static const QSet<QString> programs{
        QStringLiteral("application/x-executable"), QStringLiteral("application/x-pie-executable"),
        QStringLiteral("application/x-sharedlib"), QStringLiteral("application/vnd.appimage"),
        QStringLiteral("application/x-ms-dos-executable")};
    const auto execBits = QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    // One execute bit is enough: a script with mode 0755 is refused, a text file with 0644 is a
    // document. The type list also catches programs whose bits are not set.
    if ((info.permissions() & execBits) || programs.contains(mime))
        return OpenKind::executable;
    return OpenKind::document;
}

// Any kind but the two tested gets the executable's text, so this is not meant for documents.
QString refusalText(const QString &path, OpenKind kind)
{
    const QString name = ExplorerPaths::lastComponent(path);
    if (kind == OpenKind::brokenLink)
        return QStringLiteral("“%1” é um atalho para “%2”, que não existe mais.")
            .arg(name, QFileInfo(path).symLinkTarget());
    if (kind == OpenKind::desktopEntry)
        return QStringLiteral("“%1” é um atalho de aplicativo (.desktop) e não é iniciado com um clique duplo.")
            .arg(name);
    return QStringLiteral("“%1” é um programa executável e não é iniciado com um clique duplo.").arg(name);
}

void openWithDefaultApplication(const QString &path)
{
    DesktopOpener::openWithDefaultApplication(path);
}

bool openWithApplication(const QString &desktopFile, const QString &path)
{
    return DesktopEntries::launch(desktopFile, path);
}

void reveal(const QStringList &paths)
{
    DesktopOpener::reveal(paths);
}

} // namespace orv::ExplorerOpener
