#include "models/AgentPlan.h"

namespace orv {

RiskLevel OrvPlanToolCall::riskLevel() const
{
    const QString n = name.toLower();
    if (n == u"send_email" || n == u"send_message")
        return RiskLevel::high;
    static const QStringList medium = {
        QStringLiteral("calendar_events"), QStringLiteral("manage_reminders"), QStringLiteral("run_shortcut"),
        QStringLiteral("set_clipboard"),   QStringLiteral("manage_defaults"),  QStringLiteral("kill_process"),
        QStringLiteral("manage_packages"), QStringLiteral("open_application")};
    return medium.contains(n) ? RiskLevel::medium : RiskLevel::low;
}

RiskLevel AgentPlan::maxRiskLevel() const
{
    RiskLevel highest = RiskLevel::readOnly;
    for (const AgentCommand &c : commands)
        highest = std::max(highest, fromRaw<RiskLevel>(c.expectedRisk).value_or(RiskLevel::high));
    if (orvToolCalls) {
        for (const OrvPlanToolCall &t : *orvToolCalls)
            highest = std::max(highest, t.riskLevel());
    }
    return highest;
}

} // namespace orv
