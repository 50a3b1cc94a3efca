/*
 * Reads typed values out of a string map and quotes values for a shell. A missing key and a
 * present but empty text stay distinct in optional and text, while integer gives its fallback both
 * for a missing key and for a text parseInteger rejects.
 */
#include "tools/ToolArguments.h"

#include <charconv>

namespace orv::ToolArguments {

std::optional<QString> optional(const Map &args, const QString &key)
{
    const auto it = args.constFind(key);
    if (it == args.cend())
        return std::nullopt;
    return it.value();
}

QString text(const Map &args, const QString &key, const QString &fallback)
{
    return optional(args, key).value_or(fallback);
}

bool isTrue(const Map &args, const QString &key)
{
    return text(args, key) == u"true" && args.contains(key);
}

bool isNotFalse(const Map &args, const QString &key)
{
    return !(args.contains(key) && args.value(key) == u"false");
}

std::optional<qint64> parseInteger(const QString &text)
{
    qsizetype start = 0;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-'))
        start = 1;
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i)
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return std::nullopt;
    // from_chars accepts a minus but no plus, so the sign is cut off and only "-" is put back:
    // "+42" is read as "42". Parsing with the minus in place lets the lowest 64-bit value through.
    const QByteArray digits = text.mid(start).toLatin1();
    qint64 value = 0;
    const QByteArray signedDigits = (text.front() == u'-' ? QByteArray("-") : QByteArray()) + digits;
    const auto [end, ec] = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    // Digits beyond the 64-bit range end here as nullopt.
    if (ec != std::errc() || end != signedDigits.data() + signedDigits.size())
        return std::nullopt;
    return value;
}

qint64 integer(const Map &args, const QString &key, qint64 fallback)
{
    const auto it = args.constFind(key);
    if (it == args.cend())
        return fallback;
    return parseInteger(it.value()).value_or(fallback);
}

QString shellEscaped(const QString &value)
{
    QString escaped = value;
    // Single quotes cannot be escaped inside single quotes: this closes the word, adds an escaped
    // quote and reopens it.
    escaped.replace(u'\'', QStringLiteral("'\\''"));
    return escaped;
}

QString shellQuoted(const QString &value)
{
    return u'\'' + shellEscaped(value) + u'\'';
}

} // namespace orv::ToolArguments
