#pragma once
// A pull reader for the XML parts of Office packages: elements, their attributes,
// character data (the five predefined entities, character references, CDATA and line
// ends resolved), with comments and processing instructions skipped. A document type
// declaration, an unknown entity, a mismatched or unclosed tag, or text outside the
// root makes the part invalid: no DTD is read and no entity expanded.
// It does far less per byte than QXmlStreamReader (no per-character appends): a
// 50,000-paragraph Word body is read in a fraction of the time. Parts in UTF-16 (with
// their byte-order mark) are decoded first; anything else is read as UTF-8.
// Views it hands out stay valid until the next call of next().
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace orv {

class OfficeXmlScanner {
public:
    enum class Token { StartElement, EndElement, Characters, EndOfDocument, Invalid };

    explicit OfficeXmlScanner(const QByteArray &xml);

    Token next();
    // The qualified name of the element just started or ended ("w:p").
    QStringView name() const { return m_name; }
    // The text of a Characters token.
    QStringView text() const { return m_text; }
    // The value of the current start element's attribute with this qualified name,
    // entities resolved; valid until the next call of next() or attribute().
    std::optional<QStringView> attribute(QStringView qualifiedName);

private:
    Token fail();
    bool scanAttributes(qsizetype &at, bool &selfClosing);

    QString m_document;
    qsizetype m_at = 0;
    QStringView m_name;
    QStringView m_text;
    QStringView m_attributes;
    QString m_textScratch;
    QString m_valueScratch;
    QList<QStringView> m_open;
    bool m_pendingEnd = false;
    bool m_rootSeen = false;
    bool m_invalid = false;
};

} // namespace orv
