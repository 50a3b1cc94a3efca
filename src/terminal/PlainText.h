#pragma once
// Small text helpers shared by the terminal library's parsers and sorters.
#include <QList>
#include <QString>
#include <QStringView>

#include <algorithm>

namespace orv::PlainText {

// Only spaces and tabs go; unlike QString::trimmed(), line ends and other blanks stay.
inline QStringView trimmedOfSpacesAndTabs(QStringView text)
{
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// Code-point order. QString's operator< compares UTF-16 units, which would put a
// character beyond U+FFFF before one from U+E000 to U+FFFF.
inline bool codePointLess(const QString &a, const QString &b)
{
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

} // namespace orv::PlainText
