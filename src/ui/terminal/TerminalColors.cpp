/*
 * Builds a table of 256 colours once, in the constructor, and answers later lookups from it. Each
 * colour is also kept as a plain QRgb, so the two lookup methods agree only while both sets are
 * filled together.
 */
#include "ui/terminal/TerminalColors.h"

namespace orv {

namespace {

// The sixteen ANSI colours (Tango), readable on light and dark backgrounds.
constexpr QRgb kAnsi[16] = {
    0x2e3436, 0xcc0000, 0x4e9a06, 0xc4a000, 0x3465a4, 0x75507b, 0x06989a, 0xd3d7cf,
    0x555753, 0xef2929, 0x8ae234, 0xfce94f, 0x729fcf, 0xad7fa8, 0x34e2e2, 0xeeeeec,
};

} // namespace

TerminalColors::TerminalColors() : TerminalColors(QPalette()) {}

TerminalColors::TerminalColors(const QPalette &palette)
{
    for (int i = 0; i < 16; ++i)
        m_palette[size_t(i)] = QColor::fromRgb(kAnsi[i]);
    // xterm's cube: levels 0, 95, 135, 175, 215, 255.
    const auto level = [](int v) { return v == 0 ? 0 : 55 + v * 40; };
    // The offset counts blue fastest, then green, then red. For i = 67 the digits are 1, 5, 1, so
    // entry 83 becomes (95, 255, 95).
    for (int i = 0; i < 216; ++i)
        m_palette[size_t(16 + i)] = QColor(level(i / 36), level((i / 6) % 6), level(i % 6));
    // Greys run from 8 to 238 in steps of 10, so pure black and white are not among them.
    for (int i = 0; i < 24; ++i)
        m_palette[size_t(232 + i)] = QColor(8 + i * 10, 8 + i * 10, 8 + i * 10);
    m_foreground = palette.color(QPalette::Active, QPalette::Text);
    m_background = palette.color(QPalette::Active, QPalette::Base);
    m_selection = palette.color(QPalette::Active, QPalette::Highlight);
    m_selectionText = palette.color(QPalette::Active, QPalette::HighlightedText);
    // Must come after every colour above is set, since resolveRgb reads these copies alone.
    for (size_t i = 0; i < m_palette.size(); ++i)
        m_paletteRgb[i] = m_palette[i].rgba();
    m_foregroundRgb = m_foreground.rgba();
    m_backgroundRgb = m_background.rgba();
}

QColor TerminalColors::resolve(const TerminalColor &color, bool foreground) const
{
    switch (color.kind) {
    case TerminalColor::Kind::Default:
        return foreground ? m_foreground : m_background;
    case TerminalColor::Kind::Palette:
        return m_palette[color.index];
    case TerminalColor::Kind::Rgb:
        return QColor(color.red, color.green, color.blue);
    }
    return m_foreground;
}

} // namespace orv
