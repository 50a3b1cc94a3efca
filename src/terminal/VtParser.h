#pragma once
// The byte-stream half of the terminal: a VT500-series state machine (ground,
// escape, CSI, OSC, DCS and the ignored SOS/PM/APC strings) with UTF-8 decoding,
// after the DEC parser state diagram. It keeps every partial state between calls,
// so any split of the stream parses as the whole; what it recognises it hands to
// a VtHandler, which gives it meaning. Runs of printable text leave in one call.
// Given a transcript, it also writes down what was printed and the OSC 133 marks.
#include "terminal/TerminalTranscript.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <array>
#include <string>

namespace orv {

// One escape, CSI or DCS sequence as the parser read it.
struct VtSequence {
    static constexpr int kMaxParams = 32;
    static constexpr int kMaxIntermediates = 2;

    std::array<int, kMaxParams> params{}; // -1: omitted
    quint32 subParams = 0;                // bit i: params[i] followed a ':' (a sub-parameter)
    int paramCount = 0;
    char leader = 0; // private marker of a CSI or DCS: '?', '>', '<' or '='
    std::array<char, kMaxIntermediates> intermediates{};
    int intermediateCount = 0;
    char final = 0;

    // Parameter i, or `fallback` when it is omitted or absent. A zero counts as
    // omitted where the sequence says so, which is the caller's business.
    int param(int i, int fallback) const { return i < paramCount && params[size_t(i)] >= 0 ? params[size_t(i)] : fallback; }
    bool isSubParam(int i) const { return i < paramCount && (subParams >> i) & 1u; }
    char intermediate() const { return intermediateCount > 0 ? intermediates[0] : 0; }
};

class VtHandler {
public:
    virtual ~VtHandler() = default;
    // VT52 mode (DECANM reset): escapes are one character, "ESC Y" takes two
    // coordinate bytes, and CSI, OSC and DCS are not recognised.
    bool isVt52() const { return m_vt52; }
    // Printable ASCII (0x20-0x7E), n >= 1.
    virtual void printAscii(const char *text, qsizetype n) = 0;
    // Decoded characters outside ASCII (U+FFFD for broken UTF-8), n >= 1.
    virtual void print(const char32_t *text, qsizetype n) = 0;
    // A C0 control (0x00-0x1F but ESC).
    virtual void execute(quint8 control) = 0;
    virtual void escDispatch(const VtSequence &sequence) = 0;
    virtual void csiDispatch(const VtSequence &sequence) = 0;
    // The text between OSC and its BEL or ST, whole; never longer than the cap.
    virtual void oscDispatch(QByteArrayView payload) = 0;
    // A DCS sequence and the text before its ST, whole; never longer than the cap.
    virtual void dcsDispatch(const VtSequence &sequence, QByteArrayView payload) = 0;

protected:
    bool m_vt52 = false; // the handler switches the dialect; the parser reads it at each escape
};

class VtParser {
public:
    // An OSC longer than this is dropped unread (the rest is still swallowed).
    static constexpr qsizetype kMaxOscLength = 1024 * 1024;
    // DECRQSS and its kind are short; a longer DCS (an image) is dropped.
    static constexpr qsizetype kMaxDcsLength = 4096;
    // Far longer than any real CSI: read to its end and dropped.
    static constexpr int kMaxCsiLength = 512;

    enum class State : quint8 {
        Ground,
        Escape,
        EscapeIntermediate,
        CsiEntry,
        CsiParam,
        CsiIntermediate,
        CsiIgnore,
        DcsEntry,
        DcsParam,
        DcsIntermediate,
        DcsPassthrough,
        DcsIgnore,
        OscString,
        IgnoredString, // SOS, PM, APC
        Vt52Row,       // after VT52 "ESC Y": the row, then the column, each + 32
        Vt52Column,
        Count
    };

    explicit VtParser(VtHandler &handler);

    void feed(QByteArrayView bytes);
    // Where the text and shell marks of the following feeds go; nullptr: nowhere.
    void setTranscript(TerminalTranscript *transcript) { m_transcript = transcript; }
    State state() const { return m_state; }
    // Back to ground with nothing pending (a hard reset).
    void reset();

private:
    const char *ground(const char *p, const char *end);
    // Printable ASCII from p (which is one) to the next other byte, handed over whole.
    const char *printAsciiRun(const char *p, const char *end);
    // Text that is not all ASCII: whole sequences from p on, into the text buffer.
    const char *textRun(const char *p, const char *end);
    const char *csiWhole(const char *p, const char *end);
    const char *decodeUtf8(const char *p, const char *end);
    void flushText();
    void transcribeChar(char32_t c);
    void byte(quint8 c);
    void enter(State next);
    void leaveString(bool dispatch);
    void clearSequence();
    void collect(quint8 c);
    void param(quint8 c);
    void putString(quint8 c);
    void vt52Byte(quint8 c);
    void execute(quint8 control);
    void transcribeMark(QByteArrayView payload);

    VtHandler &m_handler;
    State m_state = State::Ground;
    VtSequence m_seq;
    bool m_paramsFull = false; // more parameters than kMaxParams: the rest are dropped
    bool m_seqBroken = false; // too long or too many intermediates: dropped at its end
    int m_seqLength = 0;

    // UTF-8 in progress: the code point so far, bytes still wanted, and the
    // range the next byte must fall in (narrower than 80-BF after some leads).
    char32_t m_codepoint = 0;
    int m_utf8Need = 0;
    quint8 m_nextLow = 0x80;
    quint8 m_nextHigh = 0xBF;

    std::array<char32_t, 256> m_text{};
    int m_textLength = 0;

    std::string m_string; // OSC or DCS payload
    bool m_stringOverflow = false;

    TerminalTranscript *m_transcript = nullptr;
};

} // namespace orv
