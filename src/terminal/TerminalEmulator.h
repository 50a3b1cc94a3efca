#pragma once
// What the parsed stream means: cursor, modes, character sets, scroll region,
// erase and insert operations, device reports, on the two screens of
// TerminalBuffer. Side effects that are not the screen's (title, working
// directory, clipboard, bell, replies) are collected for TerminalScreen to hand
// out after a feed. Internal to the terminal engine; not thread-safe.
#include "terminal/TerminalBuffer.h"
#include "terminal/TerminalCell.h"
#include "terminal/TerminalCharWidth.h"
#include "terminal/VtParser.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <vector>

namespace orv {

enum class MouseEncoding : quint8 { X10, Utf8, Sgr, Urxvt };
enum class Charset : quint8 { Ascii, DecGraphics, Uk, Vt52Graphics };

struct TerminalModes {
    bool cursorVisible = true;
    bool cursorBlink = true;
    CursorShape cursorShape = CursorShape::Block;
    bool alternateScreen = false;
    bool reverseVideo = false;
    MouseTracking mouse = MouseTracking::None;
    friend bool operator==(const TerminalModes &, const TerminalModes &) = default;
};

// A side effect of an OSC, in the order the stream asked for it.
struct TerminalEvent {
    enum class Kind : quint8 { Title, WorkingDirectory, Clipboard };
    Kind kind = Kind::Title;
    QString text;  // title, or path
    QString host;  // working directory host
    QByteArray data;
    ClipboardTarget target = ClipboardTarget::Clipboard;
};

class TerminalEmulator final : public VtHandler {
public:
    static constexpr int kDefaultScrollbackLines = 10000;

    TerminalEmulator(int columns, int rows, int scrollbackLines = kDefaultScrollbackLines);

    // VtHandler
    void printAscii(const char *text, qsizetype n) override;
    void print(const char32_t *text, qsizetype n) override;
    void execute(quint8 control) override;
    void escDispatch(const VtSequence &sequence) override;
    void csiDispatch(const VtSequence &sequence) override;
    void oscDispatch(QByteArrayView payload) override;
    void dcsDispatch(const VtSequence &sequence, QByteArrayView payload) override;

    void resize(int columns, int rows);
    void setScrollbackLimit(int lines);
    void clearScrollback();
    // Keeps the interned tables bounded; called between feeds.
    void maintain();

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    const ScreenBuffer &screen() const { return *m_screen; }
    const ScreenBuffer &mainScreen() const { return m_main; }
    const CellTables &tables() const { return m_tables; }
    CellPosition cursor() const { return {m_cursor.row, m_cursor.column}; }
    const TerminalModes &modes() const { return m_modes; }
    qint64 linesAbove() const { return m_linesAbove; }
    QString title() const { return m_title; }

    // Input modes the key and mouse encoders read.
    bool applicationCursorKeys() const { return m_applicationCursorKeys; }
    bool applicationKeypad() const { return m_applicationKeypad; }
    bool newLineMode() const { return m_newLineMode; }
    bool bracketedPaste() const { return m_bracketedPaste; }
    bool focusEvents() const { return m_focusEvents; }
    MouseEncoding mouseEncoding() const { return m_mouseEncoding; }
    bool mouseX10() const { return m_mouseX10; }

    // Change tracking: every row carries the generation it last changed in.
    quint64 generation() const { return m_generation; }
    void nextGeneration() { ++m_generation; }
    bool rowChangedSince(int row, quint64 generation) const
    {
        return std::max(m_rowDamage[size_t(row)].stamp, m_allStamp) >= generation;
    }
    // The columns of a changed row (first, last) that may differ from what a reader
    // up to date with `generation` holds: the changed span when the reader took the
    // generation before the change, else the whole row.
    std::pair<int, int> changedColumns(int row, quint64 generation) const
    {
        const RowDamage &d = m_rowDamage[size_t(row)];
        if (m_allStamp >= generation || d.stamp != generation)
            return {0, m_columns - 1};
        return {d.from, d.to};
    }
    quint64 layoutStamp() const { return m_layoutStamp; }

    // What one feed produced, taken (and cleared) by TerminalScreen.
    struct Output {
        int damageTop = -1; // rows damageTop..damageBottom changed, -1: none
        int damageBottom = -1;
        std::vector<TerminalEvent> events;
        QByteArray replies;
        bool bell = false;
        bool historyChanged = false;
    };
    Output &output() { return m_output; }

private:
    struct Pen {
        CellStyle style;
        quint32 id = CellTables::kDefaultStyle;
        quint32 eraseId = CellTables::kDefaultStyle; // the blank erasing leaves: the pen's background
    };
    struct Cursor {
        int row = 0;
        int column = 0;
        bool pendingWrap = false; // at the last column with a character written there
    };
    struct CharsetState {
        std::array<Charset, 4> g{Charset::Ascii, Charset::Ascii, Charset::Ascii, Charset::Ascii};
        int gl = 0;          // G0 or G1 in GL
        int singleShift = -1; // G2 or G3 for the next character only
    };
    struct SavedCursor {
        Cursor cursor;
        CellStyle style;
        bool originMode = false;
        bool autowrap = true;
        CharsetState charsets;
        bool valid = false;
    };

    ScreenBuffer &buffer() { return *m_screen; }
    TerminalLine &line(int row) { return m_screen->row(row); }
    PackedCell blank() const { return PackedCell{0, m_pen.eraseId}; }
    bool onMainScreen() const { return m_screen == &m_main; }
    // The columns a line shows: half of them on a double-size line.
    int rightEdge(const TerminalLine &l) const { return l.size == LineSize::Single ? m_columns : std::max(1, m_columns / 2); }

    void setPen(const CellStyle &style);
    quint32 eraseStyleOf(const CellStyle &style);
    void csiMarkedDispatch(const VtSequence &s);
    void putChar(char32_t c);
    int widthOf(char32_t c) const
    {
        return c < kCharWidthTableSize ? m_widths[c] : terminalCharWidth(c);
    }
    void combine(char32_t mark);
    char32_t translate(char32_t c);
    void wrapLine();
    void index();
    void reverseIndex();
    void vt52Escape(const VtSequence &s);
    void setVt52(bool on);
    void newLine();
    void carriageReturn();
    void moveTo(int row, int column)
    {
        m_cursor.row = std::clamp(row, 0, m_rows - 1);
        m_cursor.column = std::clamp(column, 0, m_columns - 1);
        m_cursor.pendingWrap = false;
    }
    void moveToOrigin(int row, int column);
    void tab(int count);
    void backTab(int count);
    void eraseCells(int row, int from, int to);
    void eraseInDisplay(int mode);
    void eraseInLine(int mode);
    void eraseWholeLine(int row);
    void setLineSize(LineSize size);
    void insertCells(int n);
    void deleteCells(int n);
    void insertLines(int n);
    void deleteLines(int n);
    void scrollUp(int n);
    void scrollDown(int n);
    void repeat(int n);
    void fixWideAt(TerminalLine &line, int column);
    void setMode(const VtSequence &s, bool on);
    void setPrivateMode(int mode, bool on);
    void switchScreen(bool alternate, bool clear, bool saveRestore);
    void saveCursor();
    void restoreCursor();
    void selectGraphicRendition(const VtSequence &s);
    void deviceStatus(const VtSequence &s);
    void requestMode(const VtSequence &s);
    void requestStatusString(QByteArrayView request);
    QByteArray sgrReport() const;
    void softReset();
    void fullReset();
    void alignmentTest();
    void setMargins(int top, int bottom);
    void resetTabs(int from);

    void markRow(int row) { markSpan(row, 0, m_columns - 1); }
    // Columns from..to of a row (clamped to the row) changed.
    void markSpan(int row, int from, int to)
    {
        from = std::max(0, from);
        to = std::min(m_columns - 1, to);
        RowDamage &d = m_rowDamage[size_t(row)];
        if (d.stamp != m_generation) {
            d = {m_generation, from, to};
        } else {
            d.from = std::min(d.from, from);
            d.to = std::max(d.to, to);
        }
        if (m_output.damageTop < 0 || row < m_output.damageTop)
            m_output.damageTop = row;
        if (row > m_output.damageBottom)
            m_output.damageBottom = row;
    }
    void markRows(int top, int bottom);
    void markAll();
    void reply(const QByteArray &bytes) { m_output.replies += bytes; }

    int m_columns;
    int m_rows;
    const quint8 *m_widths = terminalCharWidths();
    CellTables m_tables;
    ScreenBuffer m_main;
    ScreenBuffer m_alt;
    ScreenBuffer *m_screen;
    Pen m_pen;
    Cursor m_cursor;
    CharsetState m_charsets;
    CharsetState m_ansiCharsets; // put aside while VT52 mode has a character set of its own
    SavedCursor m_savedMain;
    SavedCursor m_savedAlt;
    int m_top = 0;
    int m_bottom = 0;
    std::vector<bool> m_tabs;
    qint64 m_linesAbove = 0;
    char32_t m_lastPrinted = 0; // for REP; 0 once anything but text came after it
    int m_lastRow = 0;          // where it went, for combining marks
    int m_lastColumn = 0;

    TerminalModes m_modes;
    bool m_autowrap = true;
    bool m_originMode = false;
    bool m_insertMode = false;
    bool m_newLineMode = false;
    bool m_applicationCursorKeys = false;
    bool m_applicationKeypad = false;
    bool m_bracketedPaste = false;
    bool m_focusEvents = false;
    bool m_mouseX10 = false;
    MouseEncoding m_mouseEncoding = MouseEncoding::X10;
    QString m_title;

    quint64 m_generation = 1;
    quint64 m_allStamp = 1;
    quint64 m_layoutStamp = 1;
    // Per row: the generation it last changed in, and the columns that changed in it.
    struct RowDamage {
        quint64 stamp = 1;
        int from = 0;
        int to = 0;
    };
    std::vector<RowDamage> m_rowDamage;
    Output m_output;
};

} // namespace orv
