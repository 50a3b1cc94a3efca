#pragma once
// Parts of the program built as modules of their own and opened on first use (the web
// engine, Qt Multimedia, Qt Pdf): linked in, each loaded its libraries at every start.
#include <QString>

namespace orv::ProgramModules {

// Where the module file `fileName` is: installed in the lib folder beside the program's,
// next to the program, or, in a build tree, where CMake put it (tests and benchmarks run
// from folders of their own). Empty when it is in none of them.
QString path(const QString &fileName);

} // namespace orv::ProgramModules
