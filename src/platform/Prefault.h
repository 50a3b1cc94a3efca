#pragma once
// Maps the pages of a region that is about to be written for the first time, on a short
// thread of its own, so that its writer meets no page faults. The contents do not change
// and nothing waits: a region unmapped meanwhile is left alone. Any thread.
#include <cstddef>

namespace orv {

void prefaultInBackground(void *start, std::size_t length);

} // namespace orv
