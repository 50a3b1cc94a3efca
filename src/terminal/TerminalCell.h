#pragma once
// Plain values read from a terminal screen and handed to it as input. Colours
// are palette indexes or RGB, never QColor, so the terminal library stays free
// of QtGui; the view maps them to its own palette.
#include <QFlags>
#include <QString>
#include <QtGlobal>

#include <array>

namespace orv {

struct TerminalColor {
    enum class Kind : quint8 { Default, Palette, Rgb };
    Kind kind = Kind::Default; // Default: the default foreground or background, by field
    quint8 index = 0;          // Palette: 0-15 the ANSI colours, 16-255 the xterm cube and greys
    quint8 red = 0;
    quint8 green = 0;
    quint8 blue = 0;

    static constexpr TerminalColor palette(quint8 i) { return {Kind::Palette, i, 0, 0, 0}; }
    static constexpr TerminalColor rgb(quint8 r, quint8 g, quint8 b) { return {Kind::Rgb, 0, r, g, b}; }
    bool isDefault() const { return kind == Kind::Default; }
    friend bool operator==(const TerminalColor &, const TerminalColor &) = default;
};

enum class CellAttribute : quint16 {
    Bold = 1 << 0,
    Italic = 1 << 1,
    Underline = 1 << 2,
    DoubleUnderline = 1 << 3,
    CurlyUnderline = 1 << 4,
    Inverse = 1 << 5,
    Strike = 1 << 6,
    Dim = 1 << 7,
    Blink = 1 << 8,
    Conceal = 1 << 9, // drawn in the background colour
};
Q_DECLARE_FLAGS(CellAttributes, CellAttribute)
Q_DECLARE_OPERATORS_FOR_FLAGS(CellAttributes)

struct TerminalCell {
    static constexpr int kMaxChars = 6;
    // The base character and its combining marks, 0-terminated. Empty: a blank.
    std::array<char32_t, kMaxChars> chars{};
    // 1, or 2 for a wide character; the cell after a wide one is its right half
    // (width 0, no chars) and is skipped when reading text.
    quint8 width = 1;
    CellAttributes attributes;
    TerminalColor foreground;
    TerminalColor background;

    bool isBlank() const { return chars[0] == 0; }
    bool isWideContinuation() const { return width == 0; }
    // The characters of the cell; a blank reads as one space.
    QString text() const
    {
        if (chars[0] == 0)
            return QStringLiteral(" ");
        qsizetype n = 0;
        while (n < kMaxChars && chars[n] != 0)
            ++n;
        return QString::fromUcs4(chars.data(), n);
    }
    friend bool operator==(const TerminalCell &, const TerminalCell &) = default;
};

struct CellPosition {
    int row = 0;
    int column = 0;
    friend bool operator==(const CellPosition &, const CellPosition &) = default;
};

enum class CursorShape : quint8 { Block, Underline, Bar };

// The size a line is drawn at (DECSWL, DECDWL, DECDHL top and bottom halves). A
// double-size line holds half the columns, each drawn twice as wide.
enum class LineSize : quint8 { Single, DoubleWidth, DoubleHeightTop, DoubleHeightBottom };

// What the program asked to be told about the mouse (xterm modes 1000/1002/1003).
enum class MouseTracking : quint8 { None, Click, Drag, Move };

enum class ClipboardTarget : quint8 { Clipboard, PrimarySelection };

enum class TerminalKey : quint8 {
    Enter, Tab, Backspace, Escape,
    Up, Down, Left, Right,
    Insert, Delete, Home, End, PageUp, PageDown,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadMultiply, KeypadPlus, KeypadComma, KeypadMinus, KeypadPeriod, KeypadDivide,
    KeypadEnter, KeypadEqual,
};

enum class KeyModifier : quint8 { Shift = 1, Alt = 2, Control = 4 };
Q_DECLARE_FLAGS(KeyModifiers, KeyModifier)
Q_DECLARE_OPERATORS_FOR_FLAGS(KeyModifiers)

enum class MouseButton : quint8 { Left = 1, Middle = 2, Right = 3, WheelUp = 4, WheelDown = 5 };

} // namespace orv
