#pragma once
// The emulation core: turns the bytes a program writes into a grid of cells with
// a scrollback, and keys, pastes and mouse actions into the bytes the program
// reads. It decides nothing: a title, a bell, a directory report or a clipboard
// write leaves as a typed signal for a policy layer above, and the answers the
// terminal owes the program (device attributes, cursor reports) leave as
// replyReady. QtCore only, no third-party library: the parser (VtParser) and
// the screen model (TerminalEmulator, TerminalBuffer) are our own.
//
// Threads: the object lives on the GUI thread, but feed() may run on another
// (the session's pty thread) while the GUI thread reads; every read and the
// parsing of each slice of a feed hold one lock. Signals come from the thread
// that fed, so receivers on the GUI thread get them queued; damaged is the
// exception: it is always emitted on the screen's own thread, and the damage of
// feeds made elsewhere is merged while one emission is on its way. A view does not
// read cell by cell: once a frame it brings a TerminalFrame up to date, which
// copies only the rows that changed.
//
// Rows: 0 .. rows()-1 are the visible grid; -1 is the newest scrollback line and
// -scrollbackLineCount() the oldest. Line numbers count every line that ever
// scrolled off the top, so a position stays put while output scrolls.
#include "terminal/TerminalCell.h"
#include "terminal/TerminalTranscript.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <utility>
#include <vector>

namespace orv {

// What a view draws, kept up to date by TerminalScreen::updateFrame().
struct TerminalFrame {
    QSize grid;
    std::vector<std::vector<TerminalCell>> rows; // the visible rows
    std::vector<bool> wrapped;                   // row r continues on row r+1
    std::vector<LineSize> lineSizes;             // how row r is drawn
    std::vector<quint8> changed;                 // rows the last update copied
    // For each row the last update copied: its first and last column that did change.
    std::vector<std::pair<int, int>> changedColumns;
    CellPosition cursor;
    bool cursorVisible = true;
    bool cursorBlinking = true;
    CursorShape cursorShape = CursorShape::Block;
    bool alternateScreen = false;
    bool reverseVideo = false;
    MouseTracking mouseTracking = MouseTracking::None;
    qint64 firstVisibleLineNumber = 0;
    int scrollbackLineCount = 0;
    quint64 generation = 0; // what the rows are up to date with; 0: nothing yet
    quint64 layout = 0;
};

class TerminalScreen final : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultScrollbackLines = 10000;
    // An OSC, DCS or other string sequence longer than this is dropped unread.
    static constexpr qsizetype kMaxStringSequence = 1024 * 1024;
    static constexpr int kMinRows = 1;
    static constexpr int kMaxGridSide = 4096;

    explicit TerminalScreen(QSize grid, QObject *parent = nullptr);
    ~TerminalScreen() override;

    QSize gridSize() const; // columns x rows
    int columns() const { return gridSize().width(); }
    int rows() const { return gridSize().height(); }

    TerminalCell cell(int row, int column) const;
    // Every cell of a line; a scrollback line keeps the width it was written at.
    std::vector<TerminalCell> lineCells(int row) const;
    // The line as text: wide characters once, trailing blanks trimmed.
    QString lineText(int row) const;
    // Whether the line was soft-wrapped: its text goes on in the next line.
    bool isLineWrapped(int row) const;
    // Single, or double width or height (DECDWL, DECDHL): a double-size line holds
    // half the columns, each drawn twice as wide.
    LineSize lineSize(int row) const;
    QStringList visibleLines() const;
    // The visible screen as text for a reader: its logical lines (soft-wrapped rows
    // joined), blank lines at the end dropped, the last maxLines kept, joined with "\n".
    // It never starts inside a line: one that wraps onto the top row is read from its
    // start in the scrollback, or left out when that lies more than kMaxLineReachBack
    // rows up.
    QString terminalText(int maxLines) const;
    static constexpr int kMaxLineReachBack = 200;

    int scrollbackLineCount() const;
    int scrollbackLimit() const;
    void setScrollbackLimit(int lines);
    void clearScrollback();
    qint64 firstVisibleLineNumber() const;

    CellPosition cursor() const;
    bool isCursorVisible() const;
    bool isCursorBlinking() const;
    CursorShape cursorShape() const;
    bool isAlternateScreen() const;
    bool isReverseVideo() const;
    MouseTracking mouseTracking() const;
    bool isBracketedPasteEnabled() const;
    QString title() const;

    // Copies into `frame` what changed since it was last brought up to date: the
    // rows that changed and the cursor and modes. Returns whether anything did.
    bool updateFrame(TerminalFrame &frame) const;

    // Input: the bytes to send to the program for a key, typed text, a paste (framed
    // when the program asked for bracketed paste), a mouse action (empty when the
    // program does not track the mouse) or a focus change (empty unless asked for).
    QByteArray encodeKey(TerminalKey key, KeyModifiers modifiers = {});
    QByteArray encodeText(QStringView text, KeyModifiers modifiers = {});
    QByteArray encodePaste(QStringView text);
    QByteArray encodeMouseMove(CellPosition position, KeyModifiers modifiers = {});
    QByteArray encodeMouseButton(CellPosition position, MouseButton button, bool pressed, KeyModifiers modifiers = {});
    QByteArray encodeFocus(bool focused);

public Q_SLOTS:
    // Takes any chunk: a sequence or character split across calls reads as if whole.
    // Any thread; see the top of this file.
    void feed(QByteArrayView bytes);
    void resize(int columns, int rows);

public:
    // feed(), and what the bytes printed with the shell marks they carried, for
    // the block recorder. Any thread, as feed().
    TerminalTranscript feedTranscribed(QByteArrayView bytes);

Q_SIGNALS:
    // The visible cells that changed, merged over one feed or resize, or over every
    // feed on another thread since the last emission (x = column, y = row);
    // the cursor's old and new cells count as changed.
    void damaged(const QRect &cells);
    // Cursor shape or visibility, alternate screen, mouse tracking or reverse video changed.
    void modesChanged();
    void titleChanged(const QString &title);
    void bellRang();
    // OSC 7; the path is percent-decoded and not yet trusted; host as the program wrote it.
    void workingDirectoryReported(const QString &path, const QString &host);
    // OSC 52; the program wants this text on a clipboard. Queries are never answered.
    void clipboardWriteRequested(const QByteArray &text, orv::ClipboardTarget target);
    // Answers to the program's queries, to be written to it.
    void replyReady(const QByteArray &bytes);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
