#include "ui/editor/EditorColouring.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace orv {

EditorColouring::EditorColouring(QTextDocument *document) : QSyntaxHighlighter(document) {}

void EditorColouring::setSpans(std::vector<EditorColorSpan> spans, int revision, bool dark)
{
    m_spans = std::move(spans);
    m_dark = dark;
    QTextDocument *doc = document();
    // Spans of another revision are not painted: each block keeps what it shows.
    if (!doc || revision != doc->revision())
        return;
    for (int role = 0; role < kRoles; ++role) {
        m_formats[size_t(role)] = QTextCharFormat();
        m_formats[size_t(role)].setForeground(EditorSyntaxHighlighter::colorFor(EditorColorRole(role), dark));
    }
    // Only the blocks whose colours differ from the spans are painted again: after a
    // pause in typing that is a line or two, where a pass over every block of a large
    // text held the GUI thread for a fifth of a second. When many differ, one pass.
    std::vector<QTextBlock> stale;
    for (QTextBlock block = doc->begin(); block.isValid() && stale.size() <= kBlockByBlock; block = block.next()) {
        if (!shows(block))
            stale.push_back(block);
    }
    m_painting = true;
    if (stale.size() > kBlockByBlock) {
        rehighlight();
    } else {
        for (const QTextBlock &block : stale)
            rehighlightBlock(block);
    }
    m_painting = false;
}

std::pair<std::vector<EditorColorSpan>::const_iterator, std::vector<EditorColorSpan>::const_iterator>
EditorColouring::spansOf(const QTextBlock &block) const
{
    const qsizetype from = block.position();
    const qsizetype to = from + block.length() - 1;
    auto it = std::lower_bound(m_spans.begin(), m_spans.end(), from,
                               [](const EditorColorSpan &s, qsizetype pos) { return s.start + s.length <= pos; });
    auto end = it;
    while (end != m_spans.end() && end->start < to)
        ++end;
    return {it, end};
}

bool EditorColouring::shows(const QTextBlock &block) const
{
    const QTextLayout *layout = block.layout();
    const QList<QTextLayout::FormatRange> shown = layout ? layout->formats() : QList<QTextLayout::FormatRange>();
    const qsizetype from = block.position();
    const qsizetype to = from + block.length() - 1;
    qsizetype k = 0;
    const auto [first, last] = spansOf(block);
    for (auto it = first; it != last; ++it) {
        const qsizetype start = std::max(it->start, from);
        const qsizetype end = std::min(it->start + it->length, to);
        if (it->role == EditorColorRole::base || end <= start)
            continue;
        if (k >= shown.size())
            return false;
        const QTextLayout::FormatRange &range = shown[k++];
        if (range.start != start - from || range.length != end - start ||
            range.format != m_formats[size_t(it->role)])
            return false;
    }
    return k == shown.size();
}

void EditorColouring::highlightBlock(const QString &text)
{
    const QTextBlock block = currentBlock();
    if (!m_painting) {
        // Typed since the spans were made, or a pass of Qt's own: keep what the block showed.
        if (const QTextLayout *layout = block.layout()) {
            for (const QTextLayout::FormatRange &range : layout->formats())
                setFormat(range.start, range.length, range.format);
        }
        return;
    }
    const qsizetype from = block.position();
    const qsizetype to = from + text.size();
    const auto [first, last] = spansOf(block);
    for (auto it = first; it != last; ++it) {
        if (it->role == EditorColorRole::base)
            continue;
        const qsizetype start = std::max(it->start, from);
        const qsizetype end = std::min(it->start + it->length, to);
        if (end > start)
            setFormat(int(start - from), int(end - start), m_formats[size_t(it->role)]);
    }
}

} // namespace orv

#include "moc_EditorColouring.cpp"
