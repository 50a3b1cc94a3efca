/*
 * Offers the JSON candidates of JSONPlanParser to BrowserPlan::fromJson, and turns a reply in
 * which none decodes into a log line and an error.
 */
#include "models/JSONBrowserPlanParser.h"

#include "models/JSONPlanParser.h"
#include "platform/Graphemes.h"
#include "platform/OrvLog.h"

namespace orv::JSONBrowserPlanParser {

Result<BrowserPlan> parse(const QString &reply)
{
    std::optional<BrowserPlan> plan;
    const auto failure =
        JSONPlanParser::tryCandidates(reply, [&plan](const QJsonValue &json) -> std::optional<JsonDecodeError> {
            auto decoded = BrowserPlan::fromJson(json);
            // A returned error makes tryCandidates go on to the next extraction; returning nothing
            // ends the walk, with `plan` filled.
            if (!decoded)
                return decoded.error();
            plan = std::move(*decoded);
            return std::nullopt;
        });
    if (plan)
        return std::move(*plan);

    const QString detail = failure ? JSONPlanParser::describeDecodingError(*failure) : QString();
    qCWarning(OrvLog::ai, "Failed to parse browser plan. Detail: %s. Raw (500 chars): %s", qUtf8Printable(detail),
               qUtf8Printable(Graphemes::prefix(reply, 500)));
    return std::unexpected(Error::of(QStringLiteral("Could not extract a valid browser plan. ") + detail, detail));
}

} // namespace orv::JSONBrowserPlanParser
