#pragma once
// Break opportunities for long unbroken runs (addresses, hashes, paths) so a label
// wraps instead of widening the panel: a zero-width space goes before a character
// whenever the current run without white space already holds `every` characters (as a
// person counts them). Copies of such text must drop the marks again (unwrap).
#include <QString>

namespace orv::SoftWrappedText {

inline constexpr QChar kMark = QChar(0x200B);

// The text unchanged when `every` is below 1.
QString wrap(const QString &text, int every);
// The text without the marks that wrap() inserted.
QString unwrap(QString text);

} // namespace orv::SoftWrappedText
