/*
 * Turns a program's output into a grid of cells with scrollback, and turns keys, text, pastes and
 * mouse actions into the bytes the program expects. Output runs through a parser that drives an
 * emulator, both under one mutex, so one thread can feed while another reads. A feed or resize
 * notes the modes and cursor first, changes the emulator, then lets finish() compare and emit
 * signals with the lock released, so a slot can read the screen again. Damage found on a foreign
 * thread is merged and reported later on the screen's own. The encoders send nothing: they return
 * bytes chosen by the modes the program has set.
 */
#include "terminal/TerminalScreen.h"

#include "terminal/TerminalEmulator.h"
#include "terminal/VtParser.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <chrono>

#include <algorithm>
#include <mutex>
#include <optional>
#include <span>

namespace orv {

// These limits are stated twice, in the public class and in the parser or emulator behind it. The
// build stops if one is changed without the other.
static_assert(TerminalScreen::kMaxStringSequence == VtParser::kMaxOscLength);
static_assert(TerminalScreen::kDefaultScrollbackLines == TerminalEmulator::kDefaultScrollbackLines);

namespace {

// Both the constructor and resize() pass through here, so the emulator is not given a zero,
// negative or oversized grid. A request for 0 columns becomes 1, and too few rows become kMinRows.
QSize boundedGrid(QSize grid)
{
    return {qBound(1, grid.width(), TerminalScreen::kMaxGridSide),
            qBound(TerminalScreen::kMinRows, grid.height(), TerminalScreen::kMaxGridSide)};
}

// The bits of the code point are spread over one to four bytes, six to each continuation byte.
// U+00E9 takes the second branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9. The mouse reports use this
// too, for numbers rather than characters.
void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// What xterm sends for Ctrl with a symbol or digit.
std::optional<char> legacyControl(char32_t c)
{
    // Control keeps the low five bits, so 'c' (0x63) and 'C' (0x43) both give 0x03.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return char(c & 0x1F);
    switch (c) {
    // NUL is a real result here: callers must test whether the optional is set, not whether the
    // character is non-zero, or Ctrl+Space would send a plain space.
    case ' ': case '@': case '2': return '\x00';
    case '[': case '3': return '\x1b';
    case '\\': case '4': return '\x1c';
    case ']': case '5': return '\x1d';
    case '^': case '6': case '~': return '\x1e';
    case '_': case '7': case '/': case '-': return '\x1f';
    case '8': case '?': return '\x7f';
    default: return std::nullopt;
    }
}

// xterm's modifier parameter: 1 + Shift 1 + Alt 2 + Control 4.
int modifierParameter(KeyModifiers m)
{
    // Shift with Control gives 1 + 1 + 4 = 6. The result is 1 exactly when none of the three is
    // held, which encodeKey() uses as its test for a plain key.
    return 1 + (m.testFlag(KeyModifier::Shift) ? 1 : 0) + (m.testFlag(KeyModifier::Alt) ? 2 : 0)
           + (m.testFlag(KeyModifier::Control) ? 4 : 0);
}

// The weights differ from modifierParameter() because these bits are added to a mouse code whose
// low two bits name the button. A left press with Control is 0 + 16 = 16.
int mouseModifierBits(KeyModifiers m)
{
    return (m.testFlag(KeyModifier::Shift) ? 4 : 0) + (m.testFlag(KeyModifier::Alt) ? 8 : 0)
           + (m.testFlag(KeyModifier::Control) ? 16 : 0);
}

} // namespace

// The mutex guards the emulator, the parser and the mouse state. The methods ending in Locked and
// mouseReport() expect the caller to hold it; feed() and finish() take it themselves and must be
// called without it, since std::mutex cannot be locked twice by one thread.
struct TerminalScreen::Private {
    explicit Private(QSize grid) : emulator(grid.width(), grid.height()), parser(emulator) {}

    // Row 0 is the top of the screen and negative rows reach into the scrollback, -1 being the
    // line just above the top.
    QString lineTextLocked(int row, bool trimmed = true) const;
    std::vector<TerminalCell> lineCellsLocked(int row) const;
    QByteArray mouseReport(int code, CellPosition pos, bool release) const;
    QByteArray mouseMoveLocked(CellPosition position, KeyModifiers modifiers);
    // The caller passes the modes and cursor as they were before its change; finish() reads the
    // new ones itself.
    void finish(TerminalScreen *q, const TerminalModes &before, CellPosition cursorBefore);
    void feed(TerminalScreen *q, QByteArrayView bytes, TerminalTranscript *transcript);

    // Damage from a feed on another thread is merged here until the owner's thread
    // takes it: one queued wake-up per frame's worth of output, not one per chunk.
    void announceDamage(TerminalScreen *q, const QRect &cells);
    void emitPendingDamage(TerminalScreen *q); // the screen's thread
    QTimer *startDamageTimer(TerminalScreen *q);

    static constexpr std::chrono::milliseconds kDamageSpacing{8};

    // Mutable because the const readers lock it as well.
    mutable std::mutex mutex;
    // Guards pendingDamage and damagePosted alone, so taking the damage does not wait for a slice
    // being parsed. It is not held together with the other mutex, so the two need no locking
    // order.
    std::mutex damageMutex;
    QRect pendingDamage;
    bool damagePosted = false; // an emission is on its way (queued or waiting for the timer)
    QElapsedTimer sinceDamage; // the screen's thread
    QTimer *damageTimer = nullptr; // child of the screen, made on first need
    // Must stay declared before the parser, which is constructed with a reference to it.
    TerminalEmulator emulator;
    VtParser parser;
    // The mouse as the encoders last reported it.
    int pressedButtons = 0; // bit b: button b+1 is down
    // No real cell has this position, so the first mouse move always counts as a change.
    CellPosition lastMouseCell{-1, -1};
};

// The result has at least one entry per column: short or missing lines are filled with default
// cells, and a longer line keeps its extra ones. For 80 columns a double-size line of 80 cells
// gives its first 40 and then 40 defaults.
std::vector<TerminalCell> TerminalScreen::Private::lineCellsLocked(int row) const
{
    const int cols = emulator.columns();
    std::vector<TerminalCell> cells;
    // History is read from the main buffer even while the alternate screen is showing. The range
    // check below therefore has to use the history size of the buffer chosen here.
    const ScreenBuffer &screen = row >= 0 ? emulator.screen() : emulator.mainScreen();
    if (row >= emulator.rows() || row < -screen.historySize()) {
        cells.resize(size_t(cols));
        return cells;
    }
    const TerminalLine &line = screen.line(row);
    cells.reserve(std::max(size_t(cols), line.cells.size()));
    // A double-size line shows only its first half; what lies past it is not read.
    const size_t shown = line.size == LineSize::Single ? line.cells.size() : line.cells.size() / 2;
    for (size_t i = 0; i < shown; ++i)
        cells.push_back(emulator.tables().unpack(line.cells[i]));
    if (int(cells.size()) < cols)
        cells.resize(size_t(cols));
    return cells;
}

// Positions in the text are not columns: a wide character fills two cells but appears once, and a
// cluster or a character beyond U+FFFF adds several UTF-16 units. A row out of range gives an
// empty string.
QString TerminalScreen::Private::lineTextLocked(int row, bool trimmed) const
{
    QString text;
    const ScreenBuffer &screen = row >= 0 ? emulator.screen() : emulator.mainScreen();
    if (row >= emulator.rows() || row < -screen.historySize())
        return text;
    const TerminalLine &line = screen.line(row);
    const CellTables &tables = emulator.tables();
    text.reserve(qsizetype(line.cells.size()));
    const auto shown = qsizetype(line.size == LineSize::Single ? line.cells.size() : line.cells.size() / 2);
    for (const PackedCell &c : std::span(line.cells).first(size_t(shown))) {
        if (c.isWideTail())
            continue;
        const quint32 code = c.code & PackedCell::kCodeMask;
        // Tested before the plain codes, because with this flag set the number is a key into the
        // cluster table and not a character.
        if (c.code & PackedCell::kCluster) {
            const std::u32string_view chars = tables.cluster(code);
            text += QString::fromUcs4(chars.data(), qsizetype(chars.size()));
        } else if (code == 0) {
            // An empty cell reads as a space to keep the gaps between words. Trimming therefore
            // cannot tell cells never written from spaces printed at the end of the line.
            text += u' ';
        } else if (code < 0x10000) {
            text += QChar(char16_t(code));
        } else {
            // Beyond U+FFFF one QChar is not enough; fromUcs4() makes the surrogate pair.
            const char32_t one = code;
            text += QString::fromUcs4(&one, 1);
        }
    }
    if (!trimmed)
        return text;
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u' ')
        --end;
    text.truncate(end);
    return text;
}

// Takes what the emulator gathered while holding the lock, then emits with it released. A slot
// that calls back into the screen would otherwise deadlock on its own thread.
void TerminalScreen::Private::finish(TerminalScreen *q, const TerminalModes &before, CellPosition cursorBefore)
{
    TerminalEmulator::Output out;
    TerminalModes after;
    CellPosition cursorAfter;
    int columns = 0;
    {
        std::lock_guard lock(mutex);
        emulator.maintain();
        // Leaves an empty output behind, so a bell, reply or event is reported by one call of
        // finish() and not again by the next.
        out = std::exchange(emulator.output(), {});
        after = emulator.modes();
        cursorAfter = emulator.cursor();
        columns = emulator.columns();
    }
    QRect changed;
    // A negative top means that no row was touched. Both ends are inclusive: rows 3 to 5 give a
    // height of 5 - 3 + 1 = 3. The rectangle spans the full width, since the output tells rows
    // only.
    if (out.damageTop >= 0)
        changed = QRect(0, out.damageTop, columns, out.damageBottom - out.damageTop + 1);
    if (!(cursorBefore == cursorAfter)) {
        // The view draws the cursor over its cell, so both cells need a repaint.
        changed = changed.united(QRect(cursorBefore.column, cursorBefore.row, 1, 1))
                      .united(QRect(cursorAfter.column, cursorAfter.row, 1, 1));
    }
    // After a resize to a smaller grid the old cursor cell can lie outside it.
    changed = changed.intersected(QRect(0, 0, columns, q->rows()));
    if (!changed.isEmpty()) {
        // On the screen's own thread the view hears at once, which is what a key's echo parsed
        // there relies on. From the parse thread the damage is merged first.
        if (QThread::currentThread() == q->thread())
            Q_EMIT q->damaged(changed);
        else
            announceDamage(q, changed);
    }
    // Unlike damage, these and the signals below are emitted on whichever thread did the feeding.
    // Receivers living elsewhere need a queued connection, which Qt's automatic type gives them.
    for (const TerminalEvent &e : out.events) {
        switch (e.kind) {
        case TerminalEvent::Kind::Title:
            Q_EMIT q->titleChanged(e.text);
            break;
        case TerminalEvent::Kind::WorkingDirectory:
            Q_EMIT q->workingDirectoryReported(e.text, e.host);
            break;
        case TerminalEvent::Kind::Clipboard:
            Q_EMIT q->clipboardWriteRequested(e.data, e.target);
            break;
        }
    }
    // Rings once for a whole feed, however many bells it held.
    if (out.bell)
        Q_EMIT q->bellRang();
    if (!out.replies.isEmpty())
        Q_EMIT q->replyReady(out.replies);
    // Only the end states are compared: a mode switched on and off again within one feed goes
    // unreported.
    if (!(before == after))
        Q_EMIT q->modesChanged();
}

// Merging keeps one bounding rectangle, so damage in rows 2 and 40 is announced as rows 2 to 40.
// That may repaint too much but never too little.
void TerminalScreen::Private::announceDamage(TerminalScreen *q, const QRect &cells)
{
    {
        std::lock_guard lock(damageMutex);
        pendingDamage = pendingDamage.united(cells);
        // The flag changes under the same lock as the rectangle. Damage added while it is set is
        // sure to be picked up by the emission already on its way, so nothing more is posted.
        if (std::exchange(damagePosted, true))
            return;
    }
    // While output keeps coming, at most one wake-up per kDamageSpacing (a view draws
    // no faster); the first after a quiet spell (a typed key's echo) goes at once.
    QMetaObject::invokeMethod(
        q,
        [this, q] {
            // The clock and the timer are used on the screen's thread only and need no lock. If 3
            // ms have passed since the last emission, the timer runs for the remaining 5;
            // damagePosted stays set meanwhile, so further damage just joins the rectangle.
            if (sinceDamage.isValid() && sinceDamage.elapsed() < kDamageSpacing.count()) {
                if (!damageTimer)
                    damageTimer = startDamageTimer(q);
                damageTimer->start(kDamageSpacing - std::chrono::milliseconds(sinceDamage.elapsed()));
                return;
            }
            emitPendingDamage(q);
        },
        Qt::QueuedConnection);
}

// Has to run on the screen's thread, because a QTimer may only be given a parent that lives on the
// thread creating it.
QTimer *TerminalScreen::Private::startDamageTimer(TerminalScreen *q)
{
    auto *timer = new QTimer(q);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, q, [this, q] { emitPendingDamage(q); });
    return timer;
}

// The rectangle and the flag are cleared together before the signal goes out, so damage that
// arrives while a slot is running posts a new wake-up instead of being lost.
void TerminalScreen::Private::emitPendingDamage(TerminalScreen *q)
{
    QRect merged;
    {
        std::lock_guard lock(damageMutex);
        merged = std::exchange(pendingDamage, QRect());
        damagePosted = false;
    }
    // Started before the signal, so the spacing runs from one emission's start to the next and the
    // time a slot takes counts towards it.
    sinceDamage.start();
    if (!merged.isEmpty())
        Q_EMIT q->damaged(merged);
}

// ---- TerminalScreen ------------------------------------------------------------

TerminalScreen::TerminalScreen(QSize grid, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(boundedGrid(grid)))
{
}

// Defined here because the unique_ptr needs the complete Private to destroy it.
TerminalScreen::~TerminalScreen() = default;

QSize TerminalScreen::gridSize() const
{
    std::lock_guard lock(d->mutex);
    return {d->emulator.columns(), d->emulator.rows()};
}

void TerminalScreen::feed(QByteArrayView bytes)
{
    d->feed(this, bytes, nullptr);
}

// TerminalIoThread calls this from its parse thread, or from the thread that read a small chunk.
// The transcript belongs to the caller and is filled while the bytes are parsed.
TerminalTranscript TerminalScreen::feedTranscribed(QByteArrayView bytes)
{
    TerminalTranscript transcript;
    // What is printed is rarely longer than what came: one allocation, not a string
    // grown (and moved) step by step through a long chunk.
    transcript.text.reserve(bytes.size());
    d->feed(this, bytes, &transcript);
    return transcript;
}

// Two feeds must not overlap: the lock is dropped between slices, so their bytes would mix.
// TerminalIoThread sees to that by letting one thread parse at a time. A 128 KiB chunk from there
// makes two slices here, with a chance for readers in between.
void TerminalScreen::Private::feed(TerminalScreen *q, QByteArrayView bytes, TerminalTranscript *transcript)
{
    // Parsed a slice at a time, so a reader on another thread never waits long.
    constexpr qsizetype kSlice = 64 * 1024;
    TerminalModes before;
    CellPosition cursorBefore;
    {
        std::lock_guard lock(mutex);
        before = emulator.modes();
        cursorBefore = emulator.cursor();
    }
    for (qsizetype at = 0; at < bytes.size(); at += kSlice) {
        std::lock_guard lock(mutex);
        // Set and cleared within one hold of the lock, so the parser is not left pointing at a
        // transcript that its caller has since moved or destroyed.
        parser.setTranscript(transcript);
        parser.feed(bytes.sliced(at, std::min(kSlice, bytes.size() - at)));
        parser.setTranscript(nullptr);
    }
    // Once for all slices, and outside the lock: changes from the whole chunk are reported
    // together. Empty input gets here too and usually finds nothing to report.
    finish(q, before, cursorBefore);
}

void TerminalScreen::resize(int columns, int rows)
{
    const QSize grid = boundedGrid({columns, rows});
    TerminalModes before;
    CellPosition cursorBefore;
    {
        std::lock_guard lock(d->mutex);
        // Compared after bounding, so repeating an out-of-range request is also no change.
        // Returning here emits no signal at all.
        if (grid == QSize(d->emulator.columns(), d->emulator.rows()))
            return;
        before = d->emulator.modes();
        cursorBefore = d->emulator.cursor();
        d->emulator.resize(grid.width(), grid.height());
    }
    d->finish(this, before, cursorBefore);
}

// Any position without a stored cell gives a default one. On a double-size line this reads every
// stored cell, including the second half that lineCells() leaves out.
TerminalCell TerminalScreen::cell(int row, int column) const
{
    std::lock_guard lock(d->mutex);
    const ScreenBuffer &screen = row >= 0 ? d->emulator.screen() : d->emulator.mainScreen();
    if (row >= d->emulator.rows() || row < -screen.historySize() || column < 0)
        return {};
    const TerminalLine &line = screen.line(row);
    if (size_t(column) >= line.cells.size())
        return {};
    return d->emulator.tables().unpack(line.cells[size_t(column)]);
}

std::vector<TerminalCell> TerminalScreen::lineCells(int row) const
{
    std::lock_guard lock(d->mutex);
    return d->lineCellsLocked(row);
}

QString TerminalScreen::lineText(int row) const
{
    std::lock_guard lock(d->mutex);
    return d->lineTextLocked(row);
}

// True when the text goes on in the row below, not when it came from the row above.
bool TerminalScreen::isLineWrapped(int row) const
{
    std::lock_guard lock(d->mutex);
    const ScreenBuffer &screen = row >= 0 ? d->emulator.screen() : d->emulator.mainScreen();
    if (row >= d->emulator.rows() || row < -screen.historySize())
        return false;
    return screen.line(row).wrapped;
}

LineSize TerminalScreen::lineSize(int row) const
{
    std::lock_guard lock(d->mutex);
    const ScreenBuffer &screen = row >= 0 ? d->emulator.screen() : d->emulator.mainScreen();
    if (row >= d->emulator.rows() || row < -screen.historySize())
        return LineSize::Single;
    return screen.line(row).size;
}

// One lock covers all rows, so the lines belong to the same moment; calling lineText() for each
// row could mix two states.
QStringList TerminalScreen::visibleLines() const
{
    std::lock_guard lock(d->mutex);
    QStringList lines;
    for (int r = 0; r < d->emulator.rows(); ++r)
        lines << d->lineTextLocked(r);
    return lines;
}

// Rows joined by wrapping count as one line, and maxLines limits those joined lines rather than
// screen rows. Blank lines at the end are dropped before counting; those in the middle stay.
QString TerminalScreen::terminalText(int maxLines) const
{
    if (maxLines <= 0)
        return {};
    std::lock_guard lock(d->mutex);
    const ScreenBuffer &screen = d->emulator.screen();
    const int rows = d->emulator.rows();
    // A line that wraps onto the top row began above it: the reader gets it from its
    // start (out of the scrollback), or not at all when that start is too far up. Half
    // a line is worse than none: a secret's name may sit in the half left out.
    int first = 0;
    // On the alternate screen the text starts at row 0, with no search for a beginning in the
    // scrollback.
    if (!d->emulator.modes().alternateScreen) {
        const int oldest = -screen.historySize();
        const auto continuesFromAbove = [&](int row) { return row - 1 >= oldest && screen.line(row - 1).wrapped; };
        int start = 0;
        // Each step up is taken only if the row above wraps into this one. The loop ends at the
        // line's first row, at the oldest row kept, or after kMaxLineReachBack steps.
        while (start > -kMaxLineReachBack && continuesFromAbove(start))
            --start;
        // Still true only when the steps ran out. If rows 0 and 1 wrap and row 2 does not, the
        // loop stops at 2 and the extra increment skips the row where the line ends, so first is
        // 3. When every row wraps, first passes the last row and the result is empty.
        if (continuesFromAbove(start)) {
            // Its start is too far up: the line's visible rows are left out.
            while (first < rows && screen.line(first).wrapped)
                ++first;
            ++first;
        } else {
            first = start;
        }
    }
    QStringList lines;
    QString current;
    for (int r = first; r < rows; ++r) {
        // The last row closes its line even if it is marked as wrapped, as there is no row below
        // to join.
        const bool wrapped = screen.line(r).wrapped && r < rows - 1;
        // A wrapped row keeps its trailing spaces: they may separate two words that the wrap
        // happened to fall between.
        current += d->lineTextLocked(r, !wrapped);
        if (!wrapped)
            lines.append(std::exchange(current, QString()));
    }
    if (!current.isEmpty())
        lines.append(current);
    // An empty string counts as blank as well, since all_of is true for no characters.
    const auto isBlank = [](const QString &s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
    };
    while (!lines.isEmpty() && isBlank(lines.constLast()))
        lines.removeLast();
    // Keeps the newest lines: of 50 with a limit of 20, those from index 30 on.
    if (lines.size() > maxLines)
        lines = lines.mid(lines.size() - maxLines);
    return lines.join(u'\n');
}

int TerminalScreen::scrollbackLineCount() const
{
    std::lock_guard lock(d->mutex);
    return d->emulator.mainScreen().historySize();
}

int TerminalScreen::scrollbackLimit() const
{
    std::lock_guard lock(d->mutex);
    return d->emulator.mainScreen().historyLimit();
}

void TerminalScreen::setScrollbackLimit(int lines)
{
    std::lock_guard lock(d->mutex);
    d->emulator.setScrollbackLimit(lines);
}

// Neither this nor setScrollbackLimit() calls finish(), so no signal follows directly.
// updateFrame() notices the new history size when it is next called.
void TerminalScreen::clearScrollback()
{
    std::lock_guard lock(d->mutex);
    d->emulator.clearScrollback();
}

qint64 TerminalScreen::firstVisibleLineNumber() const
{
    std::lock_guard lock(d->mutex);
    return d->emulator.linesAbove();
}

// Each of these getters locks for itself, so two calls in a row may see different states while
// another thread feeds. updateFrame() reads everything under one lock.
CellPosition TerminalScreen::cursor() const
{
    std::lock_guard lock(d->mutex);
    return d->emulator.cursor();
}

bool TerminalScreen::isCursorVisible() const
{
    std::lock_guard lock(d->mutex);
    return d->emulator.modes().cursorVisible;
}

bool TerminalScreen::isCursorBlinking() const
{
    std::lock_guard lock(d->mutex);
    return d->emulator.modes().cursorBlink;
}

CursorShape TerminalScreen::cursorShape() const
{
    std::lock_guard lock(d->mutex);
    return d->emulator.modes().cursorShape;
}

bool TerminalScreen::isAlternateScreen() const
{
    std::lock_guard lock(d->mutex);
    return d->emulator.modes().alternateScreen;
}

bool TerminalScreen::isReverseVideo() const
{
    std::lock_guard lock(d->mutex);
    return d->emulator.modes().reverseVideo;
}

MouseTracking TerminalScreen::mouseTracking() const
{
    std::lock_guard lock(d->mutex);
    return d->emulator.modes().mouse;
}

bool TerminalScreen::isBracketedPasteEnabled() const
{
    std::lock_guard lock(d->mutex);
    return d->emulator.bracketedPaste();
}

QString TerminalScreen::title() const
{
    std::lock_guard lock(d->mutex);
    return d->emulator.title();
}

// Brings the caller's frame up to date by copying only what changed since its last call, and
// returns whether anything did. The same frame must be passed again each time, as its generation
// records what it has already seen. Although const, the call advances the emulator's generation.
bool TerminalScreen::updateFrame(TerminalFrame &frame) const
{
    std::lock_guard lock(d->mutex);
    TerminalEmulator &e = d->emulator;
    const int rows = e.rows();
    const int cols = e.columns();
    // A new layout stamp or grid size makes the old rows useless even where no cell was written,
    // so everything is rebuilt.
    const bool relayout = frame.layout != e.layoutStamp() || frame.grid != QSize(cols, rows);
    if (relayout) {
        frame.grid = QSize(cols, rows);
        frame.rows.assign(size_t(rows), {});
        frame.wrapped.assign(size_t(rows), false);
        frame.lineSizes.assign(size_t(rows), LineSize::Single);
        frame.layout = e.layoutStamp();
        // Zero stands for a frame that has seen nothing: the loop below then copies each row in
        // full.
        frame.generation = 0;
    }
    // The flags describe this call alone. The changedColumns entries are not cleared, so one is
    // valid only where its row's flag is 1.
    frame.changed.assign(size_t(rows), 0);
    frame.changedColumns.resize(size_t(rows));
    bool any = relayout;
    const ScreenBuffer &screen = e.screen();
    const CellTables &tables = e.tables();
    for (int r = 0; r < rows; ++r) {
        if (frame.generation != 0 && !e.rowChangedSince(r, frame.generation))
            continue;
        const TerminalLine &line = screen.row(r);
        std::vector<TerminalCell> &out = frame.rows[size_t(r)];
        // Only the cells that changed: a cursor-addressed update touches a few.
        auto [from, to] = frame.generation != 0 && int(out.size()) == cols ? e.changedColumns(r, frame.generation)
                                                                          : std::pair{0, cols - 1};
        out.resize(size_t(cols));
        // Both ends are inclusive: a full row of 80 columns runs from 0 to 79.
        for (int c = from; c <= to; ++c)
            out[size_t(c)] = tables.unpack(line.cells[size_t(c)]);
        frame.wrapped[size_t(r)] = line.wrapped;
        frame.lineSizes[size_t(r)] = line.size;
        frame.changed[size_t(r)] = 1;
        frame.changedColumns[size_t(r)] = {from, to};
        any = true;
    }
    const TerminalModes &m = e.modes();
    const CellPosition cursor = e.cursor();
    const qint64 first = e.linesAbove();
    const int history = e.mainScreen().historySize();
    // Has to come before the assignments below, which would make each comparison equal. It catches
    // changes that touch no cell, such as a moved cursor.
    any = any || !(frame.cursor == cursor) || frame.cursorVisible != m.cursorVisible
          || frame.cursorBlinking != m.cursorBlink || frame.cursorShape != m.cursorShape
          || frame.alternateScreen != m.alternateScreen || frame.reverseVideo != m.reverseVideo
          || frame.mouseTracking != m.mouse || frame.firstVisibleLineNumber != first
          || frame.scrollbackLineCount != history;
    frame.cursor = cursor;
    frame.cursorVisible = m.cursorVisible;
    frame.cursorBlinking = m.cursorBlink;
    frame.cursorShape = m.cursorShape;
    frame.alternateScreen = m.alternateScreen;
    frame.reverseVideo = m.reverseVideo;
    frame.mouseTracking = m.mouse;
    frame.firstVisibleLineNumber = first;
    frame.scrollbackLineCount = history;
    // Changes from now on carry a newer generation than the one this frame saw.
    frame.generation = e.generation() + 1;
    // Done under the same lock as the copying, so no change can fall between the two generations
    // and be missed.
    e.nextGeneration();
    return any;
}

// ---- input ---------------------------------------------------------------------------

QByteArray TerminalScreen::encodeKey(TerminalKey key, KeyModifiers modifiers)
{
    // The modes are copied under one lock and the key is encoded after releasing it, so a feed on
    // another thread cannot change them halfway.
    bool cursorApp = false;
    bool keypadApp = false;
    bool newLine = false;
    bool vt52 = false;
    {
        std::lock_guard lock(d->mutex);
        vt52 = d->emulator.isVt52();
        cursorApp = d->emulator.applicationCursorKeys();
        keypadApp = d->emulator.applicationKeypad();
        newLine = d->emulator.newLineMode();
    }
    const bool alt = modifiers.testFlag(KeyModifier::Alt);
    const bool control = modifiers.testFlag(KeyModifier::Control);
    const bool shift = modifiers.testFlag(KeyModifier::Shift);
    // Alt is sent as a leading ESC for keys that have no modifier parameter; letter() and tilde()
    // put it in the number instead.
    const QByteArray esc = alt ? QByteArray("\x1b") : QByteArray();
    const int mod = modifierParameter(modifiers);
    const QByteArray modText = QByteArray::number(mod);

    // CSI or SS3 with a letter: arrows, Home, End and F1-F4.
    const auto letter = [&](char c, bool ss3WhenPlain) -> QByteArray {
        // Plain Up gives ESC O A with application cursor keys and ESC [ A without. With a modifier
        // the mode no longer matters: Control+Right is ESC [ 1 ; 5 C.
        if (mod == 1)
            return ss3WhenPlain ? QByteArray("\x1bO") + c : QByteArray("\x1b[") + c;
        return QByteArray("\x1b[1;") + modText + c;
    };
    // Shift+Delete becomes ESC [ 3 ; 2 ~, the 3 naming the key and the 2 the modifier.
    const auto tilde = [&](int n) -> QByteArray {
        if (mod == 1)
            return "\x1b[" + QByteArray::number(n) + '~';
        return "\x1b[" + QByteArray::number(n) + ';' + modText + '~';
    };
    const auto keypad = [&](char plain, char application) -> QByteArray {
        // In application mode the modifiers are ignored, Alt included; otherwise the key's own
        // character is sent.
        if (keypadApp)
            return QByteArray(vt52 ? "\x1b?" : "\x1bO") + application;
        return esc + plain;
    };
    // VT52 mode: ESC and a letter, whatever the modifiers (VT100 User Guide, VT52 mode keys).
    if (vt52) {
        switch (key) {
        case TerminalKey::Up: return "\x1b" "A";
        case TerminalKey::Down: return "\x1b" "B";
        case TerminalKey::Right: return "\x1b" "C";
        case TerminalKey::Left: return "\x1b" "D";
        case TerminalKey::F1: return "\x1b" "P";
        case TerminalKey::F2: return "\x1b" "Q";
        case TerminalKey::F3: return "\x1b" "R";
        case TerminalKey::F4: return "\x1b" "S";
        // Other keys go on to the common switch; the keypad ones pick their VT52 prefix in
        // keypad().
        default: break;
        }
    }

    switch (key) {
    // Modified Backspace, Enter, Escape and Tab as xterm sends them by default.
    case TerminalKey::Backspace:
        return esc + (control ? QByteArray("\x08") : QByteArray("\x7f"));
    case TerminalKey::Enter:
        // New-line mode adds the line feed only to a bare Enter; with Alt held it is ESC and a
        // carriage return.
        return esc + (newLine && modifiers == KeyModifiers() ? QByteArray("\r\n") : QByteArray("\r"));
    case TerminalKey::Escape:
        return esc + QByteArray("\x1b");
    case TerminalKey::Tab:
        // Only Shift alone makes a back-tab. With Control or Alt as well, an ordinary tab is sent.
        if (shift && !control && !alt)
            return "\x1b[Z";
        return esc + QByteArray("\t");
    case TerminalKey::Up: return letter('A', cursorApp);
    case TerminalKey::Down: return letter('B', cursorApp);
    case TerminalKey::Right: return letter('C', cursorApp);
    case TerminalKey::Left: return letter('D', cursorApp);
    case TerminalKey::Home: return letter('H', cursorApp);
    case TerminalKey::End: return letter('F', cursorApp);
    case TerminalKey::Insert: return tilde(2);
    case TerminalKey::Delete: return tilde(3);
    case TerminalKey::PageUp: return tilde(5);
    case TerminalKey::PageDown: return tilde(6);
    case TerminalKey::F1: return letter('P', true);
    case TerminalKey::F2: return letter('Q', true);
    case TerminalKey::F3: return letter('R', true);
    case TerminalKey::F4: return letter('S', true);
    // The numbers from here to F12 skip 16 and 22, as xterm's do, so they cannot be computed from
    // the key.
    case TerminalKey::F5: return tilde(15);
    case TerminalKey::F6: return tilde(17);
    case TerminalKey::F7: return tilde(18);
    case TerminalKey::F8: return tilde(19);
    case TerminalKey::F9: return tilde(20);
    case TerminalKey::F10: return tilde(21);
    case TerminalKey::F11: return tilde(23);
    case TerminalKey::F12: return tilde(24);
    case TerminalKey::KeypadMultiply: return keypad('*', 'j');
    case TerminalKey::KeypadPlus: return keypad('+', 'k');
    case TerminalKey::KeypadComma: return keypad(',', 'l');
    case TerminalKey::KeypadMinus: return keypad('-', 'm');
    case TerminalKey::KeypadPeriod: return keypad('.', 'n');
    case TerminalKey::KeypadDivide: return keypad('/', 'o');
    case TerminalKey::KeypadEqual: return keypad('=', 'X');
    case TerminalKey::KeypadEnter:
        return keypadApp ? QByteArray(vt52 ? "\x1b?M" : "\x1bOM") : esc + QByteArray("\r");
    default:
        break;
    }
    // Relies on Keypad0 to Keypad9 being consecutive in the enum. Keypad5 sends '5', or in
    // application mode the letter 'p' + 5 = 'u'.
    if (key >= TerminalKey::Keypad0 && key <= TerminalKey::Keypad9) {
        const int digit = int(key) - int(TerminalKey::Keypad0);
        return keypad(char('0' + digit), char('p' + digit));
    }
    return {};
}

// Works on whole code points, so a surrogate pair is sent as one character. ESC goes before each
// character, not once for the text: Control+Alt+C gives 1B 03. A character with no control code is
// sent as itself.
QByteArray TerminalScreen::encodeText(QStringView text, KeyModifiers modifiers)
{
    QByteArray bytes;
    const bool control = modifiers.testFlag(KeyModifier::Control);
    const bool alt = modifiers.testFlag(KeyModifier::Alt);
    for (const char32_t c : text.toUcs4()) {
        if (alt)
            bytes += '\x1b';
        if (control) {
            if (const auto legacy = legacyControl(c)) {
                bytes += *legacy;
                continue;
            }
        }
        appendUtf8(bytes, c);
    }
    return bytes;
}

QByteArray TerminalScreen::encodePaste(QStringView text)
{
    // Line ends become Enter; other control characters (ESC above all, which could
    // end a bracketed paste early and run the rest) are dropped, as xterm does.
    QString cleaned;
    cleaned.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Checked one UTF-16 unit at a time: both halves of a surrogate pair lie far above the
        // control ranges and pass together.
        const char16_t u = text[i].unicode();
        if (u == u'\r') {
            // CR followed by LF is one line end, so "a\r\nb" becomes "a\rb" and not two Enters.
            cleaned += u'\r';
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (u == u'\n') {
            cleaned += u'\r';
        } else if (u == u'\t' || (u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0))) {
            cleaned += QChar(u);
        }
    }
    // This getter takes the mutex, so the function must not be holding it here.
    if (!isBracketedPasteEnabled())
        return cleaned.toUtf8();
    // The markers are added after the cleaning, which would have removed their ESC.
    return "\x1b[200~" + cleaned.toUtf8() + "\x1b[201~";
}

// Expects the button in the low two bits of the code, with modifiers, 32 for motion or 64 for the
// wheel added. Cells count from 0 here and from 1 in the report.
QByteArray TerminalScreen::Private::mouseReport(int code, CellPosition pos, bool release) const
{
    const int x = pos.column + 1;
    const int y = pos.row + 1;
    switch (emulator.mouseEncoding()) {
    case MouseEncoding::Sgr:
        // The final letter tells a release from a press, so the code still names the button. The
        // other formats replace the low two bits with 3 and lose it.
        return "\x1b[<" + QByteArray::number(code) + ';' + QByteArray::number(x) + ';' + QByteArray::number(y)
               + (release ? 'm' : 'M');
    case MouseEncoding::Urxvt:
        // Releasing button code 2 with Control is code 18: the low bits become 3, giving 19, and
        // 32 is added for 51.
        return "\x1b[" + QByteArray::number(32 + (release ? 3 | (code & ~3) : code)) + ';' + QByteArray::number(x)
               + ';' + QByteArray::number(y) + 'M';
    case MouseEncoding::Utf8: {
        QByteArray out = "\x1b[M";
        appendUtf8(out, char32_t(32 + (release ? 3 | (code & ~3) : code)));
        // 2047 is the largest value that fits two UTF-8 bytes, so columns past 2015 are all
        // reported as 2015.
        appendUtf8(out, char32_t(std::min(32 + x, 2047)));
        appendUtf8(out, char32_t(std::min(32 + y, 2047)));
        return out;
    }
    case MouseEncoding::X10:
        break;
    }
    // One byte each: positions past 223 cannot be told.
    if (x > 223 || y > 223)
        return {};
    QByteArray out = "\x1b[M";
    out += char(32 + (release ? 3 | (code & ~3) : code));
    out += char(32 + x);
    out += char(32 + y);
    return out;
}

QByteArray TerminalScreen::Private::mouseMoveLocked(CellPosition position, KeyModifiers modifiers)
{
    const MouseTracking mode = emulator.modes().mouse;
    if (mode == MouseTracking::None || position == lastMouseCell)
        return {};
    // Remembered even if the mode reports nothing for this move, so a press in the same cell is
    // not preceded by a late move.
    lastMouseCell = position;
    if (mode == MouseTracking::Move || (mode == MouseTracking::Drag && pressedButtons != 0)) {
        // 3 means no button. With several held, the lowest is reported: a drag with the first
        // button sends 32 + 0, a bare move 32 + 3 = 35.
        int button = 3;
        for (int b = 0; b < 3; ++b) {
            if (pressedButtons & (1 << b)) {
                button = b;
                break;
            }
        }
        return mouseReport(32 + button + mouseModifierBits(modifiers), position, false);
    }
    return {};
}

QByteArray TerminalScreen::encodeMouseMove(CellPosition position, KeyModifiers modifiers)
{
    std::lock_guard lock(d->mutex);
    return d->mouseMoveLocked(position, modifiers);
}

// Returns up to two reports in one array: the move to the cell, if it is due, and then the button.
// Nothing is recorded while tracking is off.
QByteArray TerminalScreen::encodeMouseButton(CellPosition position, MouseButton button, bool pressed,
                                             KeyModifiers modifiers)
{
    std::lock_guard lock(d->mutex);
    if (d->emulator.modes().mouse == MouseTracking::None)
        return {};
    // A press in another cell than the last report is preceded by the move there.
    QByteArray bytes = d->mouseMoveLocked(position, modifiers);
    const int mods = d->emulator.mouseX10() ? 0 : mouseModifierBits(modifiers);
    // The wheel has no release and never enters pressedButtons. Control with a turn down gives 64
    // + 1 + 16 = 81.
    if (button == MouseButton::WheelUp || button == MouseButton::WheelDown) {
        if (pressed)
            bytes += d->mouseReport(64 + (button == MouseButton::WheelDown ? 1 : 0) + mods, position, false);
        return bytes;
    }
    // The pressed buttons change only after the move above was encoded, so that move carries the
    // buttons held before this event.
    const int b = int(button) - 1;
    if (pressed)
        d->pressedButtons |= 1 << b;
    else
        d->pressedButtons &= ~(1 << b);
    // Comes after the bit is cleared, so an unreported release does not leave the button marked as
    // down.
    if (!pressed && d->emulator.mouseX10())
        return bytes; // X10 reports presses only
    bytes += d->mouseReport(b + mods, position, !pressed);
    return bytes;
}

// Empty unless the program has asked for focus events; otherwise it would receive these bytes as
// stray input.
QByteArray TerminalScreen::encodeFocus(bool focused)
{
    std::lock_guard lock(d->mutex);
    if (!d->emulator.focusEvents())
        return {};
    return focused ? QByteArray("\x1b[I") : QByteArray("\x1b[O");
}

} // namespace orv

#include "moc_TerminalScreen.cpp"
