#include "platform/CodePages.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <elf.h>
#include <malloc.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

namespace orv {

namespace {

constexpr std::chrono::seconds kSettle{2};

// /proc/self/pagemap: one 64-bit entry per virtual page (Documentation/admin-guide/mm/
// pagemap.rst). Bit 63: present; bit 61: file page or shared anonymous page. A
// present page without bit 61 in a file mapping is a private copy: written after
// loading, and MADV_DONTNEED would throw the writes away.
constexpr quint64 kPagemapPresent = quint64(1) << 63;
constexpr quint64 kPagemapFileOrShared = quint64(1) << 61;

struct CodePageRange
{
    std::uintptr_t start;
    std::uintptr_t end;
};

struct CodePageCollection
{
    std::uintptr_t pageSize;
    std::uintptr_t vdso;
    std::vector<CodePageRange> ranges;
};

int collectReadOnlyCodeSegments(dl_phdr_info *info, size_t, void *data)
{
    auto &out = *static_cast<CodePageCollection *>(data);
    // The kernel's vDSO is no file mapping.
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_addr + info->dlpi_phdr[i].p_vaddr == out.vdso)
            return 0;
    }
    std::uintptr_t relroStart = 0, relroEnd = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto &ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_GNU_RELRO) {
            relroStart = info->dlpi_addr + ph.p_vaddr;
            relroEnd = relroStart + ph.p_memsz;
        }
    }
    const std::uintptr_t mask = out.pageSize - 1;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto &ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) || ph.p_filesz == 0)
            continue;
        // Whole pages inside the segment only: a page shared with a writable
        // neighbour holds that neighbour's data.
        const std::uintptr_t begin = (info->dlpi_addr + ph.p_vaddr + mask) & ~mask;
        std::uintptr_t end = (info->dlpi_addr + ph.p_vaddr + ph.p_filesz) & ~mask;
        if (relroStart < end && relroEnd > begin)
            end = std::max(begin, relroStart & ~mask);
        if (begin < end)
            out.ranges.push_back({begin, end});
    }
    return 0;
}

} // namespace

qint64 CodePages::release()
{
    CodePageCollection collected{std::uintptr_t(::sysconf(_SC_PAGESIZE)), std::uintptr_t(::getauxval(AT_SYSINFO_EHDR)), {}};
    QFile pagemap(QStringLiteral("/proc/self/pagemap"));
    if (!pagemap.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return 0;
    // The dynamic linker's lock is held while the callback runs, so no library is
    // unloaded (and its addresses reused) while its ranges are collected; a library
    // unloaded after that leaves pages nobody maps, which madvise skips.
    ::dl_iterate_phdr(collectReadOnlyCodeSegments, &collected);

    qint64 released = 0;
    std::vector<quint64> entries;
    for (const CodePageRange &range : collected.ranges) {
        const std::uintptr_t pages = (range.end - range.start) / collected.pageSize;
        entries.resize(pages);
        const qint64 offset = qint64(range.start / collected.pageSize) * qint64(sizeof(quint64));
        if (!pagemap.seek(offset))
            continue;
        const qint64 want = qint64(pages * sizeof(quint64));
        if (pagemap.read(reinterpret_cast<char *>(entries.data()), want) != want)
            continue;
        // Runs from one resident page that still holds the file's bytes to the last
        // one before a private copy; pages not resident in between cost madvise
        // nothing, and each call flushes other processors' address caches, so the
        // fewer calls the better.
        std::uintptr_t first = 0, last = 0, resident = 0;
        auto flush = [&] {
            if (resident > 0
                && ::madvise(reinterpret_cast<void *>(range.start + first * collected.pageSize),
                             (last + 1 - first) * collected.pageSize, MADV_DONTNEED)
                       == 0)
                released += qint64(resident * collected.pageSize);
            resident = 0;
        };
        for (std::uintptr_t i = 0; i < pages; ++i) {
            const quint64 entry = entries[i];
            if (!(entry & kPagemapPresent))
                continue;
            if (!(entry & kPagemapFileOrShared)) {
                flush();
                continue;
            }
            if (resident == 0)
                first = i;
            last = i;
            ++resident;
        }
        flush();
    }
    return released;
}

void CodePages::releaseWhenSettled()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, [app] {
        // Owned by the application object: a later one (a test may make several) gets its own.
        static QPointer<QTimer> settle;
        if (!settle) {
            auto *timer = new QTimer(app);
            timer->setSingleShot(true);
            timer->setInterval(kSettle);
            settle = timer;
            QObject::connect(timer, &QTimer::timeout, timer, [] {
                // Tens of milliseconds with many libraries loaded: not on the GUI
                // thread, where a key could be waiting. A thread of its own ends with
                // the work, where a pool's would stay at rest until its expiry.
                static std::atomic_bool running = false;
                if (!running.exchange(true))
                    std::thread([] {
                        // The burst's freed blocks first: glibc keeps their pages unless asked.
                        ::malloc_trim(0);
                        release();
                        running = false;
                    }).detach();
            });
        }
        settle->start(); // restarts the wait
    }, Qt::QueuedConnection);
}

} // namespace orv
