#pragma once
// The colours a terminal view paints with: the default text and background of
// the platform's palette (they follow the light or dark appearance), sixteen
// ANSI colours, the xterm 6x6x6 cube and the grey ramp.
#include "terminal/TerminalCell.h"

#include <QColor>
#include <QPalette>

#include <array>

namespace orv {

class TerminalColors {
public:
    TerminalColors();
    explicit TerminalColors(const QPalette &palette);

    QColor foreground() const { return m_foreground; }
    QColor background() const { return m_background; }
    QColor selection() const { return m_selection; }
    QColor selectionText() const { return m_selectionText; }
    QColor paletteColor(int index) const { return m_palette[size_t(index & 0xFF)]; }

    QColor resolve(const TerminalColor &color, bool foreground) const;
    // The same as a plain value, for a painter that compares colours cell by cell.
    QRgb resolveRgb(const TerminalColor &color, bool foreground) const
    {
        switch (color.kind) {
        case TerminalColor::Kind::Default:
            return foreground ? m_foregroundRgb : m_backgroundRgb;
        case TerminalColor::Kind::Palette:
            return m_paletteRgb[color.index];
        case TerminalColor::Kind::Rgb:
            return qRgb(color.red, color.green, color.blue);
        }
        return m_foregroundRgb;
    }

private:
    std::array<QColor, 256> m_palette;
    std::array<QRgb, 256> m_paletteRgb{};
    QRgb m_foregroundRgb = 0;
    QRgb m_backgroundRgb = 0;
    QColor m_foreground;
    QColor m_background;
    QColor m_selection;
    QColor m_selectionText;
};

} // namespace orv
