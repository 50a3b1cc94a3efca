/*
 * Opens files, folders and links by starting xdg-open detached, and shows items through a D-Bus
 * call with xdg-open as the fallback. A true result means only that the opener started, not that
 * anything was shown. reveal() returns before its work is done and reports no outcome.
 */
#include "platform/DesktopOpener.h"

#include "platform/OrvLog.h"
#include "platform/PathText.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QThreadPool>
#include <QUrl>

namespace orv::DesktopOpener {

namespace {

// The longest a pool thread waits for the file manager before the folder is opened instead.
constexpr int kFileManagerPatienceMs = 2000;

bool startOpener(const QString &path)
{
    const bool started =
        QProcess::startDetached(QStringLiteral("xdg-open"), {QUrl::fromLocalFile(path).toString()});
    if (!started)
        qCWarning(OrvLog::general, "xdg-open could not be started for %s", qUtf8Printable(path));
    return started;
}

// A missing bus, an error reply and a timeout all give false, so the caller has one case to
// handle.
bool askFileManager(const QStringList &uris)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a startup id after the addresses; without a second string the call would not
    // match its signature.
    call << uris << QString();
    return bus.call(call, QDBus::Block, kFileManagerPatienceMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace

bool openWithDefaultApplication(const QString &path)
{
    return startOpener(path);
}

bool isOpenableWebLink(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // A mailto address has no host, its recipient is in the path, so the host test below would
    // refuse it.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool openWebLink(const QUrl &url)
{
    if (!isOpenableWebLink(url)) {
        // Only the scheme is logged, which keeps the rest of the address out of the log.
        qCInfo(OrvLog::general, "Link not opened: %s", qUtf8Printable(url.scheme()));
        return false;
    }
    const bool started = QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
    if (!started)
        qCWarning(OrvLog::general, "xdg-open could not be started for a link");
    return started;
}

void reveal(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    QStringList uris;
    for (const QString &p : paths)
        uris << QUrl::fromLocalFile(p).toString();
    // Only the first item's folder serves as fallback, even when the items lie in several. The
    // empty list has to be ruled out above, as first() needs an element.
    const QString folder = PathText::parentOf(paths.first());
    QThreadPool::globalInstance()->start([uris, folder] {
        if (!askFileManager(uris))
            startOpener(folder); // no file manager answers on the bus: the folder opens instead
    });
}

} // namespace orv::DesktopOpener
