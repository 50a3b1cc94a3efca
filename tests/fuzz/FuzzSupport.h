#pragma once
// What every fuzz target shares: a quiet log (a parser that logs each rejected input
// would spend the run writing) and the turning of fuzz bytes into text.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace orv::fuzz {

// The bytes as UTF-8 text, or, when the first byte is odd, the rest as UTF-16 so that
// lone surrogates and other text that has no UTF-8 form reach the parser too.
QString textOf(const uint8_t *data, size_t size);

// A property that must hold for every input: a violation stops the run as a crash, so the
// fuzzer keeps the input that broke it.
inline void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace orv::fuzz
