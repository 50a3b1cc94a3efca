/*
 * Turns characters into glyphs through QTextLayout and remembers the results in two hashes, one
 * for single characters and one for shaped strings. A caller asks for a glyph first, and one that
 * comes back with font -1 has to be drawn as text, for which the shaped runs serve. Both hashes
 * depend on the fonts set beforehand.
 */
#include "ui/terminal/TerminalGlyphCache.h"

#include <QGlyphRun>
#include <QTextLayout>

namespace orv {

void TerminalGlyphCache::setFonts(const std::array<QFont, VariantCount> &fonts)
{
    m_fonts = fonts;
    // Glyphs hold indexes into the raw fonts, so the two have to be emptied together.
    m_glyphs.clear();
    m_rawFonts.clear();
    m_shaped.clear();
}

const QList<QGlyphRun> &TerminalGlyphCache::shaped(std::u32string_view chars, Variant variant)
{
    // The variant goes in as one last digit, which is chopped off again before the text is shaped.
    QString key = QString::fromUcs4(chars.data(), qsizetype(chars.size()));
    key += QChar(u'0' + int(variant));
    const auto it = m_shaped.constFind(key);
    if (it != m_shaped.constEnd())
        return *it;
    // Emptying or growing the hash invalidates references returned earlier, so a caller must
    // finish with one result before asking for the next.
    if (m_shaped.size() >= kMaxShaped)
        m_shaped.clear();
    QTextLayout layout(key.chopped(1), m_fonts[size_t(variant)]);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    QList<QGlyphRun> runs = layout.glyphRuns();
    // The layout puts its first line's baseline at its ascent; the view gives the baseline.
    const QPointF toBaseline(0, line.isValid() ? -line.ascent() : 0);
    for (QGlyphRun &run : runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF &p : positions)
            p += toBaseline;
        run.setPositions(positions);
    }
    return *m_shaped.insert(key, std::move(runs));
}

TerminalGlyphCache::Glyph TerminalGlyphCache::glyph(char32_t c, Variant variant)
{
    // The character fills the low 32 bits and the variant sits above them, so no two pairs share a
    // key.
    const quint64 key = quint64(c) | (quint64(variant) << 32);
    const auto it = m_glyphs.constFind(key);
    if (it != m_glyphs.constEnd())
        return *it;
    // Shaped once: the layout picks the font that has the character (the
    // terminal font or a fallback) and its glyph.
    Glyph g;
    QTextLayout layout(QString::fromUcs4(&c, 1), m_fonts[size_t(variant)]);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() == 1 && runs.first().glyphIndexes().size() == 1) {
        const QRawFont raw = runs.first().rawFont();
        int index = -1;
        for (size_t i = 0; i < m_rawFonts.size(); ++i) {
            if (m_rawFonts[i] == raw) {
                index = int(i);
                break;
            }
        }
        if (index < 0) {
            index = int(m_rawFonts.size());
            m_rawFonts.push_back(raw);
        }
        g = {index, runs.first().glyphIndexes().first()};
    }
    // A failed lookup is stored too, so the layout is not run again for that character.
    m_glyphs.insert(key, g);
    return g;
}

} // namespace orv
