/*
 * Turns the bytes of an XML part into a stream of tokens, decoding the document once and then
 * handing out views into it. next() moves one position forward over markup and text and keeps a
 * stack of open element names, which end tags must match in reverse order. Attributes are checked
 * while a start tag is read, so attribute() can later search the same span without repeating those
 * checks. Text is copied into a scratch buffer only when references or line ends must change. The
 * first error is final.
 */
#include "files/OfficeXmlScanner.h"

#include <QStringDecoder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// These four are the only blanks of XML; QChar::isSpace() would also take a no-break space, which
// must count as text or as part of a name.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool sameText(QStringView a, QStringView b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// scanAttributes() and attribute() both end names by this set, so they agree on where a name
// stops. The "<" stops a name at the next tag, which then fails the attribute check.
bool endsName(QChar c)
{
    return isBlank(c) || c == u'/' || c == u'>' || c == u'=' || c == u'<';
}

QString decode(const QByteArray &xml)
{
    // A UTF-16 part announces itself with its byte-order mark (XML 1.0, 4.3.3).
    if (xml.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE)(xml.sliced(2));
    if (xml.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE)(xml.sliced(2));
    if (xml.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(xml.sliced(3));
    return QString::fromUtf8(xml);
}

// One "&...;" reference at the start of `raw` appended to `out`; its length, or 0 when
// it is not one of the predefined entities or a usable character reference.
qsizetype appendReference(QStringView raw, QString &out)
{
    // Twelve units hold the longest plain forms, "&#x10FFFF;" and "&#1114111;", at ten each, and
    // keep a stray "&" from searching the rest of the text. A result below 2 covers both a missing
    // semicolon (-1) and the empty "&;" (1).
    const qsizetype semicolon = raw.left(12).indexOf(u';');
    if (semicolon < 2)
        return 0;
    const QStringView name = raw.sliced(1, semicolon - 1);
    if (name == u"lt")
        out.append(u'<');
    else if (name == u"gt")
        out.append(u'>');
    else if (name == u"amp")
        out.append(u'&');
    else if (name == u"quot")
        out.append(u'"');
    else if (name == u"apos")
        out.append(u'\'');
    else if (name.startsWith(u'#')) {
        bool ok = false;
        // "&#x41;" gives the name "#x41", whose "41" read in base 16 is 65, an "A"; "&#65;"
        // reaches the same code in base 10.
        const uint code = name.startsWith(u"#x") ? name.sliced(2).toUInt(&ok, 16) : name.sliced(1).toUInt(&ok, 10);
        // Characters XML allows (XML 1.0, 2.2): no NUL, no lone surrogate, nothing past U+10FFFF.
        if (!ok || code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF || code == 0xFFFE
            || code == 0xFFFF)
            return 0;
        if (QChar::requiresSurrogates(code)) {
            out.append(QChar(QChar::highSurrogate(code)));
            out.append(QChar(QChar::lowSurrogate(code)));
        } else {
            out.append(QChar(char16_t(code)));
        }
    } else {
        return 0;
    }
    return semicolon + 1;
}

// `raw` with references and line ends resolved into `out` (XML 1.0, 2.11 and 3.3.3:
// CR LF and lone CR read as LF; in an attribute value each blank reads as a space).
bool resolve(QStringView raw, QString &out, bool attributeValue)
{
    out.resize(0);
    out.reserve(raw.size());
    // Start of the stretch not yet copied; plain text is appended in whole stretches. For "a&lt;b"
    // the reference at 1 has length 4, so i moves to 4, copied becomes 5 and the tail after the
    // loop adds "b".
    qsizetype copied = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c != u'&' && c != u'\r' && !(attributeValue && (c == u'\n' || c == u'\t')))
            continue;
        out.append(raw.sliced(copied, i - copied));
        if (c == u'&') {
            const qsizetype length = appendReference(raw.sliced(i), out);
            if (length == 0)
                return false;
            i += length - 1;
        } else if (c == u'\r') {
            out.append(attributeValue ? u' ' : u'\n');
            // The LF of a pair is passed over, or CR LF would give two line ends.
            if (i + 1 < raw.size() && raw[i + 1] == u'\n')
                ++i;
        } else {
            out.append(u' ');
        }
        copied = i + 1;
    }
    out.append(raw.sliced(copied));
    return true;
}

// Must test for the same characters as resolve(); one missing here would make attribute() return
// the raw value unchanged.
bool needsResolving(QStringView raw, bool attributeValue)
{
    for (QChar c : raw) {
        if (c == u'&' || c == u'\r' || (attributeValue && (c == u'\n' || c == u'\t')))
            return true;
    }
    return false;
}

} // namespace

// The name, attribute and open-element views point into m_document, so its text must not change
// after this.
OfficeXmlScanner::OfficeXmlScanner(const QByteArray &xml) : m_document(decode(xml))
{
    m_textScratch.reserve(256);
}

// m_invalid stays set, so every later next() answers Invalid too and a caller cannot read on past
// the error.
OfficeXmlScanner::Token OfficeXmlScanner::fail()
{
    m_invalid = true;
    return Token::Invalid;
}

// Walks the attributes after an element's name up to its ">" or "/>", checking their
// form (name, "=", a quoted value without "<" whose references resolve).
bool OfficeXmlScanner::scanAttributes(qsizetype &at, bool &selfClosing)
{
    const QStringView doc(m_document);
    const qsizetype begin = at;
    for (;;) {
        while (at < doc.size() && isBlank(doc[at]))
            ++at;
        if (at >= doc.size())
            return false;
        if (doc[at] == u'>') {
            m_attributes = doc.sliced(begin, at - begin);
            ++at;
            return true;
        }
        if (doc[at] == u'/') {
            if (at + 1 >= doc.size() || doc[at + 1] != u'>')
                return false;
            m_attributes = doc.sliced(begin, at - begin);
            selfClosing = true;
            at += 2;
            return true;
        }
        // Refuses a="1"b="2", where the second name touches the quote before it. At begin the unit
        // before is the end of the element's name, so it cannot be a separator.
        if (at == begin || !isBlank(doc[at - 1]))
            return false; // attributes are set apart by white space
        const qsizetype nameStart = at;
        while (at < doc.size() && !endsName(doc[at]))
            ++at;
        if (at == nameStart)
            return false;
        while (at < doc.size() && isBlank(doc[at]))
            ++at;
        if (at >= doc.size() || doc[at] != u'=')
            return false;
        ++at;
        while (at < doc.size() && isBlank(doc[at]))
            ++at;
        if (at >= doc.size() || (doc[at] != u'"' && doc[at] != u'\''))
            return false;
        // Looks for the same quote that opened the value, so the other kind, and ">" as well, may
        // stand inside it.
        const qsizetype close = doc.indexOf(doc[at], at + 1);
        if (close < 0)
            return false;
        const QStringView value = doc.sliced(at + 1, close - at - 1);
        if (value.contains(QChar(u'<')))
            return false;
        // Run for its verdict only; the text is dropped and attribute() resolves the value again
        // when asked.
        if (value.contains(QChar(u'&')) && !resolve(value, m_valueScratch, true))
            return false;
        at = close + 1;
    }
}

OfficeXmlScanner::Token OfficeXmlScanner::next()
{
    if (m_invalid)
        return Token::Invalid;
    // A self-closing element gives two tokens, StartElement and then EndElement from this branch.
    // m_name still holds its name from the first.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_open.removeLast();
        return Token::EndElement;
    }
    const QStringView doc(m_document);
    const QChar *data = doc.data();
    const qsizetype size = doc.size();
    for (;;) {
        if (m_at >= size) {
            // Input that ends with an element still open, or that holds no element at all, such as
            // an empty part, is invalid rather than ended.
            if (!m_open.isEmpty() || !m_rootSeen)
                return fail();
            return Token::EndOfDocument;
        }
        if (data[m_at] != u'<') {
            // One pass finds the end of the text and whether it holds references or CRs.
            qsizetype end = m_at;
            bool special = false;
            for (; end < size; ++end) {
                const char16_t c = data[end].unicode();
                if (c == u'<')
                    break;
                special |= c == u'&' || c == u'\r';
            }
            const QStringView raw(data + m_at, end - m_at);
            if (m_open.isEmpty()) {
                // Outside the root only white space (and a byte-order mark) may stand.
                for (QChar c : raw) {
                    if (!isBlank(c) && c != QChar(0xFEFF))
                        return fail();
                }
                m_at = end;
                continue;
            }
            m_at = end;
            if (!special) {
                m_text = raw;
            } else {
                if (!resolve(raw, m_textScratch, false))
                    return fail();
                m_text = m_textScratch;
            }
            return Token::Characters;
        }
        // A "<" as the last character gets a NUL marker, falls through to the element branch and
        // fails there for want of a name.
        const char16_t marker = m_at + 1 < size ? data[m_at + 1].unicode() : u'\0';
        if (marker == u'?') {
            const qsizetype end = doc.indexOf(u"?>", m_at + 2);
            if (end < 0)
                return fail();
            // The XML declaration is passed over here too, so an encoding it names has no effect;
            // decode() goes by the byte-order mark alone.
            m_at = end + 2;
            continue;
        }
        if (marker == u'!') {
            const QStringView rest = doc.sliced(m_at);
            if (rest.startsWith(u"<!--")) {
                const qsizetype end = doc.indexOf(u"-->", m_at + 4);
                if (end < 0)
                    return fail();
                // Text before and after a comment inside an element comes as two Characters
                // tokens, so a caller that wants the whole text must join them.
                m_at = end + 3;
                continue;
            }
            if (!rest.startsWith(u"<![CDATA["))
                return fail(); // a document type declaration, or worse
            const qsizetype end = doc.indexOf(u"]]>", m_at + 9);
            if (end < 0 || m_open.isEmpty())
                return fail();
            const QStringView raw = doc.sliced(m_at + 9, end - m_at - 9);
            if (raw.contains(QChar(u'\r'))) {
                // Only line ends to resolve: a CDATA section has no references.
                m_textScratch = raw.toString();
                // The pairs go first; replacing single CRs first would turn each pair into two
                // line feeds.
                m_textScratch.replace(u"\r\n"_s, u"\n"_s);
                m_textScratch.replace(u'\r', u'\n');
                m_text = m_textScratch;
            } else {
                m_text = raw;
            }
            m_at = end + 3;
            return Token::Characters;
        }
        if (marker == u'/') {
            const qsizetype close = doc.indexOf(QChar(u'>'), m_at + 2);
            if (close < 0)
                return fail();
            const QStringView name = doc.sliced(m_at + 2, close - m_at - 2).trimmed();
            if (m_open.isEmpty() || !sameText(m_open.last(), name))
                return fail();
            m_name = m_open.takeLast();
            m_at = close + 1;
            return Token::EndElement;
        }
        qsizetype at = m_at + 1;
        while (at < size && !endsName(data[at]))
            ++at;
        if (at == m_at + 1 || (m_rootSeen && m_open.isEmpty()))
            return fail(); // no name, or a second root element
        m_name = doc.sliced(m_at + 1, at - m_at - 1);
        bool selfClosing = false;
        if (!scanAttributes(at, selfClosing))
            return fail();
        m_at = at;
        m_rootSeen = true;
        // Self-closing elements are pushed too, since the pending end takes one name off the
        // stack.
        m_open.append(m_name);
        m_pendingEnd = selfClosing;
        return Token::StartElement;
    }
}

// A value that needs no change comes back as a view into the document, any other as a view into
// m_valueScratch, which the next such call overwrites. If a name occurs twice, the first value is
// returned.
std::optional<QStringView> OfficeXmlScanner::attribute(QStringView qualifiedName)
{
    // The form was checked when the element was read; this only finds the value.
    const QStringView attributes = m_attributes;
    qsizetype at = 0;
    while (at < attributes.size()) {
        while (at < attributes.size() && isBlank(attributes[at]))
            ++at;
        const qsizetype nameStart = at;
        while (at < attributes.size() && !endsName(attributes[at]))
            ++at;
        const QStringView name = attributes.sliced(nameStart, at - nameStart);
        while (at < attributes.size() && attributes[at] != u'=')
            ++at;
        ++at;
        while (at < attributes.size() && isBlank(attributes[at]))
            ++at;
        if (at >= attributes.size())
            return std::nullopt;
        const qsizetype quote = at;
        const qsizetype close = attributes.indexOf(attributes[quote], quote + 1);
        if (close < 0)
            return std::nullopt;
        if (sameText(name, qualifiedName)) {
            const QStringView value = attributes.sliced(quote + 1, close - quote - 1);
            if (!needsResolving(value, true))
                return value;
            // The result needs no test: scanAttributes() has already resolved every value that
            // holds a "&".
            resolve(value, m_valueScratch, true);
            return QStringView(m_valueScratch);
        }
        at = close + 1;
    }
    return std::nullopt;
}

} // namespace orv
