#pragma once
// The blocks of a model's Markdown answer as the native Markdown view shows them: a
// line-oriented reading that knows only headings (#, ##, ###), pipe tables and fenced
// code; every other line (lists, quotes, rules, blank lines) stays in the run of text
// around it, markers and all. Inline formatting of a run (emphasis, strong, code,
// links, strikethrough) becomes rich text here too. Pure functions, any thread.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

struct MarkdownBlock {
    enum class Kind { text, table, heading, codeBlock };
    Kind kind = Kind::text;
    QString text;                  // text: the run as typed; heading: its words; codeBlock: the code
    int level = 0;                 // heading: 1 to 3
    std::optional<QString> language; // codeBlock: the word after the opening fence
    QStringList headers;           // table
    QList<QStringList> rows;       // table: each row as many cells as its line had

    bool operator==(const MarkdownBlock &) const = default;
};

namespace MarkdownBlocks {

QList<MarkdownBlock> parse(const QString &content);
bool isTableSeparator(const QString &line);
QStringList parseTableRow(const QString &line);
// One width in points per header column, from the headers and the rows shown.
QList<qreal> columnWidths(const QStringList &headers, const QList<QStringList> &rows);

// A run of text as rich text for a label: the characters escaped, white space and line
// breaks kept, inline Markdown turned into tags. Links keep their address as written;
// what opens is decided where they are clicked.
QString inlineHtml(const QString &run);

} // namespace MarkdownBlocks

} // namespace orv
