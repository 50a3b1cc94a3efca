#pragma once
// Byte scans of the big-file engine over mapped text: line feeds and plain finds, many
// bytes a step with the widest vector unit the processor has. Pure functions, safe on
// any thread.
#include <QtGlobal>

namespace orv::ByteScan {

enum class Level { portable, sse2, avx2 };

// The widest level this processor runs; `supports` tells whether one runs here.
Level best();
bool supports(Level level);

// Writes the offsets (from `data`) of every 0x0A byte in data[from, to) to `out`, in
// order, and answers how many; `out` has room for to − from entries.
qint64 newlines(const char *data, qint64 from, qint64 to, qint64 *out, Level level = best());

// The first place in hay[0, size) where the m needle bytes stand, or -1. With `fold`
// the needle is given with its ASCII letters in lower case and the hay's ASCII letters
// compare without case; other bytes compare as they are.
qint64 find(const char *hay, qint64 size, const char *needle, qint64 m, bool fold, Level level = best());

} // namespace orv::ByteScan
