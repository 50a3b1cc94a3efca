#include "platform/Prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <thread>

namespace orv {

void prefaultInBackground(void *start, std::size_t length)
{
#ifdef MADV_POPULATE_WRITE
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(start);
    // Whole pages inside the region: the ones at its ends may hold other data.
    const std::uintptr_t first = (from + page - 1) & ~(page - 1);
    const std::uintptr_t end = (from + length) & ~(page - 1);
    if (end <= first)
        return;
    // The kernel fills the page tables as a write would, without writing: the thread
    // never touches the memory, so the region's owner needs no lock against it. A call
    // holds the process's memory map for as long as it fills; in steps, a thread being
    // made meanwhile (its stack is mapped) waits for one step, not for the whole region,
    // and so do the page faults of every other thread queued behind it.
    static constexpr std::uintptr_t kStep = 256 * 1024;
    std::thread([first, end] {
        for (std::uintptr_t at = first; at < end; at += kStep)
            (void)::madvise(reinterpret_cast<void *>(at), std::min(kStep, end - at), MADV_POPULATE_WRITE);
    }).detach();
#else
    (void)start;
    (void)length;
#endif
}

} // namespace orv
