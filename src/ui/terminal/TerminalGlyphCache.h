#pragma once
// The glyph each character is drawn with, looked up (font fallback included)
// once per character and font variant, so a view draws a run of cells as one
// glyph run at exact grid positions instead of shaping text on every paint. A
// character with combining marks (or one no single glyph draws) is shaped once
// too, and kept as the glyph runs it came to.
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QString>

#include <array>
#include <string_view>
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
    // The shaped characters (at most TerminalCell::kMaxChars), placed from the pen's
    // position on the baseline; empty when nothing could be shaped.
    const QList<QGlyphRun> &shaped(std::u32string_view chars, Variant variant);

    // Shaped entries kept at most; a flood of ever new ones starts the cache afresh.
    static constexpr qsizetype kMaxShaped = 4096;

private:
    std::array<QFont, VariantCount> m_fonts;
    QHash<quint64, Glyph> m_glyphs;
    std::vector<QRawFont> m_rawFonts;
    QHash<QString, QList<QGlyphRun>> m_shaped; // the characters and the variant as the key
};

} // namespace orv
