#pragma once
// Office packages made in the test: a zip of the given entries (libzip, deflated), and
// the XML wrappers of a Word body, a slide and a worksheet.
#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace orv::test {

using ZipEntries = QList<std::pair<QString, QByteArray>>;

// Writes `entries` in order as a new zip at `path`; false on any failure.
bool writeZip(const QString &path, const ZipEntries &entries);

inline QByteArray wordBody(const QByteArray &inner)
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
           + inner + "</w:body></w:document>";
}

inline QByteArray wordParagraph(const QByteArray &text, const QByteArray &properties = {})
{
    return "<w:p>" + (properties.isEmpty() ? QByteArray() : "<w:pPr>" + properties + "</w:pPr>") + "<w:r><w:t>" + text
           + "</w:t></w:r></w:p>";
}

inline QByteArray slideXml(const QByteArray &shapes)
{
    return R"(<p:sld xmlns:p="p" xmlns:a="a"><p:cSld><p:spTree>)" + shapes + "</p:spTree></p:cSld></p:sld>";
}

// A shape; `placeholder` is the ph type ("title", "subTitle") or empty for a body shape.
inline QByteArray slideShape(const QByteArray &placeholder, const QList<QByteArray> &paragraphs)
{
    QByteArray shape = "<p:sp><p:nvSpPr><p:nvPr>";
    if (!placeholder.isEmpty())
        shape += R"(<p:ph type=")" + placeholder + R"("/>)";
    shape += "</p:nvPr></p:nvSpPr><p:txBody>";
    for (const QByteArray &p : paragraphs)
        shape += "<a:p><a:r><a:t>" + p + "</a:t></a:r></a:p>";
    return shape + "</p:txBody></p:sp>";
}

inline QByteArray sheetXml(const QByteArray &rows)
{
    return R"(<worksheet xmlns="x"><sheetData>)" + rows + "</sheetData></worksheet>";
}

} // namespace orv::test
