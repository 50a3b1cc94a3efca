#include "terminal/TerminalScreen.h"

#include "platform/Check.h"
#include "platform/OrvLog.h"

#include <QUrl>

#include <vterm.h>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace orv {

namespace {

// libvterm marks the right half of a wide character with this in chars[0].
constexpr uint32_t kVtermWideContinuation = 0xFFFFFFFF;

// libvterm 0.1.4 measures characters with Unicode 9 tables, so newer emoji and
// ideographs that the C library (and so every shell's line editor) counts as
// two columns would take one, and the cursor would drift from where the shell
// believes it is. Such a character is handed to libvterm as a stand-in from an
// unassigned stretch of plane 3, which libvterm does count as wide, and turned
// back when cells are read. The ranges are those where glibc 2.36 says 2 and
// libvterm says 1.
struct CodeRange {
    char32_t first;
    char32_t last;
};
constexpr CodeRange kWideUnknownToVterm[] = {
    {0x16FE1, 0x16FE3}, {0x16FF0, 0x16FF1}, {0x187ED, 0x187F7}, {0x18AF3, 0x18CD5}, {0x18D00, 0x18D08},
    {0x1AFF0, 0x1AFF3}, {0x1AFF5, 0x1AFFB}, {0x1AFFD, 0x1AFFE}, {0x1B002, 0x1B122}, {0x1B150, 0x1B152},
    {0x1B164, 0x1B167}, {0x1B170, 0x1B2FB}, {0x1F260, 0x1F265}, {0x1F6D5, 0x1F6D7}, {0x1F6DD, 0x1F6DF},
    {0x1F6F7, 0x1F6FC}, {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F90F}, {0x1F91F, 0x1F91F},
    {0x1F928, 0x1F92F}, {0x1F931, 0x1F932}, {0x1F93F, 0x1F93F}, {0x1F94C, 0x1F94F}, {0x1F95F, 0x1F97F},
    {0x1F992, 0x1F9BF}, {0x1F9C1, 0x1F9FF}, {0x1FA70, 0x1FA74}, {0x1FA78, 0x1FA7C}, {0x1FA80, 0x1FA86},
    {0x1FA90, 0x1FAAC}, {0x1FAB0, 0x1FABA}, {0x1FAC0, 0x1FAC5}, {0x1FAD0, 0x1FAD9}, {0x1FAE0, 0x1FAE7},
    {0x1FAF0, 0x1FAF6},
};
constexpr char32_t kStandInOffset = 0x20000;
constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

bool isWideUnknownToVterm(char32_t c)
{
    if (c < kWideUnknownToVterm[0].first)
        return false;
    return std::any_of(std::begin(kWideUnknownToVterm), std::end(kWideUnknownToVterm),
                       [c](const CodeRange &r) { return c >= r.first && c <= r.last; });
}

char32_t fromStandIn(uint32_t c)
{
    if (c >= 0x30000 && c <= 0x3FFFD && isWideUnknownToVterm(c - kStandInOffset))
        return c - kStandInOffset;
    return c;
}

void appendUtf8(std::string &out, char32_t c)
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

TerminalColor colorFromVterm(const VTermColor &c, bool foreground)
{
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return {};
    if (VTERM_COLOR_IS_INDEXED(&c))
        return TerminalColor::palette(c.indexed.idx);
    return TerminalColor::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

// Faint (SGR 2) has no slot in libvterm 0.1.4's cells; the stream filter turns it
// into alternative font 1, which nothing else sets (see rewriteSgr).
constexpr unsigned kDimFont = 1;

CellAttributes attributesFromVterm(const VTermScreenCellAttrs &a)
{
    CellAttributes out;
    if (a.bold)
        out |= CellAttribute::Bold;
    if (a.italic)
        out |= CellAttribute::Italic;
    if (a.underline == VTERM_UNDERLINE_SINGLE)
        out |= CellAttribute::Underline;
    else if (a.underline == VTERM_UNDERLINE_DOUBLE)
        out |= CellAttribute::DoubleUnderline;
    else if (a.underline == VTERM_UNDERLINE_CURLY)
        out |= CellAttribute::CurlyUnderline;
    if (a.reverse)
        out |= CellAttribute::Inverse;
    if (a.strike)
        out |= CellAttribute::Strike;
    if (a.blink)
        out |= CellAttribute::Blink;
    if (a.font == kDimFont)
        out |= CellAttribute::Dim;
    return out;
}

TerminalCell cellFromVterm(const VTermScreenCell &v)
{
    TerminalCell c;
    c.attributes = attributesFromVterm(v.attrs);
    c.foreground = colorFromVterm(v.fg, true);
    c.background = colorFromVterm(v.bg, false);
    if (v.chars[0] == kVtermWideContinuation) {
        c.width = 0;
        return c;
    }
    for (int i = 0; i < TerminalCell::kMaxChars && i < VTERM_MAX_CHARS_PER_CELL && v.chars[i] != 0; ++i)
        c.chars[size_t(i)] = i == 0 ? fromStandIn(v.chars[0]) : char32_t(v.chars[i]);
    c.width = v.width == 2 ? 2 : 1;
    return c;
}

// Scrollback lines are kept packed: 16 bytes a cell, trailing blanks trimmed, the
// rare combining marks beside the line.
struct PackedCell {
    char32_t ch = 0;
    quint32 fg = 0;
    quint32 bg = 0;
    quint16 attributes = 0;
    quint8 width = 1;
    quint8 marks = 0; // 1-based index into HistoryLine::marks, 0 for none
};

struct HistoryLine {
    std::vector<PackedCell> cells;
    std::vector<std::array<char32_t, TerminalCell::kMaxChars - 1>> marks;
};

quint32 packColor(const TerminalColor &c)
{
    const quint32 kind = quint32(c.kind) << 24;
    switch (c.kind) {
    case TerminalColor::Kind::Default:
        return kind;
    case TerminalColor::Kind::Palette:
        return kind | c.index;
    case TerminalColor::Kind::Rgb:
        return kind | (quint32(c.red) << 16) | (quint32(c.green) << 8) | c.blue;
    }
    return kind;
}

TerminalColor unpackColor(quint32 v)
{
    switch (TerminalColor::Kind(v >> 24)) {
    case TerminalColor::Kind::Palette:
        return TerminalColor::palette(quint8(v & 0xFF));
    case TerminalColor::Kind::Rgb:
        return TerminalColor::rgb(quint8(v >> 16), quint8(v >> 8), quint8(v));
    case TerminalColor::Kind::Default:
        break;
    }
    return {};
}

TerminalCell unpackCell(const HistoryLine &line, size_t i)
{
    const PackedCell &p = line.cells[i];
    TerminalCell c;
    c.chars[0] = p.ch;
    if (p.marks != 0)
        std::copy(line.marks[p.marks - 1].begin(), line.marks[p.marks - 1].end(), c.chars.begin() + 1);
    c.width = p.width;
    c.attributes = CellAttributes::fromInt(p.attributes);
    c.foreground = unpackColor(p.fg);
    c.background = unpackColor(p.bg);
    return c;
}

struct Modes {
    bool cursorVisible = true;
    bool cursorBlink = true;
    CursorShape cursorShape = CursorShape::Block;
    bool alternateScreen = false;
    bool reverseVideo = false;
    MouseTracking mouse = MouseTracking::None;
    friend bool operator==(const Modes &, const Modes &) = default;
};

QRect unite(const QRect &a, const QRect &b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a.united(b);
}

// CUP to the cell of the grid nearest to `pos`.
std::string cursorPositionInside(VTermPos pos, int rows, int cols)
{
    return "\x1b[" + std::to_string(std::clamp(pos.row, 0, rows - 1) + 1) + ';'
           + std::to_string(std::clamp(pos.col, 0, cols - 1) + 1) + 'H';
}

QString withoutControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0))
            out += c;
    }
    return out;
}

} // namespace

struct TerminalScreen::Private {
    explicit Private(TerminalScreen *owner, QSize grid);

    TerminalScreen *q;
    std::unique_ptr<VTerm, decltype(&vterm_free)> vt;
    VTermScreen *screen = nullptr;
    VTermState *state = nullptr;

    std::deque<HistoryLine> history;
    int historyLimit = kDefaultScrollbackLines;
    qint64 linesAbove = 0;

    Modes modes;
    CellPosition cursorPos;
    QString title;
    QRect damage;
    std::vector<std::function<void()>> events;
    QByteArray replies;
    bool bell = false;
    // While set, libvterm's output is what a key or paste encodes, not a reply.
    QByteArray *capture = nullptr;

    // The stream filter in front of libvterm. libvterm 0.1.4 delivers an OSC that
    // spans two writes as its tail only, caps string sequences at 64 bytes and
    // prints APC/PM/SOS strings as text; so strings are collected here, whole and
    // bounded, and OSC is handled here. CSI sequences are held until complete so
    // that SGR can be adjusted (dim) and ED 3 can clear the scrollback.
    enum class Scan : quint8 {
        Ground, Utf8, Escape, Csi, Osc, OscEscape, Dcs, DcsEscape, Ignored, IgnoredEscape
    };
    Scan scan = Scan::Ground;
    std::string out;     // bytes for libvterm, written at the end of a feed
    std::string seq;     // CSI, OSC payload or DCS being collected
    std::string lastGraphic; // the character just printed, for REP
    bool seqOverflow = false;
    unsigned char utf8[4] = {};
    int utf8Len = 0;
    int utf8Need = 0;

    void filter(const char *p, const char *end);
    void flushToVterm();
    void startString(Scan next);
    void appendBounded(const char *p, qsizetype n, qsizetype cap);
    void finishCsi();
    void keepCursorOnGrid();
    void resetScrollRegion();
    bool rewriteSgr(std::string_view params, std::string &rewritten) const;
    void dispatchOsc();
    void finishBatch();
    QByteArray captureOutput(const std::function<void()> &action);
    VTermColor vtermColor(const TerminalColor &c, bool foreground) const;

    static int onDamage(VTermRect r, void *user);
    static int onMoveCursor(VTermPos pos, VTermPos old, int visible, void *user);
    static int onTermProp(VTermProp prop, VTermValue *val, void *user);
    static int onBell(void *user);
    static int onPushLine(int cols, const VTermScreenCell *cells, void *user);
    static int onPopLine(int cols, VTermScreenCell *cells, void *user);
    static void onOutput(const char *s, size_t len, void *user);
};

TerminalScreen::Private::Private(TerminalScreen *owner, QSize grid)
    : q(owner),
      vt(vterm_new(qBound(kMinRows, grid.height(), kMaxGridSide), qBound(1, grid.width(), kMaxGridSide)), &vterm_free)
{
    vterm_set_utf8(vt.get(), 1);
    screen = vterm_obtain_screen(vt.get());
    state = vterm_obtain_state(vt.get());
    static const VTermScreenCallbacks callbacks = {
        &Private::onDamage, nullptr, &Private::onMoveCursor, &Private::onTermProp,
        &Private::onBell,   nullptr, &Private::onPushLine,   &Private::onPopLine,
    };
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_output_set_callback(vt.get(), &Private::onOutput, this);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_set_damage_merge(screen, VTERM_DAMAGE_SCREEN);
    vterm_screen_reset(screen, 1);
}

int TerminalScreen::Private::onDamage(VTermRect r, void *user)
{
    auto *self = static_cast<Private *>(user);
    self->damage = unite(self->damage, QRect(r.start_col, r.start_row, r.end_col - r.start_col, r.end_row - r.start_row));
    return 1;
}

int TerminalScreen::Private::onMoveCursor(VTermPos pos, VTermPos old, int visible, void *user)
{
    auto *self = static_cast<Private *>(user);
    self->cursorPos = {pos.row, pos.col};
    // The view draws the cursor over the cell, so both rows need a repaint.
    self->damage = unite(self->damage, QRect(old.col, old.row, 1, 1));
    self->damage = unite(self->damage, QRect(pos.col, pos.row, 1, 1));
    Q_UNUSED(visible)
    return 1;
}

int TerminalScreen::Private::onTermProp(VTermProp prop, VTermValue *val, void *user)
{
    auto *self = static_cast<Private *>(user);
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        self->modes.cursorVisible = val->boolean;
        break;
    case VTERM_PROP_CURSORBLINK:
        self->modes.cursorBlink = val->boolean;
        break;
    case VTERM_PROP_CURSORSHAPE:
        self->modes.cursorShape = val->number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? CursorShape::Underline
                                  : val->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorShape::Bar
                                                                                   : CursorShape::Block;
        break;
    case VTERM_PROP_ALTSCREEN:
        self->modes.alternateScreen = val->boolean;
        break;
    case VTERM_PROP_REVERSE:
        self->modes.reverseVideo = val->boolean;
        break;
    case VTERM_PROP_MOUSE:
        self->modes.mouse = val->number == VTERM_PROP_MOUSE_CLICK ? MouseTracking::Click
                            : val->number == VTERM_PROP_MOUSE_DRAG ? MouseTracking::Drag
                            : val->number == VTERM_PROP_MOUSE_MOVE ? MouseTracking::Move
                                                                   : MouseTracking::None;
        break;
    default:
        // Titles never reach libvterm (OSC is handled by the filter).
        break;
    }
    return 1;
}

int TerminalScreen::Private::onBell(void *user)
{
    static_cast<Private *>(user)->bell = true;
    return 1;
}

int TerminalScreen::Private::onPushLine(int cols, const VTermScreenCell *cells, void *user)
{
    auto *self = static_cast<Private *>(user);
    ++self->linesAbove;
    if (self->historyLimit <= 0)
        return 1;
    // Packed straight from libvterm's cells; a full history lends its oldest line's
    // storage to the newest, so steady scrolling allocates nothing.
    HistoryLine line;
    if (int(self->history.size()) >= self->historyLimit) {
        line = std::move(self->history.front());
        self->history.pop_front();
        line.cells.clear();
        line.marks.clear();
    }
    int used = cols;
    while (used > 0) {
        const VTermScreenCell &v = cells[used - 1];
        if (v.chars[0] != 0 || !VTERM_COLOR_IS_DEFAULT_BG(&v.bg) || v.attrs.reverse)
            break;
        --used;
    }
    line.cells.resize(size_t(used));
    for (int i = 0; i < used; ++i) {
        const VTermScreenCell &v = cells[i];
        PackedCell &p = line.cells[size_t(i)];
        p.fg = packColor(colorFromVterm(v.fg, true));
        p.bg = packColor(colorFromVterm(v.bg, false));
        p.attributes = quint16(attributesFromVterm(v.attrs).toInt());
        p.marks = 0;
        if (v.chars[0] == kVtermWideContinuation) {
            p.ch = 0;
            p.width = 0;
            continue;
        }
        p.ch = fromStandIn(v.chars[0]);
        p.width = v.width == 2 ? 2 : 1;
        if (v.chars[0] != 0 && v.chars[1] != 0 && line.marks.size() < 255) {
            std::array<char32_t, TerminalCell::kMaxChars - 1> m{};
            for (int k = 1; k < TerminalCell::kMaxChars && k < VTERM_MAX_CHARS_PER_CELL && v.chars[k] != 0; ++k)
                m[size_t(k - 1)] = v.chars[k];
            line.marks.push_back(m);
            p.marks = quint8(line.marks.size());
        }
    }
    self->history.push_back(std::move(line));
    return 1;
}

VTermColor TerminalScreen::Private::vtermColor(const TerminalColor &c, bool foreground) const
{
    VTermColor v{};
    switch (c.kind) {
    case TerminalColor::Kind::Default: {
        VTermColor fg, bg;
        vterm_state_get_default_colors(state, &fg, &bg);
        return foreground ? fg : bg;
    }
    case TerminalColor::Kind::Palette:
        vterm_color_indexed(&v, c.index);
        return v;
    case TerminalColor::Kind::Rgb:
        vterm_color_rgb(&v, c.red, c.green, c.blue);
        return v;
    }
    return v;
}

int TerminalScreen::Private::onPopLine(int cols, VTermScreenCell *cells, void *user)
{
    auto *self = static_cast<Private *>(user);
    if (self->history.empty())
        return 0;
    const HistoryLine line = std::move(self->history.back());
    self->history.pop_back();
    --self->linesAbove;
    for (int i = 0; i < cols; ++i) {
        VTermScreenCell &v = cells[i];
        v = VTermScreenCell{};
        const TerminalCell c = size_t(i) < line.cells.size() ? unpackCell(line, size_t(i)) : TerminalCell{};
        // libvterm walks a restored line by cell width, so every width must be 1 or 2.
        if (c.isWideContinuation()) {
            v.chars[0] = kVtermWideContinuation;
            v.width = 1;
        } else {
            const bool fits = c.width == 2 && i + 1 < cols;
            for (int k = 0; k < TerminalCell::kMaxChars && k < VTERM_MAX_CHARS_PER_CELL && c.chars[size_t(k)] != 0; ++k)
                v.chars[k] = c.chars[size_t(k)];
            if (c.width == 2 && !fits)
                v.chars[0] = 0; // half a wide character cannot be shown at the new right edge
            v.width = fits ? 2 : 1;
        }
        v.attrs.bold = c.attributes.testFlag(CellAttribute::Bold);
        v.attrs.italic = c.attributes.testFlag(CellAttribute::Italic);
        v.attrs.underline = c.attributes.testFlag(CellAttribute::Underline)         ? VTERM_UNDERLINE_SINGLE
                            : c.attributes.testFlag(CellAttribute::DoubleUnderline) ? VTERM_UNDERLINE_DOUBLE
                            : c.attributes.testFlag(CellAttribute::CurlyUnderline)  ? VTERM_UNDERLINE_CURLY
                                                                                    : VTERM_UNDERLINE_OFF;
        v.attrs.reverse = c.attributes.testFlag(CellAttribute::Inverse);
        v.attrs.strike = c.attributes.testFlag(CellAttribute::Strike);
        v.attrs.blink = c.attributes.testFlag(CellAttribute::Blink);
        v.attrs.font = c.attributes.testFlag(CellAttribute::Dim) ? kDimFont : 0;
        v.fg = self->vtermColor(c.foreground, true);
        v.bg = self->vtermColor(c.background, false);
    }
    return 1;
}

void TerminalScreen::Private::onOutput(const char *s, size_t len, void *user)
{
    auto *self = static_cast<Private *>(user);
    if (self->capture)
        self->capture->append(s, qsizetype(len));
    else
        self->replies.append(s, qsizetype(len));
}

// ---- stream filter -------------------------------------------------------------

void TerminalScreen::Private::flushToVterm()
{
    if (out.empty())
        return;
    vterm_input_write(vt.get(), out.data(), out.size());
    out.clear();
}

void TerminalScreen::Private::startString(Scan next)
{
    // The ESC that opened the string was held back; CAN makes libvterm drop any
    // sequence it was still in, as that ESC would have.
    out += '\x18';
    lastGraphic.clear();
    seq.clear();
    seqOverflow = false;
    scan = next;
}

void TerminalScreen::Private::appendBounded(const char *p, qsizetype n, qsizetype cap)
{
    if (seqOverflow || n == 0)
        return;
    if (qsizetype(seq.size()) + n > cap) {
        // Too long to be anything we act on: keep reading to the terminator so the
        // rest is not drawn as text, but hold none of it.
        seqOverflow = true;
        seq.clear();
        seq.shrink_to_fit();
        return;
    }
    seq.append(p, size_t(n));
}

void TerminalScreen::Private::filter(const char *p, const char *end)
{
    constexpr qsizetype kMaxCsi = 512;
    // DECRQSS and its kind are short; a longer DCS (an image) is not drawn by libvterm.
    constexpr qsizetype kMaxDcs = 4096;

    while (p < end) {
        switch (scan) {
        case Scan::Ground: {
            const char *start = p;
            while (p < end) {
                const auto c = static_cast<unsigned char>(*p);
                if (c == 0x1B || c >= 0x80)
                    break;
                ++p;
            }
            if (p != start) {
                out.append(start, size_t(p - start));
                const auto last = static_cast<unsigned char>(p[-1]);
                if (last >= 0x20 && last < 0x7F)
                    lastGraphic.assign(1, char(last));
                else
                    lastGraphic.clear();
            }
            if (p == end)
                return;
            const auto c = static_cast<unsigned char>(*p++);
            if (c == 0x1B) {
                seq.clear();
                scan = Scan::Escape;
                break;
            }
            utf8Need = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
            if (utf8Need == 0) {
                out += kReplacement; // a stray continuation byte or a byte no UTF-8 starts with
                break;
            }
            utf8[0] = c;
            utf8Len = 1;
            scan = Scan::Utf8;
            break;
        }
        case Scan::Utf8: {
            // libvterm 0.1.4 only ever sees whole, valid UTF-8 from here: it would
            // drop a character whose lead byte ends one write, and reads some broken
            // sequences and the C1 controls (U+0080-U+009F) as a move one column
            // left, off the grid at column 0.
            const auto c = static_cast<unsigned char>(*p);
            const unsigned char lead = utf8[0];
            const bool continuation = (c & 0xC0) == 0x80;
            const bool allowed = continuation
                                 && !(utf8Len == 1
                                      && ((lead == 0xE0 && c < 0xA0) || (lead == 0xED && c > 0x9F)
                                          || (lead == 0xF0 && c < 0x90) || (lead == 0xF4 && c > 0x8F)));
            if (!allowed) {
                out += kReplacement;
                if (continuation)
                    ++p; // an overlong form or a surrogate: its remaining bytes read as strays
                scan = Scan::Ground;
                break;
            }
            utf8[utf8Len++] = c;
            ++p;
            if (utf8Len < utf8Need)
                break;
            scan = Scan::Ground;
            if (utf8Need == 2 && lead == 0xC2 && utf8[1] <= 0x9F) {
                lastGraphic.clear();
                break; // a C1 control
            }
            lastGraphic.assign(reinterpret_cast<const char *>(utf8), size_t(utf8Need));
            if (utf8Need == 4) {
                const char32_t cp = (char32_t(utf8[0] & 0x07) << 18) | (char32_t(utf8[1] & 0x3F) << 12)
                                    | (char32_t(utf8[2] & 0x3F) << 6) | char32_t(utf8[3] & 0x3F);
                if (isWideUnknownToVterm(cp)) {
                    lastGraphic.clear();
                    appendUtf8(lastGraphic, cp + kStandInOffset);
                }
            }
            out += lastGraphic;
            break;
        }
        case Scan::Escape: {
            // seq holds the intermediate bytes (0x20-0x2F) read so far.
            const auto c = static_cast<unsigned char>(*p++);
            if (seq.empty()) {
                switch (c) {
                case ']':
                    startString(Scan::Osc);
                    continue;
                case 'P':
                    startString(Scan::Dcs);
                    continue;
                case '_': // APC
                case '^': // PM
                case 'X': // SOS
                    startString(Scan::Ignored);
                    continue;
                case '[':
                    seq.assign("\x1b[");
                    seqOverflow = false;
                    scan = Scan::Csi;
                    continue;
                default:
                    break;
                }
            }
            if (c == 0x1B) {
                seq.clear(); // ESC ESC: the first one is cancelled by the second
            } else if (c == 0x18 || c == 0x1A) {
                out += char(c); // CAN and SUB cancel the escape
                scan = Scan::Ground;
            } else if (c < 0x20) {
                // A control inside an escape sequence acts at once and the sequence
                // goes on (ESC BS 8 is still DECRC).
                out += char(c);
            } else if (c <= 0x2F) {
                if (seq.size() < 8)
                    seq += char(c);
            } else if (c <= 0x7E) {
                out += '\x1b';
                out += seq;
                out += char(c);
                const bool restore = seq.empty() && c == '8'; // DECRC
                lastGraphic.clear();
                seq.clear();
                scan = Scan::Ground;
                if (restore)
                    keepCursorOnGrid();
            }
            // DEL and bytes above 0x7F are ignored inside an escape, as libvterm does.
            break;
        }
        case Scan::Csi: {
            const auto c = static_cast<unsigned char>(*p);
            if (c == 0x1B) {
                // ESC cancels the unfinished sequence and starts a new one.
                ++p;
                seq.clear();
                scan = Scan::Escape;
                break;
            }
            if (c == 0x18 || c == 0x1A) {
                ++p;
                scan = Scan::Ground;
                break;
            }
            ++p;
            if (c < 0x20) {
                out += char(c); // a control inside the sequence acts at once
                break;
            }
            if (c >= 0x40 && c <= 0x7E) {
                seq += char(c);
                if (!seqOverflow)
                    finishCsi();
                seq.clear();
                scan = Scan::Ground;
                break;
            }
            // Far longer than any real sequence: read to its end and drop it.
            if (qsizetype(seq.size()) < kMaxCsi)
                seq += char(c);
            else
                seqOverflow = true;
            break;
        }
        case Scan::Osc:
        case Scan::Dcs:
        case Scan::Ignored: {
            const char *start = p;
            while (p < end) {
                const auto c = static_cast<unsigned char>(*p);
                if (c == 0x1B || c == 0x18 || c == 0x1A || (c == 0x07 && scan == Scan::Osc))
                    break;
                ++p;
            }
            if (scan == Scan::Osc)
                appendBounded(start, p - start, kMaxStringSequence);
            else if (scan == Scan::Dcs)
                appendBounded(start, p - start, kMaxDcs);
            if (p == end)
                return;
            const auto c = static_cast<unsigned char>(*p++);
            if (c == 0x07) {
                dispatchOsc();
                scan = Scan::Ground;
            } else if (c == 0x1B) {
                scan = scan == Scan::Osc ? Scan::OscEscape : scan == Scan::Dcs ? Scan::DcsEscape : Scan::IgnoredEscape;
            } else {
                // CAN or SUB abandons the string.
                seq.clear();
                scan = Scan::Ground;
            }
            break;
        }
        case Scan::OscEscape:
        case Scan::DcsEscape:
        case Scan::IgnoredEscape: {
            // ST is ESC "\"; an ESC followed by anything else also ends the string,
            // and that ESC then starts the next sequence.
            const bool terminator = *p == '\\';
            if (terminator)
                ++p;
            if (scan == Scan::OscEscape) {
                dispatchOsc();
            } else if (scan == Scan::DcsEscape && !seqOverflow) {
                out += "\x1bP";
                out += seq;
                out += "\x1b\\";
            }
            seq.clear();
            scan = terminator ? Scan::Ground : Scan::Escape;
            break;
        }
        }
    }
}

bool TerminalScreen::Private::rewriteSgr(std::string_view params, std::string &rewritten) const
{
    // Top-level parameters only: the 2 in "38;2;r;g;b" is a colour model. Most SGR
    // sequences need nothing, and are found so without allocating.
    constexpr size_t kMaxParts = 32;
    std::array<std::string_view, kMaxParts> parts;
    size_t count = 0;
    for (size_t from = 0;;) {
        if (count == kMaxParts)
            return false; // far beyond any real sequence: pass it on as it is
        const size_t semi = params.find(';', from);
        parts[count++] = params.substr(from, semi == std::string_view::npos ? std::string_view::npos : semi - from);
        if (semi == std::string_view::npos)
            break;
        from = semi + 1;
    }
    const auto extraAfterColour = [&](size_t i) -> size_t {
        if (i + 1 >= count)
            return 0;
        return parts[i + 1] == "5" ? 2 : parts[i + 1] == "2" ? 4 : 0;
    };
    const auto isColour = [](std::string_view p) { return p == "38" || p == "48" || p == "58"; };
    const auto needsRewrite = [](std::string_view p) {
        return p == "2" || p == "22" || (p.size() == 2 && p[0] == '1') || p.find(':') != std::string_view::npos;
    };
    bool any = false;
    for (size_t i = 0; i < count && !any; ++i) {
        if (isColour(parts[i]))
            i += extraAfterColour(i);
        else
            any = needsRewrite(parts[i]);
    }
    if (!any)
        return false;

    std::string result;
    const auto add = [&result](std::string_view p) {
        if (!result.empty())
            result += ';';
        result += p;
    };
    bool changed = false;
    for (size_t i = 0; i < count; ++i) {
        const std::string_view p = parts[i];
        if (isColour(p)) {
            add(p);
            const size_t extra = extraAfterColour(i);
            for (size_t k = 1; k <= extra && i + 1 < count; ++k)
                add(parts[++i]);
        } else if (p.find(':') != std::string_view::npos) {
            // libvterm 0.1.4 reads "38:2:r:g:b" but not the ITU form "38:2::r:g:b"
            // (with a colour-space field) that most programs send; both become
            // the semicolon form it does read.
            std::array<std::string_view, 8> sub;
            size_t subs = 0;
            for (size_t from = 0; subs < sub.size();) {
                const size_t colon = p.find(':', from);
                sub[subs++] = p.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from);
                if (colon == std::string_view::npos)
                    break;
                from = colon + 1;
            }
            if (isColour(sub[0]) && subs >= 5 && sub[1] == "2") {
                const size_t r = subs >= 6 ? 3 : 2;
                add(std::string(sub[0]) + ";2;" + std::string(sub[r]) + ';' + std::string(sub[r + 1]) + ';'
                    + std::string(sub[r + 2]));
                changed = true;
            } else if (isColour(sub[0]) && subs >= 3 && sub[1] == "5") {
                add(std::string(sub[0]) + ";5;" + std::string(sub[2]));
                changed = true;
            } else {
                add(p);
            }
        } else if (p == "2") {
            add("11"); // faint, carried as font 1
            changed = true;
        } else if (p == "22") {
            add("22;10"); // normal intensity ends faint too
            changed = true;
        } else if (p.size() == 2 && p[0] == '1' && p[1] >= '0' && p[1] <= '9') {
            changed = true; // alternative fonts: not drawn, and font 1 means faint here
        } else {
            add(p);
        }
    }
    if (!changed)
        return false;
    rewritten = result.empty() ? std::string() : "\x1b[" + result + "m";
    return true;
}

void TerminalScreen::Private::finishCsi()
{
    // seq is ESC "[" params [intermediates] final.
    const std::string_view body(seq.data() + 2, seq.size() - 2);
    const char final = body.back();
    const std::string_view params = body.substr(0, body.size() - 1);
    const bool plainParams = std::all_of(params.begin(), params.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == ';' || c == ':';
    });
    if (final == 'b' && plainParams) {
        // REP: libvterm 0.1.4 loops for ever on one that follows no character, so
        // the repetition is written out here, of the character just printed and
        // no more than a screenful of it.
        const std::string_view first = params.substr(0, params.find_first_of(";:"));
        long count = 1;
        if (!first.empty()) {
            count = 0;
            for (const char d : first)
                count = std::min<long>(count * 10 + (d - '0'), 1L << 20);
        }
        const long limit = std::min<long>(long(q->columns()) * q->rows(), 65536);
        count = std::clamp<long>(count, 1, limit);
        if (!lastGraphic.empty()) {
            out.reserve(out.size() + lastGraphic.size() * size_t(count));
            for (long i = 0; i < count; ++i)
                out += lastGraphic;
        }
        return;
    }
    lastGraphic.clear();
    if (final == 'm' && plainParams) {
        std::string rewritten;
        if (rewriteSgr(params, rewritten)) {
            out += rewritten;
            return;
        }
    } else if (final == 'J' && params == "3") {
        // ED 3 (xterm): erase the saved lines, after the lines before it have scrolled.
        flushToVterm();
        if (!history.empty()) {
            history.clear();
            damage = unite(damage, QRect(0, 0, q->columns(), q->rows()));
        }
        return;
    }
    out += seq;
    // SCORC and the private modes that leave the alternate screen restore a saved cursor.
    if ((final == 'u' && params.empty()) || ((final == 'l' || final == 'h') && params.starts_with('?')))
        keepCursorOnGrid();
}

void TerminalScreen::Private::resetScrollRegion()
{
    VTermPos pos;
    vterm_state_get_cursorpos(state, &pos);
    int rows = 0;
    int cols = 0;
    vterm_get_size(vt.get(), &rows, &cols);
    // DECSTBM homes the cursor, so it is moved back to where it was.
    const std::string fix = "\x1b[r" + cursorPositionInside(pos, rows, cols);
    vterm_input_write(vt.get(), fix.data(), fix.size());
}

void TerminalScreen::Private::keepCursorOnGrid()
{
    // libvterm 0.1.4 restores a cursor saved before the screen shrank without
    // bringing it inside the new grid, and would then write glyphs outside its
    // buffer; the restore is handed over at once and the cursor put back inside.
    flushToVterm();
    VTermPos pos;
    vterm_state_get_cursorpos(state, &pos);
    int rows = 0;
    int cols = 0;
    vterm_get_size(vt.get(), &rows, &cols);
    if (pos.row >= 0 && pos.row < rows && pos.col >= 0 && pos.col < cols)
        return;
    const std::string cup = cursorPositionInside(pos, rows, cols);
    vterm_input_write(vt.get(), cup.data(), cup.size());
}

void TerminalScreen::Private::dispatchOsc()
{
    if (seqOverflow) {
        seq.clear();
        return;
    }
    const QByteArray payload = QByteArray::fromStdString(seq);
    seq.clear();
    const qsizetype semi = payload.indexOf(';');
    const QByteArray command = semi < 0 ? payload : payload.left(semi);
    const QByteArray rest = semi < 0 ? QByteArray() : payload.mid(semi + 1);

    if (command == "0" || command == "2") {
        const QString newTitle = withoutControls(QString::fromUtf8(rest));
        if (newTitle != title) {
            title = newTitle;
            events.push_back([this, newTitle] { Q_EMIT q->titleChanged(newTitle); });
        }
    } else if (command == "7") {
        const QUrl url(QString::fromUtf8(rest), QUrl::StrictMode);
        if (url.isValid() && url.scheme() == u"file") {
            const QString path = url.path(QUrl::FullyDecoded);
            const QString host = url.host();
            if (!path.isEmpty())
                events.push_back([this, path, host] { Q_EMIT q->workingDirectoryReported(path, host); });
        }
    } else if (command == "52") {
        const qsizetype sep = rest.indexOf(';');
        if (sep < 0)
            return;
        const QByteArray selection = rest.left(sep);
        const QByteArray data = rest.mid(sep + 1);
        if (data == "?")
            return; // reading the clipboard is never offered to a program
        auto decoded = QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return;
        const ClipboardTarget target = selection.isEmpty() || selection.contains('c') || selection.contains('s')
                                               || !selection.contains('p')
                                           ? ClipboardTarget::Clipboard
                                           : ClipboardTarget::PrimarySelection;
        QByteArray text = std::move(*decoded);
        events.push_back([this, text, target] { Q_EMIT q->clipboardWriteRequested(text, target); });
    }
    // Anything else (OSC 133 marks, hyperlinks, colour queries) is not the screen's business.
}

void TerminalScreen::Private::finishBatch()
{
    vterm_screen_flush_damage(screen);

    QRect changed = damage.intersected(QRect(0, 0, q->columns(), q->rows()));
    damage = QRect();
    auto pendingEvents = std::move(events);
    events.clear();
    QByteArray answer = std::move(replies);
    replies.clear();
    const bool rang = bell;
    bell = false;

    if (!changed.isEmpty())
        Q_EMIT q->damaged(changed);
    for (const auto &event : pendingEvents)
        event();
    if (rang)
        Q_EMIT q->bellRang();
    if (!answer.isEmpty())
        Q_EMIT q->replyReady(answer);
}

QByteArray TerminalScreen::Private::captureOutput(const std::function<void()> &action)
{
    QByteArray bytes;
    QByteArray *previous = capture;
    capture = &bytes;
    action();
    capture = previous;
    return bytes;
}

// ---- TerminalScreen ------------------------------------------------------------

TerminalScreen::TerminalScreen(QSize grid, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(this, grid))
{
}

TerminalScreen::~TerminalScreen() = default;

QSize TerminalScreen::gridSize() const
{
    int rows = 0;
    int cols = 0;
    vterm_get_size(d->vt.get(), &rows, &cols);
    return {cols, rows};
}

void TerminalScreen::feed(QByteArrayView bytes)
{
    const Modes before = d->modes;
    d->filter(bytes.data(), bytes.data() + bytes.size());
    d->flushToVterm();
    const bool modesChangedNow = !(before == d->modes);
    d->finishBatch();
    if (modesChangedNow)
        Q_EMIT modesChanged();
}

void TerminalScreen::resize(int columns, int rows)
{
    columns = qBound(1, columns, kMaxGridSide);
    rows = qBound(kMinRows, rows, kMaxGridSide);
    if (QSize(columns, rows) == gridSize())
        return;
    const Modes before = d->modes;
    vterm_set_size(d->vt.get(), rows, columns);
    // libvterm 0.1.4 keeps a scroll region set for the old size (a line feed then
    // walks the cursor off the grid and glyphs land outside its buffer) and can
    // leave the cursor above the grid when rows with text below it go. As xterm
    // does, the resize resets the region; the cursor is put back inside. Programs
    // that use regions set them again when they redraw for the new size.
    d->resetScrollRegion();
    VTermPos pos;
    vterm_state_get_cursorpos(d->state, &pos);
    d->cursorPos = {pos.row, pos.col};
    d->damage = QRect(0, 0, columns, rows);
    const bool modesChangedNow = !(before == d->modes);
    d->finishBatch();
    if (modesChangedNow)
        Q_EMIT modesChanged();
}

TerminalCell TerminalScreen::cell(int row, int column) const
{
    if (row >= 0) {
        if (row >= rows() || column < 0 || column >= columns())
            return {};
        VTermScreenCell v;
        vterm_screen_get_cell(d->screen, VTermPos{row, column}, &v);
        return cellFromVterm(v);
    }
    const qsizetype index = qsizetype(d->history.size()) + row;
    if (index < 0 || column < 0)
        return {};
    const HistoryLine &line = d->history[size_t(index)];
    if (size_t(column) >= line.cells.size())
        return {};
    return unpackCell(line, size_t(column));
}

std::vector<TerminalCell> TerminalScreen::lineCells(int row) const
{
    const int cols = columns();
    std::vector<TerminalCell> cells;
    if (row >= 0) {
        cells.resize(size_t(cols));
        if (row >= rows())
            return cells;
        VTermScreenCell v;
        for (int c = 0; c < cols; ++c) {
            vterm_screen_get_cell(d->screen, VTermPos{row, c}, &v);
            cells[size_t(c)] = cellFromVterm(v);
        }
        return cells;
    }
    const qsizetype index = qsizetype(d->history.size()) + row;
    if (index < 0) {
        cells.resize(size_t(cols));
        return cells;
    }
    const HistoryLine &line = d->history[size_t(index)];
    cells.resize(std::max(size_t(cols), line.cells.size()));
    for (size_t i = 0; i < line.cells.size(); ++i)
        cells[i] = unpackCell(line, i);
    return cells;
}

QString TerminalScreen::lineText(int row) const
{
    QString text;
    for (const TerminalCell &c : lineCells(row)) {
        if (!c.isWideContinuation())
            text += c.text();
    }
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u' ')
        --end;
    text.truncate(end);
    return text;
}

QStringList TerminalScreen::visibleLines() const
{
    QStringList lines;
    for (int r = 0; r < rows(); ++r)
        lines << lineText(r);
    return lines;
}

QString TerminalScreen::terminalText(int maxLines) const
{
    if (rows() < 1 || maxLines <= 0)
        return {};
    QStringList lines = visibleLines();
    const auto isBlank = [](const QString &s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
    };
    while (!lines.isEmpty() && isBlank(lines.constLast()))
        lines.removeLast();
    if (lines.size() > maxLines)
        lines = lines.mid(lines.size() - maxLines);
    return lines.join(u'\n');
}

int TerminalScreen::scrollbackLineCount() const
{
    return int(d->history.size());
}

int TerminalScreen::scrollbackLimit() const
{
    return d->historyLimit;
}

void TerminalScreen::setScrollbackLimit(int lines)
{
    d->historyLimit = qMax(0, lines);
    while (int(d->history.size()) > d->historyLimit)
        d->history.pop_front();
}

void TerminalScreen::clearScrollback()
{
    d->history.clear();
}

qint64 TerminalScreen::firstVisibleLineNumber() const
{
    return d->linesAbove;
}

CellPosition TerminalScreen::cursor() const
{
    return d->cursorPos;
}

bool TerminalScreen::isCursorVisible() const
{
    return d->modes.cursorVisible;
}

bool TerminalScreen::isCursorBlinking() const
{
    return d->modes.cursorBlink;
}

CursorShape TerminalScreen::cursorShape() const
{
    return d->modes.cursorShape;
}

bool TerminalScreen::isAlternateScreen() const
{
    return d->modes.alternateScreen;
}

bool TerminalScreen::isReverseVideo() const
{
    return d->modes.reverseVideo;
}

MouseTracking TerminalScreen::mouseTracking() const
{
    return d->modes.mouse;
}

bool TerminalScreen::isBracketedPasteEnabled() const
{
    // libvterm keeps the mode to itself; the paste opener it writes tells it.
    return !d->captureOutput([this] { vterm_keyboard_start_paste(d->vt.get()); }).isEmpty();
}

QString TerminalScreen::title() const
{
    return d->title;
}

namespace {

VTermModifier vtermModifiers(KeyModifiers m)
{
    int v = VTERM_MOD_NONE;
    if (m.testFlag(KeyModifier::Shift))
        v |= VTERM_MOD_SHIFT;
    if (m.testFlag(KeyModifier::Alt))
        v |= VTERM_MOD_ALT;
    if (m.testFlag(KeyModifier::Control))
        v |= VTERM_MOD_CTRL;
    return VTermModifier(v);
}

VTermKey vtermKey(TerminalKey key)
{
    switch (key) {
    case TerminalKey::Enter: return VTERM_KEY_ENTER;
    case TerminalKey::Tab: return VTERM_KEY_TAB;
    case TerminalKey::Backspace: return VTERM_KEY_BACKSPACE;
    case TerminalKey::Escape: return VTERM_KEY_ESCAPE;
    case TerminalKey::Up: return VTERM_KEY_UP;
    case TerminalKey::Down: return VTERM_KEY_DOWN;
    case TerminalKey::Left: return VTERM_KEY_LEFT;
    case TerminalKey::Right: return VTERM_KEY_RIGHT;
    case TerminalKey::Insert: return VTERM_KEY_INS;
    case TerminalKey::Delete: return VTERM_KEY_DEL;
    case TerminalKey::Home: return VTERM_KEY_HOME;
    case TerminalKey::End: return VTERM_KEY_END;
    case TerminalKey::PageUp: return VTERM_KEY_PAGEUP;
    case TerminalKey::PageDown: return VTERM_KEY_PAGEDOWN;
    case TerminalKey::KeypadMultiply: return VTERM_KEY_KP_MULT;
    case TerminalKey::KeypadPlus: return VTERM_KEY_KP_PLUS;
    case TerminalKey::KeypadComma: return VTERM_KEY_KP_COMMA;
    case TerminalKey::KeypadMinus: return VTERM_KEY_KP_MINUS;
    case TerminalKey::KeypadPeriod: return VTERM_KEY_KP_PERIOD;
    case TerminalKey::KeypadDivide: return VTERM_KEY_KP_DIVIDE;
    case TerminalKey::KeypadEnter: return VTERM_KEY_KP_ENTER;
    case TerminalKey::KeypadEqual: return VTERM_KEY_KP_EQUAL;
    default:
        break;
    }
    if (key >= TerminalKey::F1 && key <= TerminalKey::F12)
        return VTermKey(VTERM_KEY_FUNCTION(1 + int(key) - int(TerminalKey::F1)));
    if (key >= TerminalKey::Keypad0 && key <= TerminalKey::Keypad9)
        return VTermKey(VTERM_KEY_KP_0 + (int(key) - int(TerminalKey::Keypad0)));
    return VTERM_KEY_NONE;
}

// What xterm sends for Ctrl with a symbol or digit; libvterm would send a CSI u
// sequence that shells do not read.
std::optional<char> legacyControl(char32_t c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return char(c & 0x1F);
    switch (c) {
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

} // namespace

QByteArray TerminalScreen::encodeKey(TerminalKey key, KeyModifiers modifiers)
{
    const bool alt = modifiers.testFlag(KeyModifier::Alt);
    const QByteArray esc = alt ? QByteArray("\x1b") : QByteArray();
    // Modified Backspace, Enter, Escape and Tab as xterm sends them by default:
    // libvterm's CSI u forms turn an accidental Shift+Backspace into garbage.
    switch (key) {
    case TerminalKey::Backspace:
        return esc + (modifiers.testFlag(KeyModifier::Control) ? QByteArray("\x08") : QByteArray("\x7f"));
    case TerminalKey::Enter:
        if (modifiers != KeyModifiers())
            return esc + QByteArray("\r");
        break;
    case TerminalKey::Escape:
        return esc + QByteArray("\x1b");
    case TerminalKey::Tab:
        if (modifiers.testFlag(KeyModifier::Control) || alt)
            return esc + QByteArray("\t");
        break;
    default:
        break;
    }
    const VTermKey vk = vtermKey(key);
    ORV_CHECK(vk != VTERM_KEY_NONE, return {});
    return d->captureOutput([&] { vterm_keyboard_key(d->vt.get(), vk, vtermModifiers(modifiers)); });
}

QByteArray TerminalScreen::encodeText(QStringView text, KeyModifiers modifiers)
{
    QByteArray bytes;
    const bool control = modifiers.testFlag(KeyModifier::Control);
    const bool alt = modifiers.testFlag(KeyModifier::Alt);
    for (const char32_t c : text.toUcs4()) {
        if (control) {
            if (const auto legacy = legacyControl(c)) {
                if (alt)
                    bytes += '\x1b';
                bytes += *legacy;
                continue;
            }
        }
        // Shift only matters to libvterm for Space, where it would pick CSI u.
        KeyModifiers mods = modifiers;
        mods.setFlag(KeyModifier::Shift, false);
        bytes += d->captureOutput([&] { vterm_keyboard_unichar(d->vt.get(), uint32_t(c), vtermModifiers(mods)); });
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
        const char16_t u = text[i].unicode();
        if (u == u'\r') {
            cleaned += u'\r';
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (u == u'\n') {
            cleaned += u'\r';
        } else if (u == u'\t' || (u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0))) {
            cleaned += QChar(u);
        }
    }
    QByteArray bytes = d->captureOutput([this] { vterm_keyboard_start_paste(d->vt.get()); });
    bytes += cleaned.toUtf8();
    bytes += d->captureOutput([this] { vterm_keyboard_end_paste(d->vt.get()); });
    return bytes;
}

QByteArray TerminalScreen::encodeMouseMove(CellPosition position, KeyModifiers modifiers)
{
    // libvterm 0.1.4 reports the mouse whether or not the program asked.
    if (d->modes.mouse == MouseTracking::None)
        return {};
    return d->captureOutput(
        [&] { vterm_mouse_move(d->vt.get(), position.row, position.column, vtermModifiers(modifiers)); });
}

QByteArray TerminalScreen::encodeMouseButton(CellPosition position, MouseButton button, bool pressed,
                                             KeyModifiers modifiers)
{
    if (d->modes.mouse == MouseTracking::None)
        return {};
    return d->captureOutput([&] {
        vterm_mouse_move(d->vt.get(), position.row, position.column, vtermModifiers(modifiers));
        vterm_mouse_button(d->vt.get(), int(button), pressed, vtermModifiers(modifiers));
    });
}

QByteArray TerminalScreen::encodeFocus(bool focused)
{
    return d->captureOutput([this, focused] {
        if (focused)
            vterm_state_focus_in(d->state);
        else
            vterm_state_focus_out(d->state);
    });
}

} // namespace orv
