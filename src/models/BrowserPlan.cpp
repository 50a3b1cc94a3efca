/*
 * Reads and writes the browser agent's plan. BrowserPlan::fromJson() reads each list element
 * through BrowserAction::fromJson(), and the two toJson() methods write the same keys back.
 */
#include "models/BrowserPlan.h"

#include "models/JsonFields.h"

using namespace Qt::StringLiterals;

namespace orv {

Decoded<BrowserAction> BrowserAction::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(action, f->required(u"action", JsonRead::string));
    ORV_DECODE(selector, f->optional(u"selector", JsonRead::string));
    // Held as `text` because the parameter `value` already names the JSON being read; it fills the
    // member `value`.
    ORV_DECODE(text, f->optional(u"value", JsonRead::string));
    ORV_DECODE(reason, f->required(u"reason", JsonRead::string));
    return BrowserAction{*action, *selector, *text, *reason};
}

Decoded<BrowserPlan> BrowserPlan::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    BrowserPlan plan;
    // Falling back to plan.title keeps the default set in the struct, so that text is written in
    // one place only.
    plan.title = f->lenient(u"title", JsonRead::string).value_or(plan.title);
    ORV_DECODE(explanation, f->required(u"explanation", JsonRead::string));
    plan.explanation = *explanation;
    ORV_DECODE(actions, f->optional(u"browserActions", JsonRead::listOf(&BrowserAction::fromJson)));
    // A missing list becomes an empty one here, while a list that fails to read has already ended
    // the function on the line above.
    plan.browserActions = actions->value_or(QList<BrowserAction>{});
    plan.finalNote = f->lenient(u"finalNote", JsonRead::string).value_or(QString{});
    plan.richOutput = f->lenient(u"richOutput", &RichOutput::fromJson);
    return plan;
}

QJsonObject BrowserAction::toJson() const
{
    QJsonObject o{{u"action"_s, action}, {u"reason"_s, reason}};
    // This tests presence, not content: an empty selector is still written, so it stays distinct
    // from an absent one when read back.
    if (selector)
        o.insert(u"selector"_s, *selector);
    if (value)
        o.insert(u"value"_s, *value);
    return o;
}

QJsonObject BrowserPlan::toJson() const
{
    QJsonObject o{{u"title"_s, title},
                  {u"explanation"_s, explanation},
                  {u"browserActions"_s, JsonWrite::array(browserActions)},
                  {u"finalNote"_s, finalNote}};
    if (richOutput)
        o.insert(u"richOutput"_s, richOutput->toJson());
    return o;
}

} // namespace orv
