#include "terminal/VtParser.h"

#include <QtEndian>

#include <array>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orv {

namespace {

using State = VtParser::State;

enum class Action : quint8 {
    Ignore,
    Execute,
    Collect,   // an intermediate, or the private marker of a CSI/DCS
    Param,
    EscDispatch,
    CsiDispatch,
    Hook,      // the final byte of a DCS: its text follows
    Put,       // a byte of an OSC or DCS string
    OscEnd,    // BEL ends an OSC
    Transition,
};

struct Transition {
    Action action = Action::Ignore;
    State next = State::Count; // Count: stay
};

using Row = std::array<Transition, 128>;
using Table = std::array<Row, size_t(State::Count)>;

constexpr void set(Row &row, int from, int to, Action action, State next = State::Count)
{
    for (int c = from; c <= to; ++c)
        row[size_t(c)] = {action, next};
}

// C0 controls other than ESC, CAN and SUB (those three act the same everywhere
// and are handled before the table).
constexpr void controls(Row &row, Action action)
{
    set(row, 0x00, 0x17, action);
    set(row, 0x19, 0x19, action);
    set(row, 0x1C, 0x1F, action);
}

constexpr Table buildTable()
{
    Table t{};
    // Every entry set by hand: g++ 12 value-initialises a constexpr array this
    // size without the members' default initialisers.
    for (Row &row : t)
        set(row, 0x00, 0x7F, Action::Ignore, State::Count);
    {
        Row &r = t[size_t(State::Ground)];
        controls(r, Action::Execute);
        // Printable bytes never reach the table: the ground fast path takes them.
    }
    {
        Row &r = t[size_t(State::Escape)];
        controls(r, Action::Execute);
        set(r, 0x20, 0x2F, Action::Collect, State::EscapeIntermediate);
        set(r, 0x30, 0x7E, Action::EscDispatch, State::Ground);
        set(r, 'P', 'P', Action::Transition, State::DcsEntry);
        set(r, 'X', 'X', Action::Transition, State::IgnoredString);
        set(r, '^', '_', Action::Transition, State::IgnoredString);
        set(r, '[', '[', Action::Transition, State::CsiEntry);
        set(r, ']', ']', Action::Transition, State::OscString);
    }
    {
        Row &r = t[size_t(State::EscapeIntermediate)];
        controls(r, Action::Execute);
        set(r, 0x20, 0x2F, Action::Collect);
        set(r, 0x30, 0x7E, Action::EscDispatch, State::Ground);
    }
    {
        Row &r = t[size_t(State::CsiEntry)];
        controls(r, Action::Execute);
        set(r, 0x20, 0x2F, Action::Collect, State::CsiIntermediate);
        set(r, 0x30, 0x3B, Action::Param, State::CsiParam);
        set(r, 0x3C, 0x3F, Action::Collect, State::CsiParam);
        set(r, 0x40, 0x7E, Action::CsiDispatch, State::Ground);
    }
    {
        Row &r = t[size_t(State::CsiParam)];
        controls(r, Action::Execute);
        set(r, 0x20, 0x2F, Action::Collect, State::CsiIntermediate);
        set(r, 0x30, 0x3B, Action::Param);
        set(r, 0x3C, 0x3F, Action::Transition, State::CsiIgnore);
        set(r, 0x40, 0x7E, Action::CsiDispatch, State::Ground);
    }
    {
        Row &r = t[size_t(State::CsiIntermediate)];
        controls(r, Action::Execute);
        set(r, 0x20, 0x2F, Action::Collect);
        set(r, 0x30, 0x3F, Action::Transition, State::CsiIgnore);
        set(r, 0x40, 0x7E, Action::CsiDispatch, State::Ground);
    }
    {
        Row &r = t[size_t(State::CsiIgnore)];
        controls(r, Action::Execute);
        set(r, 0x40, 0x7E, Action::Transition, State::Ground);
    }
    {
        Row &r = t[size_t(State::DcsEntry)];
        set(r, 0x20, 0x2F, Action::Collect, State::DcsIntermediate);
        set(r, 0x30, 0x3B, Action::Param, State::DcsParam);
        set(r, 0x3C, 0x3F, Action::Collect, State::DcsParam);
        set(r, 0x40, 0x7E, Action::Hook, State::DcsPassthrough);
    }
    {
        Row &r = t[size_t(State::DcsParam)];
        set(r, 0x20, 0x2F, Action::Collect, State::DcsIntermediate);
        set(r, 0x30, 0x3B, Action::Param);
        set(r, 0x3C, 0x3F, Action::Transition, State::DcsIgnore);
        set(r, 0x40, 0x7E, Action::Hook, State::DcsPassthrough);
    }
    {
        Row &r = t[size_t(State::DcsIntermediate)];
        set(r, 0x20, 0x2F, Action::Collect);
        set(r, 0x30, 0x3F, Action::Transition, State::DcsIgnore);
        set(r, 0x40, 0x7E, Action::Hook, State::DcsPassthrough);
    }
    {
        Row &r = t[size_t(State::DcsPassthrough)];
        controls(r, Action::Put);
        set(r, 0x20, 0x7E, Action::Put);
    }
    {
        Row &r = t[size_t(State::OscString)];
        set(r, 0x07, 0x07, Action::OscEnd, State::Ground);
        set(r, 0x20, 0x7F, Action::Put);
    }
    // DcsIgnore and IgnoredString ignore everything until ESC, CAN or SUB.
    return t;
}

constexpr Table kTable = buildTable();

constexpr char32_t kReplacement = 0xFFFD;
constexpr int kMaxParamValue = 1 << 24;

bool isPrintableAscii(quint8 c)
{
    return c >= 0x20 && c < 0x7F;
}

// The end of a run of printable ASCII: the first control, DEL or byte >= 0x80.
const char *asciiRunEnd(const char *p, const char *end)
{
#if defined(__SSE2__)
    // Sixteen bytes at a time; signed, every byte >= 0x80 is below 0x20 too.
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i del = _mm_set1_epi8(0x7F);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int stop = _mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del)));
        if (stop != 0)
            return p + __builtin_ctz(unsigned(stop));
        p += 16;
    }
#endif
    while (p < end && isPrintableAscii(quint8(*p)))
        ++p;
    return p;
}

// A number of one to three digits at p (which may read three bytes past it),
// p moved past it; -1 and p left alone for anything else.
[[gnu::always_inline]] inline int shortNumber(const char *&p)
{
    const unsigned d0 = unsigned(quint8(p[0])) - '0';
    if (d0 > 9)
        return -1;
    const unsigned d1 = unsigned(quint8(p[1])) - '0';
    if (d1 > 9) {
        p += 1;
        return int(d0);
    }
    const unsigned d2 = unsigned(quint8(p[2])) - '0';
    if (d2 > 9) {
        p += 2;
        return int(d0 * 10 + d1);
    }
    if (unsigned(quint8(p[3])) - '0' <= 9)
        return -1;
    p += 3;
    return int(d0 * 100 + d1 * 10 + d2);
}

// The printable character at p, of at most `available` bytes: its size, and its code
// point in `cp`; 0 for anything else (a control, DEL, a C1 control written as UTF-8,
// a sequence that is cut short, overlong, a surrogate or past U+10FFFF).
[[gnu::always_inline]] inline int wholeCharacter(const char *p, qsizetype available, char32_t &cp)
{
    const auto c = quint8(p[0]);
    if (c < 0x80) {
        cp = c;
        return c >= 0x20 && c != 0x7F ? 1 : 0;
    }
    if (c < 0xE0) {
        if (c < 0xC2 || available < 2)
            return 0;
        const auto b1 = quint8(p[1]);
        cp = (char32_t(c & 0x1F) << 6) | (b1 & 0x3F);
        return (b1 & 0xC0) == 0x80 && cp >= 0xA0 ? 2 : 0;
    }
    if (c < 0xF0) {
        if (available < 3)
            return 0;
        const auto b1 = quint8(p[1]);
        const auto b2 = quint8(p[2]);
        cp = (char32_t(c & 0x0F) << 12) | (char32_t(b1 & 0x3F) << 6) | (b2 & 0x3F);
        const bool continued = ((b1 & 0xC0) | ((b2 & 0xC0) >> 2)) == 0xA0;
        return continued && cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF) ? 3 : 0;
    }
    if (c > 0xF4 || available < 4)
        return 0;
    const auto b1 = quint8(p[1]);
    const auto b2 = quint8(p[2]);
    const auto b3 = quint8(p[3]);
    cp = (char32_t(c & 0x07) << 18) | (char32_t(b1 & 0x3F) << 12) | (char32_t(b2 & 0x3F) << 6) | (b3 & 0x3F);
    const bool continued = ((b1 & 0xC0) | ((b2 & 0xC0) >> 2) | ((b3 & 0xC0) >> 4)) == 0xA8;
    return continued && cp >= 0x10000 && cp <= 0x10FFFF ? 4 : 0;
}

// The same for a character with at least four bytes readable at p, without a branch
// on its length: the lead byte gives the length, the length its masks and bounds.
struct Utf8Form {
    quint32 continuationMask; // the top two bits of each byte after the lead ...
    quint32 continuationWant; // ... must be 10
    char32_t least;           // smaller is overlong (or, for one byte, a control)
    quint32 leadMask;
    int shift;                // the code point read as if four bytes long, shifted down
};
constexpr Utf8Form kUtf8Forms[5] = {
    {0, 1, 0, 0, 0}, // not the start of a printable character: never matches
    {0, 0, 0x20, 0x7F, 18},
    {0xC000, 0x8000, 0xA0, 0x1F, 12}, // 0x80-0x9F: C1 controls, the long way drops them
    {0xC0C000, 0x808000, 0x800, 0x0F, 6},
    {0xC0C0C000, 0x80808000, 0x10000, 0x07, 0},
};
constexpr std::array<quint8, 256> kUtf8Length = [] {
    std::array<quint8, 256> t{};
    for (int c = 0x20; c < 0x7F; ++c)
        t[size_t(c)] = 1;
    for (int c = 0xC2; c <= 0xDF; ++c)
        t[size_t(c)] = 2;
    for (int c = 0xE0; c <= 0xEF; ++c)
        t[size_t(c)] = 3;
    for (int c = 0xF0; c <= 0xF4; ++c)
        t[size_t(c)] = 4;
    return t;
}();

[[gnu::always_inline]] inline int wholeCharacterOf4(const char *p, char32_t &cp)
{
    const quint32 w = qFromLittleEndian<quint32>(p);
    const int length = kUtf8Length[w & 0xFF];
    const Utf8Form &f = kUtf8Forms[length];
    const quint32 full = ((w & f.leadMask) << 18) | (((w >> 8) & 0x3F) << 12) | (((w >> 16) & 0x3F) << 6) | ((w >> 24) & 0x3F);
    cp = full >> f.shift;
    const bool valid = (w & f.continuationMask) == f.continuationWant && cp >= f.least && cp <= 0x10FFFF
                       && cp - 0xD800 >= 0x800;
    return valid ? length : 0;
}

bool isString(State s)
{
    return s == State::OscString || s == State::DcsPassthrough || s == State::DcsIgnore || s == State::IgnoredString;
}

} // namespace

VtParser::VtParser(VtHandler &handler) : m_handler(handler) {}

void VtParser::reset()
{
    m_state = State::Ground;
    m_utf8Need = 0;
    m_textLength = 0;
    m_string.clear();
    m_stringOverflow = false;
    clearSequence();
}

void VtParser::feed(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    while (p < end) {
        if (m_state == State::Ground) {
            // Between the escapes of a full-screen update: a short run of ASCII
            // text, or none (a cursor move before a colour). Both are taken here.
            if (m_utf8Need == 0 && m_textLength == 0 && isPrintableAscii(quint8(*p))) {
                p = printAsciiRun(p, end);
                if (p == end)
                    break;
            }
            if (*p != 0x1B || m_utf8Need != 0) {
                p = ground(p, end);
                if (p == end)
                    break;
            }
            if (m_textLength != 0)
                flushText();
            // VT52 has no CSI: there ESC [ is read one byte at a time.
            if (*p == 0x1B && end - p > 2 && p[1] == '[' && !m_handler.isVt52()) {
                if (const char *next = csiWhole(p + 2, end)) {
                    p = next;
                    continue;
                }
            }
            byte(quint8(*p++));
            continue;
        }
        if (m_state == State::CsiEntry || m_state == State::CsiParam) {
            // Parameters without a trip through the table for each digit.
            while (p < end && quint8(*p) >= 0x30 && quint8(*p) <= 0x3B) {
                param(quint8(*p++));
                m_state = State::CsiParam;
            }
            if (p == end)
                break;
        }
        if (m_state == State::OscString || m_state == State::DcsPassthrough) {
            // The body of a string, up to whatever may end it, in one piece.
            const char *start = p;
            while (p < end) {
                const auto c = quint8(*p);
                if (c == 0x1B || c == 0x18 || c == 0x1A || (c == 0x07 && m_state == State::OscString))
                    break;
                if (c < 0x20 && m_state == State::OscString)
                    break; // ignored, taken by the table below
                ++p;
            }
            if (p != start) {
                const qsizetype cap = m_state == State::OscString ? kMaxOscLength : kMaxDcsLength;
                const qsizetype n = p - start;
                if (!m_stringOverflow && qsizetype(m_string.size()) + n <= cap) {
                    m_string.append(start, size_t(n));
                } else if (!m_stringOverflow) {
                    m_stringOverflow = true;
                    m_string.clear();
                }
                continue;
            }
        }
        byte(quint8(*p++));
    }
    flushText();
}

const char *VtParser::printAsciiRun(const char *p, const char *end)
{
    const char *start = p;
    p = asciiRunEnd(p + 1, end);
    m_handler.printAscii(start, p - start);
    if (m_transcript)
        m_transcript->text.append(start, p - start);
    return p;
}

const char *VtParser::ground(const char *p, const char *end)
{
    while (p < end) {
        if (m_utf8Need != 0) {
            p = decodeUtf8(p, end);
            continue;
        }
        const auto c = quint8(*p);
        if (c < 0x20 || c == 0x7F)
            return p; // a control, ESC or DEL
        if (c < 0x7F && m_textLength == 0) {
            p = printAsciiRun(p, end);
            continue;
        }
        const char *next = textRun(p, end);
        // Nothing taken: a sequence cut by the chunk's end or broken, read byte by byte.
        p = next != p ? next : decodeUtf8(p, end);
    }
    return p;
}

const char *VtParser::textRun(const char *p, const char *end)
{
    // Whole, valid sequences (and the ASCII between them) go into the text buffer
    // with nothing but locals touched per character. What they decode to is what
    // the bytes say, so the transcript takes the bytes as they came.
    char32_t *const text = m_text.data();
    constexpr int kCapacity = int(std::tuple_size_v<decltype(m_text)>);
    int length = m_textLength;
    const char *const from = p;
    const auto take = [&](int size, char32_t cp) {
        if (length == kCapacity) {
            m_textLength = length;
            flushText();
            length = 0;
        }
        text[length++] = cp;
        p += size;
    };
    char32_t cp = 0;
    int size = 0;
    // Four bytes left at least: no sequence can be cut, so no check for it.
    while (end - p >= 4 && (size = wholeCharacterOf4(p, cp)) != 0)
        take(size, cp);
    if (end - p < 4) {
        while (p < end && (size = wholeCharacter(p, end - p, cp)) != 0)
            take(size, cp);
    }
    m_textLength = length;
    if (m_transcript && p != from)
        m_transcript->text.append(from, p - from);
    return p;
}

const char *VtParser::csiWhole(const char *p, const char *end)
{
    // The common CSI (a private marker, numbers, a final byte) read straight from
    // the chunk: no state changes, no table, no call per digit. Anything else
    // (an intermediate, a control, a long or cut sequence) returns nullptr and the
    // state machine reads it from its ESC, so the result is the same either way.
    constexpr qsizetype kLongest = 64;
    VtSequence &s = m_seq;
    s.subParams = 0;
    s.intermediateCount = 0;
    s.leader = 0;
    // What programs send all the time, one number and a final ("31m", "2J"), a
    // cursor move "row;col H" and a colour of the 256 "38;5;n m" / "48;5;n m", is
    // matched whole (numbers of up to three digits, so nothing to clamp) when the
    // chunk holds enough bytes that no read can pass its end.
    if (end - p >= 16) {
        const char *q = p;
        const int first = shortNumber(q);
        if (first >= 0 && quint8(*q) >= 0x40 && quint8(*q) <= 0x7E) {
            s.params[0] = first;
            s.paramCount = 1;
            s.final = *q;
            m_handler.csiDispatch(s);
            return q + 1;
        }
        if (first >= 0 && *q == ';') {
            ++q;
            const int second = shortNumber(q);
            if (second >= 0 && *q == 'H') {
                s.params[0] = first;
                s.params[1] = second;
                s.paramCount = 2;
                s.final = 'H';
                m_handler.csiDispatch(s);
                return q + 1;
            }
            if (second == 5 && (first == 38 || first == 48) && *q == ';') {
                ++q;
                const int index = shortNumber(q);
                if (index >= 0 && *q == 'm') {
                    s.params[0] = first;
                    s.params[1] = 5;
                    s.params[2] = index;
                    s.paramCount = 3;
                    s.final = 'm';
                    m_handler.csiDispatch(s);
                    return q + 1;
                }
                // Both colours in one: "38;5;f;48;5;b m" (at most 19 bytes from p).
                if (first == 38 && index >= 0 && end - p >= 24 && q[0] == ';' && q[1] == '4' && q[2] == '8' && q[3] == ';'
                    && q[4] == '5' && q[5] == ';') {
                    q += 6;
                    const int background = shortNumber(q);
                    if (background >= 0 && *q == 'm') {
                        s.params[0] = 38;
                        s.params[1] = 5;
                        s.params[2] = index;
                        s.params[3] = 48;
                        s.params[4] = 5;
                        s.params[5] = background;
                        s.paramCount = 6;
                        s.final = 'm';
                        m_handler.csiDispatch(s);
                        return q + 1;
                    }
                }
            }
        }
    }
    const char *const limit = end - p > kLongest ? p + kLongest : end;
    int count = 0;
    if (p < limit && quint8(*p) >= 0x3C && quint8(*p) <= 0x3F)
        s.leader = *p++;
    int value = -1;
    bool any = false;
    while (p < limit) {
        auto digit = unsigned(quint8(*p)) - '0';
        if (digit <= 9) {
            // A number starts after the marker or a separator, so from nothing.
            int v = int(digit);
            while (++p < limit && (digit = unsigned(quint8(*p)) - '0') <= 9)
                v = std::min(v * 10 + int(digit), kMaxParamValue);
            value = v;
            any = true;
            if (p == limit)
                return nullptr;
        }
        const auto c = quint8(*p);
        if (c == ';' || c == ':') {
            if (count >= VtSequence::kMaxParams - 1)
                return nullptr;
            s.params[size_t(count++)] = value;
            if (c == ':')
                s.subParams |= 1u << count;
            value = -1;
            any = true;
            ++p;
            continue;
        }
        if (c >= 0x40 && c <= 0x7E) {
            if (any)
                s.params[size_t(count++)] = value;
            s.paramCount = count;
            s.final = char(c);
            m_handler.csiDispatch(s);
            return p + 1;
        }
        return nullptr;
    }
    return nullptr;
}

const char *VtParser::decodeUtf8(const char *p, const char *end)
{
    const auto pushText = [this](char32_t c) {
        if (m_textLength == int(m_text.size()))
            flushText();
        m_text[size_t(m_textLength++)] = c;
        if (m_transcript)
            transcribeChar(c);
    };
    if (m_utf8Need == 0) {
        const auto c = quint8(*p++);
        if (c < 0xC2 || c > 0xF4) {
            pushText(kReplacement); // a stray continuation byte, or a lead no valid UTF-8 has
            return p;
        }
        m_nextLow = 0x80;
        m_nextHigh = 0xBF;
        if (c < 0xE0) {
            m_codepoint = c & 0x1F;
            m_utf8Need = 1;
        } else if (c < 0xF0) {
            m_codepoint = c & 0x0F;
            m_utf8Need = 2;
            if (c == 0xE0)
                m_nextLow = 0xA0; // overlong
            else if (c == 0xED)
                m_nextHigh = 0x9F; // surrogates
        } else {
            m_codepoint = c & 0x07;
            m_utf8Need = 3;
            if (c == 0xF0)
                m_nextLow = 0x90; // overlong
            else if (c == 0xF4)
                m_nextHigh = 0x8F; // beyond U+10FFFF
        }
    }
    while (m_utf8Need != 0 && p < end) {
        const auto c = quint8(*p);
        if (c < m_nextLow || c > m_nextHigh) {
            // The sequence is cut short: one replacement for it, and this byte
            // is read afresh (it may be a control or the start of the next).
            m_utf8Need = 0;
            pushText(kReplacement);
            return p;
        }
        ++p;
        m_codepoint = (m_codepoint << 6) | (c & 0x3F);
        m_nextLow = 0x80;
        m_nextHigh = 0xBF;
        if (--m_utf8Need == 0 && !(m_codepoint >= 0x80 && m_codepoint < 0xA0))
            pushText(m_codepoint); // C1 controls sent as UTF-8 are dropped
    }
    return p;
}

void VtParser::flushText()
{
    if (m_textLength == 0)
        return;
    const int n = m_textLength;
    m_textLength = 0;
    m_handler.print(m_text.data(), n);
}

void VtParser::transcribeChar(char32_t c)
{
    // A character decoded the long way (one cut across chunks, or a replacement).
    char utf8[4];
    int n = 0;
    if (c < 0x80) {
        utf8[n++] = char(c);
    } else if (c < 0x800) {
        utf8[n++] = char(0xC0 | (c >> 6));
        utf8[n++] = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        utf8[n++] = char(0xE0 | (c >> 12));
        utf8[n++] = char(0x80 | ((c >> 6) & 0x3F));
        utf8[n++] = char(0x80 | (c & 0x3F));
    } else {
        utf8[n++] = char(0xF0 | (c >> 18));
        utf8[n++] = char(0x80 | ((c >> 12) & 0x3F));
        utf8[n++] = char(0x80 | ((c >> 6) & 0x3F));
        utf8[n++] = char(0x80 | (c & 0x3F));
    }
    m_transcript->text.append(utf8, n);
}

void VtParser::execute(quint8 control)
{
    m_handler.execute(control);
    // The controls that shape printed text: BEL, BS, HT, LF, VT, FF, CR.
    if (m_transcript && control >= 0x07 && control <= 0x0D)
        m_transcript->text += char(control);
}

void VtParser::transcribeMark(QByteArrayView payload)
{
    // "133;" and a kind letter, then the fields (FinalTerm's shell-integration marks).
    if (!payload.startsWith("133;"))
        return;
    ShellMark mark;
    if (payload.size() > 4) {
        switch (payload[4]) {
        case 'A': mark.kind = ShellMarkKind::PromptStart; break;
        case 'B': mark.kind = ShellMarkKind::CommandStart; break;
        case 'C': mark.kind = ShellMarkKind::OutputStart; break;
        case 'D': mark.kind = ShellMarkKind::CommandFinished; break;
        default: break;
        }
        mark.fields = payload.sliced(5).toByteArray();
    }
    mark.at = m_transcript->text.size();
    m_transcript->marks.push_back(std::move(mark));
}

void VtParser::clearSequence()
{
    m_seq.paramCount = 0;
    m_seq.subParams = 0;
    m_seq.leader = 0;
    m_seq.intermediateCount = 0;
    m_seq.final = 0;
    m_paramsFull = false;
    m_seqBroken = false;
    m_seqLength = 0;
}

void VtParser::enter(State next)
{
    switch (next) {
    case State::Escape:
    case State::CsiEntry:
    case State::DcsEntry:
        clearSequence();
        break;
    case State::OscString:
    case State::DcsPassthrough:
        m_string.clear();
        if (m_string.capacity() > 64 * 1024)
            m_string.shrink_to_fit();
        m_stringOverflow = false;
        break;
    default:
        break;
    }
    m_state = next;
}

void VtParser::leaveString(bool dispatch)
{
    if (dispatch && !m_stringOverflow) {
        if (m_state == State::OscString) {
            const QByteArrayView payload(m_string.data(), qsizetype(m_string.size()));
            m_handler.oscDispatch(payload);
            if (m_transcript)
                transcribeMark(payload);
        }
        else if (m_state == State::DcsPassthrough && !m_seqBroken)
            m_handler.dcsDispatch(m_seq, QByteArrayView(m_string.data(), qsizetype(m_string.size())));
    }
    m_string.clear();
    m_stringOverflow = false;
}

void VtParser::collect(quint8 c)
{
    if (++m_seqLength > kMaxCsiLength)
        m_seqBroken = true;
    if (c >= 0x3C && c <= 0x3F) {
        m_seq.leader = char(c);
        return;
    }
    if (m_seq.intermediateCount == VtSequence::kMaxIntermediates) {
        m_seqBroken = true;
        return;
    }
    m_seq.intermediates[size_t(m_seq.intermediateCount++)] = char(c);
}

void VtParser::param(quint8 c)
{
    if (++m_seqLength > kMaxCsiLength)
        m_seqBroken = true;
    if (m_seq.paramCount == 0) {
        m_seq.params[0] = -1;
        m_seq.paramCount = 1;
    }
    if (c == ';' || c == ':') {
        if (m_seq.paramCount == VtSequence::kMaxParams) {
            m_paramsFull = true;
            return;
        }
        if (c == ':')
            m_seq.subParams |= 1u << m_seq.paramCount;
        m_seq.params[size_t(m_seq.paramCount++)] = -1;
        return;
    }
    if (m_paramsFull)
        return;
    int &value = m_seq.params[size_t(m_seq.paramCount - 1)];
    value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), kMaxParamValue);
}

void VtParser::byte(quint8 c)
{
    if (c == 0x1B) {
        if (isString(m_state))
            leaveString(true); // an ESC ends a string; ESC "\" is its proper end
        enter(State::Escape);
        return;
    }
    if (c == 0x18 || c == 0x1A) {
        // CAN and SUB abandon whatever was in progress, a string included.
        if (isString(m_state))
            leaveString(false);
        else
            m_handler.execute(c);
        m_state = State::Ground;
        return;
    }
    if (c >= 0x80) {
        // UTF-8 text inside a string is kept; elsewhere inside a sequence it is ignored.
        if (m_state == State::OscString || m_state == State::DcsPassthrough)
            putString(c);
        return;
    }
    if ((m_state == State::Escape && m_handler.isVt52()) || m_state == State::Vt52Row || m_state == State::Vt52Column) {
        vt52Byte(c);
        return;
    }
    const Transition t = kTable[size_t(m_state)][c];
    switch (t.action) {
    case Action::Ignore:
    case Action::Transition:
        break;
    case Action::Execute:
        execute(c);
        break;
    case Action::Collect:
        collect(c);
        break;
    case Action::Param:
        param(c);
        break;
    case Action::EscDispatch:
        m_seq.final = char(c);
        if (!m_seqBroken)
            m_handler.escDispatch(m_seq);
        break;
    case Action::CsiDispatch:
        m_seq.final = char(c);
        if (!m_seqBroken)
            m_handler.csiDispatch(m_seq);
        break;
    case Action::Hook:
        m_seq.final = char(c);
        break;
    case Action::Put:
        putString(c);
        break;
    case Action::OscEnd:
        leaveString(true);
        break;
    }
    if (t.next != State::Count)
        enter(t.next);
}

void VtParser::vt52Byte(quint8 c)
{
    // VT100 User Guide, VT52 mode: every escape is ESC and one character, but
    // ESC Y, which is followed by the row and column (each + 32). A control
    // among them acts at once, as elsewhere.
    if (c < 0x20) {
        execute(c);
        return;
    }
    if (c == 0x7F)
        return;
    switch (m_state) {
    case State::Escape:
        if (c == 'Y') {
            m_state = State::Vt52Row;
            return;
        }
        m_seq.final = char(c);
        m_state = State::Ground;
        m_handler.escDispatch(m_seq);
        return;
    case State::Vt52Row:
        m_seq.params[0] = c - 0x20;
        m_seq.paramCount = 1;
        m_state = State::Vt52Column;
        return;
    default:
        m_seq.params[1] = c - 0x20;
        m_seq.paramCount = 2;
        m_seq.final = 'Y';
        m_state = State::Ground;
        m_handler.escDispatch(m_seq);
        return;
    }
}

void VtParser::putString(quint8 c)
{
    if (m_stringOverflow)
        return;
    const qsizetype cap = m_state == State::OscString ? kMaxOscLength : kMaxDcsLength;
    if (qsizetype(m_string.size()) >= cap) {
        m_stringOverflow = true;
        m_string.clear();
        return;
    }
    m_string.push_back(char(c));
}

} // namespace orv
