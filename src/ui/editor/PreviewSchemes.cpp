#include "ui/editor/PreviewSchemes.h"

#include <QCoreApplication>
#include <QWebEngineUrlScheme>

#include <unistd.h>

namespace orv::PreviewSchemes {

void registerSchemes()
{
    // The web views share one GL context with the window; Qt asks for this up front.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium cannot sandbox its renderers for the root user and refuses to start
    // without this; the previews still run no script and reach no file or network.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    for (const char *name : {kImageScheme, kPageScheme}) {
        QWebEngineUrlScheme scheme(name);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        // Local to the previews: a web page may not load them, and they reach no file.
        scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::SecureScheme);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}

} // namespace orv::PreviewSchemes
