#pragma once
// Chooses which context items fit a size limit, most important first, and renders the
// chosen ones as prompt blocks in the order in which they arose. Secret items never
// reach a prompt. Sizes are estimated tokens: a text's characters divided by 4, at
// least 1 per item. Pure; any thread.
#include "agent/ContextItem.h"

#include <QList>
#include <QString>

namespace orv {

namespace ContextBudget {

// The limit a request's context is packed to: 1500 estimated tokens, 6000 characters.
inline constexpr int kRequestContextLimit = 1500;

struct Result {
    QList<ContextItem> included; // oldest first
    QList<ContextItem> excluded; // the secret items, then those that did not fit
    int estimatedTokens = 0;
};

int estimatedTokens(const ContextItem &item);

// Higher priority first, then fresher, then newer; an item that would pass the limit is
// left out and the walk goes on, so a smaller one further down may still fit.
Result fit(const QList<ContextItem> &items, int limit);

// Each item as its block ("=== <ORIGIN> (<freshness>) ===\n" + text, or the text itself
// when it is a whole block), joined by a blank line.
QString render(const QList<ContextItem> &items);

} // namespace ContextBudget

} // namespace orv
