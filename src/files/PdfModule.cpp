#include "files/PdfModule.h"

#include "platform/OrvLog.h"
#include "platform/ProgramModules.h"

#include <QPluginLoader>

namespace orv::pdf {

namespace {

constexpr char kModuleFile[] = "orvaneterm-pdf.so";

Module *loadModule()
{
    const QString path = ProgramModules::path(QLatin1String(kModuleFile));
    if (path.isEmpty()) {
        qCWarning(OrvLog::general) << "PDF: the module" << kModuleFile << "is missing";
        return nullptr;
    }
    QPluginLoader loader(path);
    if (auto *loaded = qobject_cast<Module *>(loader.instance()))
        return loaded;
    qCWarning(OrvLog::general) << "PDF: the module could not be loaded:" << loader.errorString();
    return nullptr;
}

} // namespace

Module *module()
{
    // Previews and text extraction ask from worker threads as well as from the GUI thread.
    static Module *const loaded = loadModule();
    return loaded;
}

std::unique_ptr<Document> open(const QString &path)
{
    Module *const loaded = module();
    return loaded ? loaded->open(path) : nullptr;
}

} // namespace orv::pdf
