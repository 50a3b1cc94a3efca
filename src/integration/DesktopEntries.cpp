/*
 * Maps between desktop ids and .desktop files, reads single keys from those files, and starts an
 * entry's program. Nothing is cached: each call searches the folders or reads the file again, so
 * changes on disk are seen at once. displayName() builds on value(), and launch() uses idOf() for
 * the tool that wants an id instead of a file.
 */
#include "integration/DesktopEntries.h"

#include "files/ToolRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace orv::DesktopEntries {

QString locate(const QString &id)
{
    // An id is a bare name; with a slash it would be taken as a path below the folder.
    if (id.isEmpty() || id.contains(u'/'))
        return {};
    const QString found = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
    if (!found.isEmpty())
        return found;
    // "vendor-app.desktop" may live as vendor/app.desktop.
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QString nested = folder + u'/' + QString(id).replace(u'-', u'/');
        if (QFileInfo(nested).isFile())
            return nested;
    }
    return {};
}

QString idOf(const QString &desktopFile)
{
    const QString path = QFileInfo(desktopFile).absoluteFilePath();
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        // The closing slash keeps a sibling such as "applications-old" from matching
        // "applications". Below the folder, vendor/app.desktop becomes "vendor-app.desktop"; a
        // file outside all the folders keeps just its file name.
        const QString prefix = QDir::cleanPath(folder) + u'/';
        if (path.startsWith(prefix))
            return path.mid(prefix.size()).replace(u'/', u'-');
    }
    return QFileInfo(desktopFile).fileName();
}

QString value(const QString &desktopFile, const QString &key, bool localized)
{
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inEntry = false;
    QString plain;
    QString portuguese;
    QString brazilian;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            if (inEntry)
                break; // the main group is over
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        // Splits at the first "=", so "Exec=env A=1 app" gives the key Exec and the text "env A=1
        // app". A line with no "=" or nothing before it is skipped.
        const qsizetype equals = line.indexOf(u'=');
        if (!inEntry || equals <= 0 || line.startsWith(u'#'))
            continue;
        const QString name = line.left(equals).trimmed();
        const QString text = line.mid(equals + 1).trimmed();
        if (name == key)
            plain = text;
        else if (localized && name == key + u"[pt_BR]")
            brazilian = text;
        else if (localized && name == key + u"[pt]")
            portuguese = text;
    }
    // An empty translation counts as missing and falls through to the next form.
    if (!brazilian.isEmpty())
        return brazilian;
    return portuguese.isEmpty() ? plain : portuguese;
}

QString displayName(const QString &desktopFile)
{
    const QString name = value(desktopFile, u"Name"_s, true);
    return name.isEmpty() ? QFileInfo(desktopFile).completeBaseName() : name;
}

QString quotedExecArgument(const QString &path)
{
    // Inside a quoted argument ", `, $ and \ get a backslash, and the key's string
    // form doubles every backslash once more; a literal '%' is written twice.
    QString quoted;
    for (QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // Must follow the loop, so that the backslashes added there are doubled too: a$b becomes a\$b,
    // then a\\$b, and a single backslash ends up as four.
    quoted.replace(u"\\"_s, u"\\\\"_s);
    quoted.replace(u"%"_s, u"%%"_s);
    return u'"' + quoted + u'"';
}

bool launch(const QString &desktopFile, const QString &path)
{
    const QString target = QFileInfo(path).absoluteFilePath();
    // gio takes the entry's file, gtk-launch its id. The result tells only whether the helper
    // started, not whether the application opened the file.
    if (const auto gio = ToolRunner::resolve(u"gio"_s))
        return QProcess::startDetached(*gio, {u"launch"_s, desktopFile, target});
    if (const auto gtk = ToolRunner::resolve(u"gtk-launch"_s))
        return QProcess::startDetached(*gtk, {idOf(desktopFile), target});
    return false;
}

} // namespace orv::DesktopEntries
