#pragma once
// Libraries opened with dlopen on first use rather than linked: most sessions never need
// them, and each brings megabytes of its own dependencies.
#include <dlfcn.h>

namespace orv::SharedLibrary {

// Binds `function` to the symbol `name` of an opened library; false when it is missing.
template <typename Function>
bool bind(void *library, Function &function, const char *name)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

} // namespace orv::SharedLibrary
