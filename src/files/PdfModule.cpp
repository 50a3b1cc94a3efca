#include "files/PdfModule.h"

#include "platform/ProgramModules.h"

#include <QObject>

namespace orv::pdf {

namespace {

constexpr char kModuleFile[] = "orvaneterm-pdf.so";

} // namespace

Module *module()
{
    // Previews and text extraction ask from worker threads as well as from the GUI thread.
    static Module *const loaded =
        qobject_cast<Module *>(ProgramModules::plugin(QLatin1String(kModuleFile), OrvPdfModule_iid, "PDF"));
    return loaded;
}

std::unique_ptr<Document> open(const QString &path)
{
    Module *const loaded = module();
    return loaded ? loaded->open(path) : nullptr;
}

} // namespace orv::pdf
