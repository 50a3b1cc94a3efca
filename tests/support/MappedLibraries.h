#pragma once
// Whether a shared library is mapped into this process now, by part of its file name
// ("libtesseract"). For tests of what loads only on first use.
#include <fstream>
#include <string>

namespace orv::test {

inline bool isLibraryMapped(const std::string &namePart)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(namePart) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace orv::test
