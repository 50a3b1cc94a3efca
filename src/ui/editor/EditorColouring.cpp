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
    // Checked before the pass: rehighlight() opens an edit block, which itself moves the
    // document's revision on.
    m_painting = document() && revision == document()->revision();
    rehighlight();
    m_painting = false;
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
    auto it = std::lower_bound(m_spans.begin(), m_spans.end(), from,
                               [](const EditorColorSpan &s, qsizetype pos) { return s.start + s.length <= pos; });
    for (; it != m_spans.end() && it->start < to; ++it) {
        if (it->role == EditorColorRole::base)
            continue;
        const qsizetype start = std::max(it->start, from);
        const qsizetype end = std::min(it->start + it->length, to);
        if (end > start)
            setFormat(int(start - from), int(end - start), EditorSyntaxHighlighter::colorFor(it->role, m_dark));
    }
}

} // namespace orv
