#pragma once
// Columns a character takes on the grid: 0 (it joins the character before it),
// 1 or 2. The same counts as the C library's wcwidth in a UTF-8 locale, so the
// cursor lands where the shell's line editor believes it is.
#include <QtGlobal>

namespace orv {

int terminalCharWidth(char32_t c);

} // namespace orv
