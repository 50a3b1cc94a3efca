#pragma once
// Small text pieces every prompt block shares: outside text fenced as data, outside
// names made safe for a title line, and the tail of a text by lines. Pure; any thread.
#include "safety/UntrustedContent.h"

#include <QString>

namespace orv::PromptText {

// `content` redacted and fenced as untrusted data from `origin`, naming `source`.
QString fenced(UntrustedContent::Origin origin, const QString &source, const QString &content);

// The first `count` characters of `text` after its secrets are masked: a cut through a
// credential would leave a head too short for the redactor to recognise.
QString redactedPrefix(const QString &text, qsizetype count);

// An outside name (a file name, a tab title, an address) for a line of our own: redacted,
// on one line, and unable to open or close a block ("===" is broken up).
QString inlineName(const QString &name);

// The last `lines` pieces of `text` split at line feeds (all when fewer), joined again.
QString lastLines(const QString &text, qsizetype lines);

// Case and diacritics folded, lower case: "Ação" and "ACAO" both give "acao".
QString folded(const QString &text);

// "<n> caracteres" counts and cuts are in user-perceived characters.
qsizetype length(const QString &text);

} // namespace orv::PromptText
