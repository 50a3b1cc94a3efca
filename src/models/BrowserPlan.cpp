#include "models/BrowserPlan.h"

#include "models/JsonFields.h"

namespace orv {

Decoded<BrowserAction> BrowserAction::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(action, f->required(u"action", JsonRead::string));
    ORV_DECODE(selector, f->optional(u"selector", JsonRead::string));
    ORV_DECODE(text, f->optional(u"value", JsonRead::string));
    ORV_DECODE(reason, f->required(u"reason", JsonRead::string));
    return BrowserAction{*action, *selector, *text, *reason};
}

Decoded<BrowserPlan> BrowserPlan::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    BrowserPlan plan;
    plan.title = f->lenient(u"title", JsonRead::string).value_or(plan.title);
    ORV_DECODE(explanation, f->required(u"explanation", JsonRead::string));
    plan.explanation = *explanation;
    plan.browserActions =
        f->lenient(u"browserActions", JsonRead::listOf(&BrowserAction::fromJson)).value_or(QList<BrowserAction>{});
    plan.finalNote = f->lenient(u"finalNote", JsonRead::string).value_or(QString{});
    plan.richOutput = f->lenient(u"richOutput", &RichOutput::fromJson);
    return plan;
}

} // namespace orv
