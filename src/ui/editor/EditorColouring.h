#pragma once
// Paints colour spans of the whole text (computed elsewhere, from one revision of the
// document) onto the blocks of a text document, only those whose colours differ. Formats live in the layout, not in the
// text, so colouring never edits the document. While the text has changed since the
// spans were made, a block keeps the colours it had: only setSpans' own pass paints
// them. GUI thread.
#include "editor/EditorSyntaxHighlighter.h"

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <array>
#include <utility>
#include <vector>

namespace orv {

class EditorColouring : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit EditorColouring(QTextDocument *document);

    // Spans of the text as it was at `revision`; repaints every block.
    void setSpans(std::vector<EditorColorSpan> spans, int revision, bool dark);

protected:
    void highlightBlock(const QString &text) override;

private:
    static constexpr int kRoles = int(EditorColorRole::type) + 1;
    // Above this many blocks to paint again, one pass over all of them is cheaper.
    static constexpr size_t kBlockByBlock = 256;
    using SpanIt = std::vector<EditorColorSpan>::const_iterator;
    std::pair<SpanIt, SpanIt> spansOf(const QTextBlock &block) const;
    // Whether the block already shows the colours of the spans.
    bool shows(const QTextBlock &block) const;

    std::vector<EditorColorSpan> m_spans;
    std::array<QTextCharFormat, kRoles> m_formats;
    bool m_painting = false; // inside setSpans' own pass, over the text the spans were made of
    bool m_dark = false;
};

} // namespace orv
