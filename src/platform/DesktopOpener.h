#pragma once
// Handing files to the desktop: opening one with its default application, and
// showing items in the desktop's file manager. Neither waits for the desktop: a
// program starts detached, and the file manager is asked on a worker thread, so a
// slow or hung session bus never freezes the caller. Any thread.
#include <QString>
#include <QStringList>

class QUrl;

namespace orv::DesktopOpener {

// xdg-open with the file's address (so a name that looks like an option stays a
// name); false when it could not be started.
bool openWithDefaultApplication(const QString &path);

// Selects the items in the user's file manager (org.freedesktop.FileManager1
// ShowItems); without one on the bus, the folder that holds the first item opens.
void reveal(const QStringList &paths);
inline void reveal(const QString &path)
{
    reveal(QStringList{path});
}

// An outside link from shown content (a preview page, a model's Markdown): only http,
// https and mailto addresses open, through xdg-open; any other scheme (file, javascript,
// a custom handler) is refused and false returned.
bool isOpenableWebLink(const QUrl &url);
bool openWebLink(const QUrl &url);

} // namespace orv::DesktopOpener
