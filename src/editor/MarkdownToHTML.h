#pragma once
// A small line-oriented Markdown subset to an HTML fragment. Never fails.
#include <QString>

namespace orv::MarkdownToHTML {

QString convert(const QString &markdown);
// One line or table cell with inline markup.
QString inlineMarkup(const QString &text);

} // namespace orv::MarkdownToHTML
