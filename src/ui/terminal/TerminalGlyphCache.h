#pragma once
// The glyph each character is drawn with, looked up (font fallback included)
// once per character and font variant, so a view draws a run of cells as one
// glyph run at exact grid positions instead of shaping text on every paint.
#include <QFont>
#include <QHash>
#include <QRawFont>

#include <array>
#include <vector>

namespace orv {

class TerminalGlyphCache {
public:
    enum Variant { Regular, Bold, Italic, BoldItalic, VariantCount };

    struct Glyph {
        int font = -1; // index of the raw font; -1: draw the character as text
        quint32 index = 0;
    };

    void setFonts(const std::array<QFont, VariantCount> &fonts);
    Glyph glyph(char32_t c, Variant variant);
    const QRawFont &rawFont(int index) const { return m_rawFonts[size_t(index)]; }

private:
    std::array<QFont, VariantCount> m_fonts;
    QHash<quint64, Glyph> m_glyphs;
    std::vector<QRawFont> m_rawFonts;
};

} // namespace orv
