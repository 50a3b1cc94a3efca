#pragma once
// One piece of the context of a request to the agent (the tab's mode context, a failed
// command block, the other tabs, a capability scenario ...), tagged with where it came
// from, how important it is, whether it is secret and how fresh it is. ContextBudget
// packs a list of them. A plain value.
#include "platform/RawEnum.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

namespace orv {

struct ContextItem {
    enum class Origin {
        terminalBlock,
        editorBuffer,
        explorerSelection,
        gitState,
        planStep,
        evidence,
        memory,
        rule,
        skill,
        previousError,
        tabContext,
        workspace,
        capability,
    };
    // Ordered by their raw values: low < normal < high < essential.
    enum class Priority { essential = 3, high = 2, normal = 1, low = 0 };
    enum class Sensitivity { normal, secret };
    // Ordered by their raw values: historical < cached < current < direct.
    enum class Freshness { direct = 3, current = 2, cached = 1, historical = 0 };

    QUuid id = QUuid::createUuid();
    Origin origin = Origin::tabContext;
    QString text; // a text that starts with "===" is a whole prompt block
    QDateTime createdAt = QDateTime::currentDateTimeUtc();
    Priority priority = Priority::normal;
    Sensitivity sensitivity = Sensitivity::normal;
    Freshness freshness = Freshness::current;

    static QString label(Origin origin);
    static QString label(Freshness freshness);

    bool operator==(const ContextItem &) const = default;
    QJsonObject toJson() const;
    static std::optional<ContextItem> fromJson(const QJsonObject &object);
};

template <>
struct RawEnum<ContextItem::Origin> {
    using O = ContextItem::Origin;
    static constexpr std::pair<O, std::string_view> table[] = {
        {O::terminalBlock, "terminalBlock"}, {O::editorBuffer, "editorBuffer"}, {O::explorerSelection, "explorerSelection"},
        {O::gitState, "gitState"},           {O::planStep, "planStep"},         {O::evidence, "evidence"},
        {O::memory, "memory"},               {O::rule, "rule"},                 {O::skill, "skill"},
        {O::previousError, "previousError"}, {O::tabContext, "tabContext"},     {O::workspace, "workspace"},
        {O::capability, "capability"}};
};

template <>
struct RawEnum<ContextItem::Sensitivity> {
    using S = ContextItem::Sensitivity;
    static constexpr std::pair<S, std::string_view> table[] = {{S::normal, "normal"}, {S::secret, "secret"}};
};

} // namespace orv
