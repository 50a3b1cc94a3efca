#include "utils/CrashHandler.h"

#include "platform/OrvLog.h"
#include "utils/CrashLog.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <typeinfo>

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace orv::CrashHandler {

namespace {

constexpr std::size_t kPathCapacity = 4096;
constexpr std::size_t kTailCapacity = 64;
constexpr int kStackLines = 15;

struct FatalSignal {
    int number;
    const char *text;
};
constexpr FatalSignal kSignals[] = {{SIGSEGV, "SIGSEGV - Segmentation Fault"},
                                    {SIGBUS, "SIGBUS - Bus Error"},
                                    {SIGABRT, "SIGABRT - Abort"}};

// Everything the signal handler reads is prepared by install(), so the handler
// itself allocates nothing and calls no formatter.
char g_path[kPathCapacity];
char g_tempPath[kPathCapacity];
bool g_pathsReady = false;
char g_tails[std::size(kSignals)][kTailCapacity]; // "]\n<text>\n\n"
std::atomic_flag g_handling = ATOMIC_FLAG_INIT;
const CrashLog *g_log = nullptr;

// A stack overflow faults on the guard page; without a stack of its own the
// handler could not run at all. It serves the installing (main) thread only.
alignas(16) char g_alternateStack[64 * 1024];

void writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        size -= std::size_t(n);
    }
}

void appendTo(char *buffer, std::size_t capacity, std::size_t &length, const char *text)
{
    while (*text && length + 1 < capacity)
        buffer[length++] = *text++;
    buffer[length] = '\0';
}

[[noreturn]] void endWithDefaultAction(int signalNumber)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signalNumber);
    ::_exit(128 + signalNumber); // only when the default action did not end us
}

void onFatalSignal(int signalNumber)
{
    if (g_handling.test_and_set()) {
        // Another thread is writing its record; it ends the process when done.
        for (;;)
            ::pause();
    }
    std::size_t which = 0;
    while (which < std::size(kSignals) && kSignals[which].number != signalNumber)
        ++which;
    if (g_pathsReady && which < std::size(kSignals)) {
        char record[1 + 20 + kTailCapacity];
        char stamp[20];
        // The wall clock, as the rest of the program reads it: time() reads the kernel's
        // coarse copy, up to a tick behind, so near a second's turn it named the one before.
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now); // safe in a signal handler
        formatUtcTimestamp(std::int64_t(now.tv_sec), stamp);
        record[0] = '[';
        std::memcpy(record + 1, stamp, sizeof stamp);
        const std::size_t tailLength = std::strlen(g_tails[which]);
        std::memcpy(record + 1 + sizeof stamp, g_tails[which], tailLength);
        const int fd = ::open(g_tempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            writeAll(fd, record, 1 + sizeof stamp + tailLength);
            ::fsync(fd);
            ::close(fd);
            ::rename(g_tempPath, g_path);
        }
    }
    endWithDefaultAction(signalNumber);
}

QString demangled(const char *name)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                       &std::free);
    return QString::fromUtf8(status == 0 && plain ? plain.get() : name);
}

QString stackLines()
{
    void *frames[kStackLines];
    const int count = ::backtrace(frames, kStackLines);
    std::unique_ptr<char *, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
    QStringList lines;
    for (int i = 0; symbols && i < count; ++i)
        lines << QString::fromUtf8(symbols.get()[i]);
    return lines.join(u'\n');
}

// Not a signal context: the normal path (formatting, QString, the atomic save) is fine.
[[noreturn]] void onTerminate()
{
    if (std::exception_ptr current = std::current_exception()) {
        QString name;
        QString reason = QStringLiteral("unknown");
        try {
            std::rethrow_exception(current);
        } catch (const std::exception &e) {
            name = demangled(typeid(e).name());
            reason = QString::fromUtf8(e.what());
        } catch (...) {
            const std::type_info *type = abi::__cxa_current_exception_type();
            name = type ? demangled(type->name()) : QStringLiteral("unknown");
        }
        const QString text = u"[OrvOperator CRASH]\nException: " + name + u"\nReason: " + reason +
                             u"\nStack: " + stackLines();
        qCCritical(OrvLog::general, "%s", qUtf8Printable(text));
        if (g_log)
            g_log->save(text);
        // The abort below would otherwise replace this record with the bare SIGABRT one.
        std::signal(SIGABRT, SIG_DFL);
    }
    std::abort();
}

} // namespace

void formatUtcTimestamp(std::int64_t secondsSinceEpoch, char (&out)[20])
{
    std::int64_t days = secondsSinceEpoch / 86400;
    std::int64_t secondOfDay = secondsSinceEpoch % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    // Civil date from a day count (H. Hinnant, "chrono-Compatible Low-Level Date Algorithms").
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    const auto put = [&out](int at, std::int64_t value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            out[at + i] = char('0' + value % 10);
            value /= 10;
        }
    };
    put(0, year, 4);
    out[4] = '-';
    put(5, month, 2);
    out[7] = '-';
    put(8, day, 2);
    out[10] = 'T';
    put(11, secondOfDay / 3600, 2);
    out[13] = ':';
    put(14, secondOfDay / 60 % 60, 2);
    out[16] = ':';
    put(17, secondOfDay % 60, 2);
    out[19] = 'Z';
}

void install(const CrashLog &log)
{
    g_log = &log;

    const QByteArray path = QFile::encodeName(log.filePath());
    const QByteArray tempPath = path + ".crash-tmp";
    g_pathsReady = std::size_t(tempPath.size()) < kPathCapacity;
    if (g_pathsReady) {
        std::memcpy(g_path, path.constData(), std::size_t(path.size()) + 1);
        std::memcpy(g_tempPath, tempPath.constData(), std::size_t(tempPath.size()) + 1);
    }
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        std::size_t length = 0;
        appendTo(g_tails[i], kTailCapacity, length, "]\n");
        appendTo(g_tails[i], kTailCapacity, length, kSignals[i].text);
        appendTo(g_tails[i], kTailCapacity, length, "\n\n");
    }

    std::set_terminate(onTerminate);

    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t alternate{};
        alternate.ss_sp = g_alternateStack;
        alternate.ss_size = sizeof g_alternateStack;
        ::sigaltstack(&alternate, nullptr);
    }
    for (const FatalSignal &fatal : kSignals) {
        struct sigaction action {};
        action.sa_handler = onFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK;
        ::sigaction(fatal.number, &action, nullptr);
    }
}

} // namespace orv::CrashHandler
