#include "platform/Prefault.h"

#include <sys/mman.h>
#include <unistd.h>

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
    // never touches the memory, so the region's owner needs no lock against it.
    std::thread([first, end] { (void)::madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE); })
        .detach();
#else
    (void)start;
    (void)length;
#endif
}

} // namespace orv
