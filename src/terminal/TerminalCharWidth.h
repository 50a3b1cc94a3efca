#pragma once
// Columns a character takes on the grid: 0 (it joins the character before it),
// 1 or 2. The same counts as the C library's wcwidth in a UTF-8 locale, so the
// cursor lands where the shell's line editor believes it is.
#include <QtGlobal>

namespace orv {

int terminalCharWidth(char32_t c);
// The same for the first two planes (every script in use, emoji) as a table, for
// a caller that measures character after character: widths[c] for c < kCharWidthTableSize.
inline constexpr char32_t kCharWidthTableSize = 0x20000;
const quint8 *terminalCharWidths();

} // namespace orv
