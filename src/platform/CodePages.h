#pragma once

#include <QtGlobal>

namespace orv {

// Gives back the resident pages of the loaded programs' and libraries' read-only
// segments (code, constants) once a burst of work has passed, after the heap's
// freed pages. They stay in the page
// cache, so the next use of a code path maps them again with a minor fault; only the
// pages a process at rest actually runs come back. Pages written since loading
// (relocated tables, a debugger's breakpoints) are kept. Any thread.
class CodePages final
{
public:
    // Bytes released.
    static qint64 release();
    // Trims the heap and releases once nothing has asked again for kSettle: a burst
    // of work (a tab's start, a flood's end and the prompt after it) allocates and
    // touches code until it is over.
    // Any thread; the wait runs on the application's thread.
    static void releaseWhenSettled();
};

} // namespace orv
