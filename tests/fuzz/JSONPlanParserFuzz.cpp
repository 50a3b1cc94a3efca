// The plan reply parser on arbitrary model replies: it must never crash, and every plan
// it returns must survive writing and reading back unchanged, with the same canonical
// bytes (the form from which the approval hash is taken).
#include "FuzzSupport.h"

#include "models/JSONBrowserPlanParser.h"
#include "models/JSONPlanParser.h"
#include "models/PlanDigest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace orv;
    using fuzz::check;
    const QString reply = fuzz::textOf(data, size);

    const auto plan = JSONPlanParser::parse(reply);
    if (plan) {
        const auto again = AgentPlan::fromJson(plan->toJson());
        check(again.has_value() && *again == *plan);
        const auto first = PlanDigest::of(*plan);
        const auto second = PlanDigest::of(*again);
        check(first.has_value() == second.has_value());
        if (first)
            check(first->canonicalJSON == second->canonicalJSON && first->hash.size() == 64);
        (void)plan->maxRiskLevel();
    } else {
        check(plan.error().message.startsWith(QStringLiteral("Could not extract a valid plan. ")));
        const AgentPlan answer = JSONPlanParser::parseOrTextOnly(reply);
        check(answer.commands.isEmpty() && answer.title == QStringLiteral("Resposta"));
    }

    if (const auto object = JSONPlanParser::extractFirstJSONObject(reply))
        check(object->startsWith(QLatin1Char('{')) && object->endsWith(QLatin1Char('}')));
    (void)JSONBrowserPlanParser::parse(reply);
    return 0;
}
