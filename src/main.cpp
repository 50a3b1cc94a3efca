// OrvaneTerm's entry: the command line, the crash handlers, one running instance per
// user, then the application.
#include "app/ApplicationRoot.h"
#include "app/LaunchArguments.h"
#include "app/SingleInstance.h"
#include "platform/GtkThemeCheck.h"
#include "ui/base/ApplicationStyle.h"
#include "ui/base/SymbolIcons.h"
#include "ui/browser/BrowserPanes.h"
#include "ui/shell/OrvOperatorApp.h"
#include "ui/shell/QtTranslations.h"
#include "utils/CrashHandler.h"
#include "utils/CrashLog.h"

#include <QApplication>
#include <QDBusConnection>
#include <QByteArrayView>
#include <QDir>
#include <QFontDatabase>
#include <QSize>

#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// The size part of the toolkit's window geometry option ("-geometry 910x731+0+0" on X11,
// "-qwindowgeometry" everywhere). The toolkit applies it to the first window only once
// that window is laid out at its default size; taken here, the window is laid out once.
QSize requestedWindowSize(int argc, char **argv, bool x11)
{
    for (int i = 1; i + 1 < argc; ++i) {
        const QByteArrayView option(argv[i]);
        if (option != "-qwindowgeometry" && !(x11 && option == "-geometry"))
            continue;
        int width = 0, height = 0;
        if (std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2 && width > 0 && height > 0)
            return {width, height};
    }
    return {};
}

} // namespace

#include <malloc.h>

int main(int argc, char **argv)
{
    // Help and version need no display, so they are answered before Qt starts one.
    if (argc > 1) {
        const orv::LaunchRequest early = orv::parseLaunchArguments({QString::fromLocal8Bit(argv[1])}, {});
        if (early.showVersion) {
            std::printf("%s\n", ORV_VERSION);
            return 0;
        }
        if (early.showHelp) {
            std::printf("orvaneterm v%s - OrvaneTerm\n\n%s", ORV_VERSION, qPrintable(orv::launchHelpText()));
            return 0;
        }
    }

    // glibc gives each thread that allocates an arena of its own, up to eight per core,
    // and keeps every arena after its thread ends: at rest 29 arenas held 1.3 MB. Two
    // serve every thread here; small blocks come from each thread's own cache without
    // taking an arena's lock.
    ::mallopt(M_ARENA_MAX, 2);
    // glibc raises its trim threshold each time a large block is freed; after a flood
    // has passed megabyte buffers through the pty and parse threads, their arenas' free
    // tops would then stay resident for good. Fixed thresholds (the library's own
    // defaults, doubled) keep that from happening, so memory goes back once it ends.
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 256 * 1024);

    // On X11, Qt hands painted areas to the server in shared memory and then waits for
    // the server (a round trip) before painting again over what it sent last; the echo
    // of every typed key does, so each key paid that wait. Copied over the socket, a
    // small update goes out at once. Read once, as the application connects to the
    // display, and not passed on to the programs started from here.
    const bool setNoShm = !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (setNoShm)
        qputenv("QT_XCB_NO_MITSHM", "1");
    // Qt's own event loop does less per wake-up than GLib's, and a typed key wakes
    // this thread three or four times on its way to the screen. Nothing here needs
    // GLib's main context on this thread, except the native dialogs of the GTK
    // platform theme, so GLib's loop stays where that theme would load.
    const bool setNoGlib = !qEnvironmentVariableIsSet("QT_NO_GLIB") && !orv::gtkThemeWanted();
    if (setNoGlib)
        qputenv("QT_NO_GLIB", "1");
    // Before the application object takes the toolkit's options out of the arguments.
    const QSize windowSizes[] = {requestedWindowSize(argc, argv, false), requestedWindowSize(argc, argv, true)};
    QApplication app(argc, argv);
    if (setNoShm)
        qunsetenv("QT_XCB_NO_MITSHM");
    if (setNoGlib)
        qunsetenv("QT_NO_GLIB");
    QApplication::setApplicationName(QStringLiteral("OrvaneTerm"));
    QApplication::setApplicationVersion(QStringLiteral(ORV_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("orvaneterm"));
    // Before any widget: the platform's style, with its overflow icons from our symbols.
    QApplication::setStyle(new orv::ApplicationStyle(QApplication::style()->name()));
    // Before any window: Qt's dialogs speak the interface's language.
    orv::QtTranslations::install(app);

    orv::CrashHandler::install(orv::CrashLog::shared());

    const orv::LaunchRequest request = orv::parseLaunchArguments(app.arguments().mid(1), QDir::currentPath());
    if (request.error) {
        std::fprintf(stderr, "%s\n", qPrintable(*request.error));
        return 1;
    }

    // The session bus is connected (a socket and its handshake) on a thread while the
    // instance is claimed and the state restored: the state's services reach it before
    // the first window.
    std::jthread sessionBus([] { (void)QDBusConnection::sessionBus(); });

    // A second start hands its request to the running instance and ends before it
    // shows or grabs anything.
    orv::SingleInstance instance;
    const auto role = instance.claim(request.toMessage());
    if (!role) {
        std::fprintf(stderr, "%s (%s)\n", qPrintable(role.error().message), qPrintable(role.error().detail));
        return 1;
    }
    if (*role == orv::SingleInstance::Role::secondary)
        return 0;

    // The font database fills on first use, a large part of the work before the first
    // frame (the menu bar sizing its texts); here it fills on a thread of its own while
    // the state is restored. Every function of QFontDatabase is thread-safe.
    std::jthread fontDatabase([] { (void)QFontDatabase::families(); });
    // The icon theme's index, read beside it; the first window waits for it.
    orv::prepareSymbolIcons();

    // The services are built once, here, and handed down; the browser panes the windows
    // will show are reached by the agent's tools through the root.
    orv::BrowserPanes browserPanes;
    orv::ApplicationRoot root(&browserPanes);
    orv::OrvOperatorApp application(root, &browserPanes);
    application.setInitialWindowSize(windowSizes[QGuiApplication::platformName() == u"xcb" ? 1 : 0]);
    QObject::connect(&instance, &orv::SingleInstance::messageReceived, &application,
                     &orv::OrvOperatorApp::handleHandOff);
    application.start(request);
    const int status = app.exec();
    // A start that ended before its first window: the theme's thread ends before Qt does.
    orv::awaitSymbolIcons();
    return status;
}
