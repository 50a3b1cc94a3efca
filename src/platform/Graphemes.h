#pragma once
// User-perceived characters (grapheme clusters), the unit of every character count
// and cut that a person sees: an emoji or an accented letter counts once.
#include <QString>

namespace orv::Graphemes {

qsizetype count(const QString &text);
// The first / last n user-perceived characters (the whole text when it has fewer).
QString prefix(const QString &text, qsizetype n);
QString suffix(const QString &text, qsizetype n);

} // namespace orv::Graphemes
