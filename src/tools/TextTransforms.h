#pragma once
// The conversions the clipboard panel offers on a chosen text. Pure functions.
// "Horizontal white space" is the tab and every Unicode space separator; line breaks
// are not part of it.
#include <QString>

namespace orv::TextTransforms {

// Typographic quotes, dashes, the no-break and zero-width spaces made plain ASCII.
QString plainText(const QString &text);
// plainText, then CR LF made LF, runs of spaces and tabs one space, lines trimmed, runs
// of blank lines one blank line, the whole trimmed.
QString cleaned(const QString &text);
// Consecutive non-blank lines joined by a space into paragraphs, one blank line apart.
QString unwrapped(const QString &text);
// Every non-blank line a "- " item, unless it already starts with "- " or "* ".
QString asMarkdownList(const QString &text);

} // namespace orv::TextTransforms
