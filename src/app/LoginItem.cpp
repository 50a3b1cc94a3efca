/*
 * Switches launch at login on and off by writing or deleting one desktop entry, and reads that
 * same file to tell the current state. The object holds just the folder and the executable path,
 * so nothing is cached: status() reads the disk on each call and sees changes made by other
 * programs. setEnabled() writes what entryText() builds, to the place filePath() names.
 */
#include "app/LoginItem.h"

#include "integration/DesktopEntries.h"
#include "platform/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace orv {

LoginItem LoginItem::forCurrentUser()
{
    return LoginItem(defaultAutostartDirectory(), QCoreApplication::applicationFilePath());
}

QString LoginItem::defaultAutostartDirectory()
{
    // An empty or relative XDG_CONFIG_HOME is passed over: with "conf" the result is still
    // ~/.config/autostart.
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString config = !xdg.isEmpty() && QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + u"/.config"_s;
    return QDir::cleanPath(config) + u"/autostart"_s;
}

LoginItem::LoginItem(QString autostartDirectory, QString executablePath)
    : m_directory(std::move(autostartDirectory)), m_executablePath(std::move(executablePath))
{
}

QString LoginItem::filePath() const
{
    return m_directory + u"/orvaneterm.desktop"_s;
}

QString LoginItem::quotedExecArgument(const QString &path)
{
    return DesktopEntries::quotedExecArgument(path);
}

QString LoginItem::entryText() const
{
    return u"[Desktop Entry]\n"
           "Type=Application\n"
           "Name=OrvaneTerm\n"
           "Exec="_s
           + quotedExecArgument(m_executablePath)
           + u"\n"
             "Icon=utilities-terminal\n"
             "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n"_s;
}

// A file that cannot be opened counts as not registered. The Exec line is not compared with
// m_executablePath, so an entry that starts another executable also reports enabled.
LoginItem::Status LoginItem::status() const
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return Status::notRegistered;
    QTextStream in(&file);
    bool inMainGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            // Each group header sets the flag anew, so a Hidden=true under another group, such as
            // a desktop action, does not switch the entry off.
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        if (line == u"Hidden=true" || line == u"X-GNOME-Autostart-enabled=false")
            return Status::notRegistered;
    }
    return Status::enabled;
}

Result<void> LoginItem::setEnabled(bool enabled) const
{
    if (!enabled) {
        // Removing an entry that does not exist is a success, so switching off twice is fine.
        if (QFile::exists(filePath()) && !QFile::remove(filePath()))
            return std::unexpected(Error::of(u"Não foi possível remover a inicialização automática."_s,
                                             u"cannot remove "_s + filePath()));
        return {};
    }
    if (!QDir().mkpath(m_directory))
        return std::unexpected(Error::of(u"Não foi possível ativar a inicialização automática."_s,
                                         u"cannot create "_s + m_directory));
    // The whole entry is replaced, which also drops a Hidden=true or a disabled autostart key that
    // would keep status() at notRegistered.
    if (auto written = writeFileAtomically(filePath(), entryText().toUtf8(), FileAccess::asBefore); !written)
        return std::unexpected(Error::of(u"Não foi possível ativar a inicialização automática."_s, written.error()));
    return {};
}

} // namespace orv
