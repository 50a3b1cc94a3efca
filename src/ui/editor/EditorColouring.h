#pragma once
// Paints colour spans of the whole text (computed elsewhere, from one revision of the
// document) onto the blocks of a text document. Formats live in the layout, not in the
// text, so colouring never edits the document. While the text has changed since the
// spans were made, a block keeps the colours it had: only setSpans' own pass paints
// them. GUI thread.
#include "editor/EditorSyntaxHighlighter.h"

#include <QSyntaxHighlighter>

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
    std::vector<EditorColorSpan> m_spans;
    bool m_painting = false; // inside setSpans' own pass, over the text the spans were made of
    bool m_dark = false;
};

} // namespace orv
