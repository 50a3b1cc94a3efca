// The Office part reader against QXmlStreamReader: the same elements and text for
// well-formed parts, and a refusal wherever QXmlStreamReader finds the part broken or a
// DTD stands in it.
#include "files/OfficeXmlScanner.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// "<name", ">name" and "'text'" per event; text of one element joined; "!" at an error.
QString scannerEvents(const QByteArray &xml)
{
    OfficeXmlScanner scanner(xml);
    QString events;
    QString text;
    // Text is gathered until the next tag because the two readers may cut it at different places,
    // such as around CDATA or a reference. Only the joined text is comparable.
    const auto flush = [&] {
        if (!text.isEmpty())
            events += u'\'' + text + u'\'';
        text.clear();
    };
    // The loop ends only on EndOfDocument or Invalid, so the scanner has to reach one of them for
    // any input.
    for (;;) {
        switch (scanner.next()) {
        case OfficeXmlScanner::Token::StartElement:
            flush();
            events += u'<' + scanner.name().toString();
            break;
        case OfficeXmlScanner::Token::EndElement:
            flush();
            events += u'>' + scanner.name().toString();
            break;
        case OfficeXmlScanner::Token::Characters:
            text += scanner.text();
            break;
        case OfficeXmlScanner::Token::EndOfDocument:
            return events;
        // Pending text is not flushed before the mark. How much text a reader delivered before it
        // met the error is therefore not compared, only the tags and the text closed by a tag.
        case OfficeXmlScanner::Token::Invalid:
            return events + u'!';
        }
    }
}

// The reference side: the same event notation, produced by Qt's reader.
QString qtEvents(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    // With namespaces off, prefixes stay part of the name and an undeclared one such as "w:" is no
    // error, so names compare as written.
    reader.setNamespaceProcessing(false);
    QString events;
    QString text;
    int depth = 0;
    const auto flush = [&] {
        if (!text.isEmpty())
            events += u'\'' + text + u'\'';
        text.clear();
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            flush();
            ++depth;
            events += u'<' + reader.qualifiedName().toString();
            break;
        case QXmlStreamReader::EndElement:
            flush();
            --depth;
            events += u'>' + reader.qualifiedName().toString();
            break;
        case QXmlStreamReader::Characters:
            // Qt also reports the blanks around the root element as text; the depth keeps those
            // out of the comparison.
            if (depth > 0)
                text += reader.text();
            break;
        // Qt would read on past a DTD. Stopping here with the error mark gives the refusal
        // expected from the scanner.
        case QXmlStreamReader::DTD:
            return events + u'!';
        default:
            break;
        }
    }
    // atEnd() is also true after an error, so leaving the loop does not yet mean that the part was
    // well-formed.
    return reader.hasError() ? events + u'!' : events;
}

TEST(OfficeXmlScanner, ReadsWhatQXmlStreamReaderReads)
{
    // No expected values are written down: a row passes when both readers give the same string.
    // The line-end row expects "\r\n" and a lone "\r" to arrive as "\n", inside CDATA too.
    const QByteArray cases[] = {
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\r\n<w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t xml:space=\"preserve\"> a </w:t></w:r><w:br/></w:p>"
        "</w:body></w:document>",
        "<a>&lt;&amp;&gt;&quot;&apos;&#65;&#x1F600;é</a>",
        "<a>x<![CDATA[<b>&amp;]]>y</a>",
        "<!-- before --><a><!-- in --><?pi data?>t</a><!-- after -->\n",
        "<a>x\r\ny\rz<![CDATA[1\r\n2]]></a>",
        "<a v=\"1>2\" w = 'q'>t</a  >",
        "\xEF\xBB\xBF<a>bom</a>",
        // Broken parts: mismatched, unclosed, empty, no root, a DTD, unknown or bare
        // references, text or a second element after the root, unquoted or "<" values.
        "<a><b></a></b>",
        "<a><b>",
        "",
        "  ",
        R"(<!DOCTYPE a [<!ENTITY e "boom">]><a>&e;</a>)",
        "<a>&nbsp;</a>",
        "<a>& b</a>",
        "<a>&#0;</a>",
        "<a/>tail",
        "<a/><b/>",
        "<a v=1/>",
        "<a v=\"<\"/>",
        "<a><![CDATA[open</a>",
        "<a x=\"1\"y=\"2\"/>",
        "<a",
        "<a></b>",
    };
    for (const QByteArray &xml : cases) {
        SCOPED_TRACE(xml.toStdString());
        EXPECT_EQ(scannerEvents(xml).toStdString(), qtEvents(xml).toStdString());
    }
    // A UTF-16 part with its byte-order mark.
    const QString text = u"<a>ção</a>"_s;
    // The text has no XML declaration, so the byte-order mark is the only sign of its encoding.
    QByteArray utf16 = QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom)(text);
    EXPECT_EQ(scannerEvents(utf16).toStdString(), qtEvents(utf16).toStdString());
}

TEST(OfficeXmlScanner, AttributesResolveReferencesAndBlanks)
{
    // A referenced line feed (&#10;) stays a line feed, while the literal tab turns into a space,
    // as XML's attribute normalisation asks.
    OfficeXmlScanner scanner("<w:p w:val=\"x&amp;y\" t='a&#10;b\tc' r=\"\"><w:t/></w:p>");
    ASSERT_EQ(scanner.next(), OfficeXmlScanner::Token::StartElement);
    EXPECT_EQ(scanner.attribute(u"w:val").value_or(u"?").toString(), u"x&y"_s);
    EXPECT_EQ(scanner.attribute(u"t").value_or(u"?").toString(), u"a\nb c"_s);
    // The "?" fallback tells the two cases apart: r is present with an empty value, whereas a
    // missing attribute would give "?".
    EXPECT_EQ(scanner.attribute(u"r").value_or(u"?").toString(), QString());
    // Names match with their prefix, so "val" does not find "w:val".
    EXPECT_FALSE(scanner.attribute(u"val").has_value());
    ASSERT_EQ(scanner.next(), OfficeXmlScanner::Token::StartElement);
    // Attributes belong to the current element; those of w:p are gone once w:t is read.
    EXPECT_FALSE(scanner.attribute(u"w:val").has_value());
}

} // namespace
