#pragma once
// Records why the process died in the crash log: an uncaught C++ exception
// (std::terminate) and the fatal signals SIGSEGV, SIGBUS and SIGABRT. After the
// record the process ends with the same signal's default action, so it never
// resumes the failed code.
#include <cstdint>

namespace orv {

class CrashLog;

namespace CrashHandler {

// Call once at start-up, on the main thread, before other threads run. The paths
// and the signal texts are prepared here because a signal handler may only make
// async-signal-safe calls. Calling it again points the handlers at another log.
void install(const CrashLog &log);

// "YYYY-MM-DDTHH:MM:SSZ" for seconds since 1970 in UTC, without the C library's
// time functions (none of them may be called in a signal handler). Writes 20 bytes.
void formatUtcTimestamp(std::int64_t secondsSinceEpoch, char (&out)[20]);

} // namespace CrashHandler
} // namespace orv
