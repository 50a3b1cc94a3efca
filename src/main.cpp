// OrvaneTerm's entry: the command line, the crash handlers, one running instance per
// user, then the application.
#include "app/ApplicationRoot.h"
#include "app/LaunchArguments.h"
#include "app/SingleInstance.h"
#include "ui/base/ApplicationStyle.h"
#include "ui/shell/OrvOperatorApp.h"
#include "ui/shell/QtTranslations.h"
#include "utils/CrashHandler.h"
#include "utils/CrashLog.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstring>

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

    // On X11, Qt hands painted areas to the server in shared memory and then waits for
    // the server (a round trip) before painting again over what it sent last; the echo
    // of every typed key does, so each key paid that wait. Copied over the socket, a
    // small update goes out at once. Read once, as the application connects to the
    // display, and not passed on to the programs started from here.
    const bool setNoShm = !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (setNoShm)
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    if (setNoShm)
        qunsetenv("QT_XCB_NO_MITSHM");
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

    // The services are built once, here, and handed down.
    orv::ApplicationRoot root;
    orv::OrvOperatorApp application(root);
    QObject::connect(&instance, &orv::SingleInstance::messageReceived, &application,
                     &orv::OrvOperatorApp::handleHandOff);
    application.start(request);
    return app.exec();
}
