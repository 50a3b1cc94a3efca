/*
 * Gets a plan out of free model text by trying candidates from the strictest to the loosest.
 * tryCandidates() cuts the candidates, readJson() parses each one and the caller's Acceptor
 * decides whether its shape will do, so a candidate that is valid JSON but no plan also leads on
 * to the next. parse() supplies AgentPlan::fromJson as that judge, and parseOrTextOnly() falls
 * back to showing the reply as prose. No state is kept between calls except the compiled fence
 * pattern.
 */
#include "models/JSONPlanParser.h"

#include "platform/Graphemes.h"
#include "platform/OrvLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

namespace orv::JSONPlanParser {

namespace {

// The "json" label is optional and case-sensitive; the lazy body makes the first
// closing fence end the block. Compiled once, up front, so that threads only match.
const QRegularExpression &fencePattern()
{
    static const QRegularExpression pattern = [] {
        // The first capture is the body without its fences. With another label, as in "```js", the
        // label stays in the capture and the body does not parse; the brace scan then still gets
        // its turn.
        QRegularExpression re(QStringLiteral("```(?:json)?\\s*\\n?([\\s\\S]*?)\\n?```"),
                              QRegularExpression::UseUnicodePropertiesOption);
        re.optimize();
        return re;
    }();
    return pattern;
}

Decoded<QJsonValue> readJson(const QString &text)
{
    // A QString can hold lone surrogates, which have no UTF-8 form.
    if (!QStringView(text).isValidUtf16())
        return std::unexpected(JsonDecodeError::dataCorrupted({}, QStringLiteral("Invalid UTF-8")));
    const QByteArray utf8 = text.toUtf8();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError) {
        // Qt reads only an object or a list at the top; a bare string or number is JSON
        // all the same, of the wrong shape, and is reported as such by the plan reader.
        QJsonParseError wrappedError;
        // The brackets let Qt read a bare value: 42 becomes [42] and comes back as the number. The
        // size test refuses an empty text, which becomes [], and "1, 2", which becomes a list of
        // two.
        const QJsonDocument wrapped = QJsonDocument::fromJson('[' + utf8 + ']', &wrappedError);
        if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1)
            return wrapped.array().first();
        // Reports the error of the unwrapped text, so that the byte offset counts from the
        // candidate's own start, without the added bracket. It counts UTF-8 bytes, not QChars.
        return std::unexpected(JsonDecodeError::dataCorrupted(
            {}, error.errorString() + QStringLiteral(" (at byte ") + QString::number(error.offset) + QLatin1Char(')')));
    }
    if (doc.isArray())
        return QJsonValue(doc.array());
    return QJsonValue(doc.object());
}

// Nothing returned means accepted. An error means either that the text is not JSON or that
// `accept` refused its shape; the caller treats both alike.
std::optional<JsonDecodeError> attempt(const QString &text, const Acceptor &accept)
{
    auto json = readJson(text);
    if (!json)
        return json.error();
    return accept(*json);
}

} // namespace

std::optional<JsonDecodeError> tryCandidates(const QString &reply, const Acceptor &accept)
{
    auto error = attempt(reply, accept);
    if (!error)
        return std::nullopt;

    if (fencePattern().isValid()) {
        const QRegularExpressionMatch fence = fencePattern().match(reply);
        if (fence.hasMatch()) {
            // A "```" inside a JSON string ends this capture too early. The attempt then fails on
            // the cut text, and the brace scan below works on the full reply again.
            error = attempt(fence.captured(1).trimmed(), accept);
            if (!error)
                return std::nullopt;
        }
    }

    // An extraction that finds no candidate leaves `error` as it was. For plain prose with neither
    // fence nor brace, the result is therefore the error of the whole reply.
    if (const auto object = extractFirstJSONObject(reply)) {
        error = attempt(*object, accept);
        if (!error)
            return std::nullopt;
    }
    return error;
}

Result<AgentPlan> parse(const QString &reply, LogFilter logFilter)
{
    std::optional<AgentPlan> plan;
    const auto failure = tryCandidates(reply, [&plan](const QJsonValue &json) -> std::optional<JsonDecodeError> {
        auto decoded = AgentPlan::fromJson(json);
        if (!decoded)
            return decoded.error();
        plan = std::move(*decoded);
        return std::nullopt;
    });
    if (plan)
        return std::move(*plan);

    const QString detail = failure ? describeDecodingError(*failure) : QString();
    // Without a filter no text of the reply is logged, just a size such as "<1234 characters>",
    // counted in UTF-16 units.
    const QString head = logFilter ? logFilter(Graphemes::prefix(reply, 500))
                                : QStringLiteral("<%1 characters>").arg(reply.size());
    qCWarning(OrvLog::ai, "Failed to parse LLM response. Detail: %s. Raw (500 chars): %s", qUtf8Printable(detail),
              qUtf8Printable(head));
    return std::unexpected(Error::of(QStringLiteral("Could not extract a valid plan. ") + detail, detail));
}

AgentPlan parseOrTextOnly(const QString &reply, LogFilter logFilter)
{
    // A failure has already been logged by parse() at this point, even though the caller gets an
    // ordinary plan back.
    if (auto plan = parse(reply, logFilter))
        return std::move(*plan);
    const QString trimmed = reply.trimmed();
    return AgentPlan::textOnly(QStringLiteral("Resposta"),
                               trimmed.isEmpty() ? QStringLiteral("O modelo não devolveu uma resposta utilizável.")
                                                 : trimmed,
                               QString());
}

bool looksLikePlanJSON(const QString &reply)
{
    QString text = reply.trimmed();
    // Drops the whole opening line, label included. A fence with no line break after it leaves an
    // empty text, and the answer is then false.
    if (text.startsWith(QStringLiteral("```")))
        text = text.section(QLatin1Char('\n'), 1).trimmed();
    if (!text.startsWith(QLatin1Char('{')))
        return false;
    // A plain text search instead of a parse, because the replies of interest are those that do
    // not parse: a fenced block cut off after {"title": "Ins is still recognized. One quoted name
    // is enough.
    for (const char *field : {"\"title\"", "\"commands\"", "\"explanation\"", "\"finalNote\"", "\"fileActions\""}) {
        if (text.contains(QLatin1String(field)))
            return true;
    }
    return false;
}

std::optional<QString> extractFirstJSONObject(const QString &text)
{
    // The first brace alone is considered. If prose before the plan contains {x}, that is the
    // object returned, and no later one is looked for.
    const qsizetype start = text.indexOf(QLatin1Char('{'));
    if (start < 0)
        return std::nullopt;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The character after a backslash is skipped whatever it is, so an escaped quote does not
        // end the string. In {"a":"\"}"} the first closing brace is still inside the string, and
        // the last one brings the depth to 0.
        if (escaped) {
            escaped = false;
        } else if (inString) {
            if (c == u'\\')
                escaped = true;
            else if (c == u'"')
                inString = false;
        } else if (c == u'"') {
            inString = true;
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}') {
            // The scan starts on an opening brace, so the depth is at least 1 whenever a closing
            // one is counted and cannot drop below 0.
            if (--depth == 0)
                return text.mid(start, i - start + 1);
        }
    }
    return std::nullopt;
}

QString describeDecodingError(const JsonDecodeError &error)
{
    return error.description();
}

} // namespace orv::JSONPlanParser
