#pragma once
// The browser agent's plan as read from a model reply (JSONBrowserPlanParser).
#include "models/JsonDecodeError.h"
#include "models/RichOutput.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace orv {

// One page action. "action" and "reason" are required strings; "selector" and
// "value" optional strings.
struct BrowserAction {
    QString action;
    std::optional<QString> selector;
    std::optional<QString> value;
    QString reason;

    bool operator==(const BrowserAction &) const = default;
    static Decoded<BrowserAction> fromJson(const QJsonValue &value, const QString &path = {});
    // An absent selector or value writes no key.
    QJsonObject toJson() const;
};

struct BrowserPlan {
    QString title = QStringLiteral("Browser Action");
    QString explanation;
    QList<BrowserAction> browserActions; // empty when missing or when any element fails
    QString finalNote;
    std::optional<RichOutput> richOutput;

    bool operator==(const BrowserPlan &) const = default;
    // Only "explanation" is required; everything else falls back or is dropped, except
    // an action list that is there but does not read: that fails the plan, since an
    // empty list would read as a finished objective.
    static Decoded<BrowserPlan> fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
};

} // namespace orv
