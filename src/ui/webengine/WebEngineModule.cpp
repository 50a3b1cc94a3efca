#include "ui/webengine/WebEngineModule.h"

#include "platform/OrvLog.h"
#include "platform/ProgramModules.h"

#include <QCoreApplication>
#include <QOpenGLContext>

#include <unistd.h>

// Exported by Qt Gui for the web engine, which sets the context its views share this way.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

using namespace Qt::StringLiterals;

namespace orv::web {

namespace {

constexpr char kModuleFile[] = "orvaneterm-webengine.so";

bool g_attempted = false;
Module *g_module = nullptr;
QOpenGLContext *g_shareContext = nullptr;

void dropShareContext()
{
    if (QOpenGLContext::globalShareContext() == g_shareContext)
        qt_gl_set_global_share_context(nullptr);
    delete g_shareContext;
    g_shareContext = nullptr;
}

// What the engine does by itself when it is linked and the application object is made:
// one context shared by the engine's views and the window that shows them. The engine
// finds it when it loads and then makes none of its own.
void makeShareContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    g_shareContext = new QOpenGLContext;
    g_shareContext->setFormat(QSurfaceFormat::defaultFormat());
    if (!g_shareContext->create())
        qCWarning(OrvLog::general) << "web views: no OpenGL context; pages are drawn without one";
    qAddPostRoutine(dropShareContext);
    qt_gl_set_global_share_context(g_shareContext);
    // Windows that show a web view compose with it. Qt warns that the attribute belongs
    // before the application object; it still holds for every view made from here on,
    // as when the engine sets it itself on a late start.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

Module *loadModule()
{
    // Chromium cannot sandbox its renderers for the root user and refuses to start
    // without this; the previews still run no script and reach no file or network.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return qobject_cast<Module *>(
        ProgramModules::plugin(QLatin1String(kModuleFile), OrvWebEngineModule_iid, "web views", makeShareContext));
}

} // namespace

Module *module()
{
    if (!g_attempted) {
        g_attempted = true;
        g_module = loadModule();
    }
    return g_module;
}

bool isLoaded()
{
    return g_module != nullptr;
}

} // namespace orv::web
