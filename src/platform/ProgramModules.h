#pragma once
// Parts of the program built as modules of their own and opened on first use (the web
// engine, Qt Multimedia, Qt Pdf): linked in, each loaded its libraries at every start.
#include <QString>

#include <functional>

class QObject;

namespace orv::ProgramModules {

// Where the module file `fileName` is: installed in the lib folder beside the program's,
// next to the program, or, in a build tree, where CMake put it (tests and benchmarks run
// from folders of their own). Empty when it is in none of them.
QString path(const QString &fileName);

// The plugin object of the Qt plugin module `fileName`, whose interface is `iid`; the
// module stays loaded for the run. `beforeLoad` runs once the file is found, before its
// libraries load. Null, after a warning in the log that begins with `what`, when the file
// is missing, is built for another interface or cannot be loaded.
QObject *plugin(const QString &fileName, const char *iid, const char *what,
                const std::function<void()> &beforeLoad = {});

} // namespace orv::ProgramModules
