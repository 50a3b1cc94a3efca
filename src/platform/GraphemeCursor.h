#pragma once
// Walks the user-perceived characters of a long text forward without a boundary table
// for the whole of it. Two simple units side by side (below U+0300 but CR, or letters
// of scripts without syllable rules) always have a boundary between them; the boundary
// finder reads only the stretches around the rest, each cut where such a letter follows
// a simple unit, a place where its script runs and rules start afresh, so its answers
// there are the ones it gives over the whole text. Not thread-safe; the text must
// outlive the cursor.
#include <QStringView>
#include <memory>

namespace orv {

class GraphemeCursor {
public:
    explicit GraphemeCursor(QStringView text);
    ~GraphemeCursor();
    GraphemeCursor(const GraphemeCursor &) = delete;
    GraphemeCursor &operator=(const GraphemeCursor &) = delete;

    // The boundary `count` characters after the boundary `from`, or the text's end
    // when fewer remain.
    qsizetype advance(qsizetype from, qsizetype count);
    // The first boundary at or after `pos` (the end for any pos past it).
    qsizetype boundaryAtOrAfter(qsizetype pos);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
