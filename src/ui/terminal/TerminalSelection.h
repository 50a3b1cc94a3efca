#pragma once
// The text a person selects in a terminal: by character (drag), word (double
// click) or line (triple click). Positions are line numbers of the screen (see
// TerminalScreen), so a selection stays on its text while output scrolls.
// Plain logic, no widget.
#include "terminal/TerminalCell.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

namespace orv {

struct SelectionPoint {
    qint64 line = 0;
    int column = 0;
    friend auto operator<=>(const SelectionPoint &, const SelectionPoint &) = default;
};

enum class SelectionMode { Character, Word, Line };

// One line as the selection reads it.
struct SelectionLine {
    std::vector<TerminalCell> cells; // empty when the line is no longer kept
    bool wrapped = false;            // soft-wrapped: its text goes on in the next line
};

class TerminalSelection {
public:
    using LineReader = std::function<SelectionLine(qint64 line)>;

    // Characters that belong to a word besides letters and digits, so that a double
    // click takes a whole path or address.
    static constexpr char16_t kWordCharacters[] = u"-#%&+,./:=?@_~";

    void begin(SelectionPoint at, SelectionMode mode, const LineReader &read);
    void extend(SelectionPoint to, const LineReader &read);
    void clear();

    bool isEmpty() const;
    SelectionMode mode() const { return m_mode; }
    // The first selected cell and the one after the last, in reading order.
    SelectionPoint start() const { return m_start; }
    SelectionPoint end() const { return m_end; }
    bool contains(qint64 line, int column) const;

    // Lines are joined with "\n" and lose their trailing blanks; a soft-wrapped
    // line joins the next one directly, blanks and all.
    QString text(const LineReader &read) const;

private:
    void update(const LineReader &read);

    SelectionMode m_mode = SelectionMode::Character;
    SelectionPoint m_anchor;
    SelectionPoint m_head;
    SelectionPoint m_start;
    SelectionPoint m_end;
    bool m_active = false;
};

} // namespace orv
