/*
 * Turns one parameter text into a list of paths by trying JSON first, then taking text without an
 * opening bracket as a single path, and last cutting bracketed text at commas.
 */
#include "models/FileActionParameterParser.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace orv::FileActionParameterParser {

namespace {

std::optional<QStringList> jsonStringList(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &v : doc.array()) {
        // One element of another type rejects the whole JSON reading, so ["a", 1] goes on to the
        // comma split and gives a and 1.
        if (!v.isString())
            return std::nullopt;
        if (!v.toString().isEmpty())
            out.append(v.toString());
    }
    return out;
}

QString trimmedOf(QString text, QStringView characters)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && characters.contains(text.at(begin)))
        ++begin;
    while (end > begin && characters.contains(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QStringList fileList(const std::optional<QString> &text)
{
    if (!text)
        return {};
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return {};
    if (auto list = jsonStringList(trimmed))
        return *list;
    if (!trimmed.startsWith(QLatin1Char('[')))
        return {trimmed};

    QStringList out;
    // Strips brackets at either end without needing a pair: [a.txt, 'b.txt' gives a.txt and b.txt.
    const QString inner = trimmedOf(trimmed, u"[]");
    for (const QString &piece : inner.split(QLatin1Char(','))) {
        const QString item = trimmedOf(piece.trimmed(), u"\"'");
        if (!item.isEmpty())
            out.append(item);
    }
    return out;
}

} // namespace orv::FileActionParameterParser
