#pragma once
// Cuts a long text into WhatsApp messages of at most 3,800 characters (as a person
// counts them), numbered "[i/n]\n" when there are several, each opened by the preamble.
// Pure; any thread. The MCP manager splits long sends with it before they go out.
#include <QString>
#include <QStringList>

namespace orv::WhatsAppMessageChunker {

inline constexpr qsizetype kMessageLimit = 3800;

QStringList chunks(const QString &fullText, const QString &preamble);
// The raw cut: pieces of at most maxChars characters, preferring a paragraph break, then
// a line that opens a code fence, then a line break, then a space; trimmed, none empty.
QStringList splitText(const QString &text, qsizetype maxChars);

} // namespace orv::WhatsAppMessageChunker
