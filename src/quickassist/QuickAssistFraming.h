#pragma once
// What refines a request beyond its action: who reads the result (with a paragraph of
// register guidance), what a reply must do, the one-click follow-up chips, and how
// much of the text around a selection a request treats. Pure; any thread.
#include "models/QuickAssistAction.h"
#include "platform/RawEnum.h"
#include "quickassist/QuickAssistIntent.h"

#include <QList>
#include <QString>

#include <optional>

namespace orv {

struct QuickAssistContext;

enum class QuickAssistAudience {
    myself, colleague, team, leadership, executive, client, vendor, candidate, wider, codingAgent, unknown
};
template <>
struct RawEnum<QuickAssistAudience> {
    using A = QuickAssistAudience;
    static constexpr std::pair<A, std::string_view> table[] = {
        {A::myself, "myself"},     {A::colleague, "colleague"}, {A::team, "team"},
        {A::leadership, "leadership"}, {A::executive, "executive"}, {A::client, "client"},
        {A::vendor, "vendor"},     {A::candidate, "candidate"}, {A::wider, "wider"},
        {A::codingAgent, "codingAgent"}, {A::unknown, "unknown"}};
};
QString label(QuickAssistAudience audience);
QString guidance(QuickAssistAudience audience);
QuickAssistAudience inferAudience(const QuickAssistSignals &signals, QuickAssistSituation situation);

enum class QuickAssistReplyIntent { accept, decline, askTime, question, thank, chase, disagree, negotiate };
template <>
struct RawEnum<QuickAssistReplyIntent> {
    using A = QuickAssistReplyIntent;
    static constexpr std::pair<A, std::string_view> table[] = {
        {A::accept, "accept"},     {A::decline, "decline"}, {A::askTime, "askTime"},
        {A::question, "question"}, {A::thank, "thank"},     {A::chase, "chase"},
        {A::disagree, "disagree"}, {A::negotiate, "negotiate"}};
};
QString label(QuickAssistReplyIntent intent);
QString instruction(QuickAssistReplyIntent intent);
// accept, decline, askTime, chase: the intents the reply bar puts first.
QList<QuickAssistReplyIntent> primaryReplyIntents();

struct QuickAssistFollowUp {
    QString id;
    QString label;
    QString instruction;
    bool rewrites = false;

    // The thirteen chips, in the order the settings list them.
    static const QList<QuickAssistFollowUp> &catalog();
    static std::optional<QuickAssistFollowUp> byId(const QString &id);
    // The chips offered after a result of `action` (none: a typed instruction).
    static QList<QuickAssistFollowUp> suggestions(std::optional<QuickAssistAction> action);
    bool operator==(const QuickAssistFollowUp &) const = default;
};

enum class QuickAssistApplyScope { selection, sentence, paragraph, field };
template <>
struct RawEnum<QuickAssistApplyScope> {
    using A = QuickAssistApplyScope;
    static constexpr std::pair<A, std::string_view> table[] = {
        {A::selection, "selection"}, {A::sentence, "sentence"}, {A::paragraph, "paragraph"}, {A::field, "field"}};
};

namespace QuickAssistScope {
QString label(QuickAssistApplyScope scope);
QuickAssistApplyScope infer(QuickAssistOrigin origin, const QString &selection,
                            const std::optional<QuickAssistContext> &context);
QList<QuickAssistApplyScope> options(const QString &selection, const std::optional<QuickAssistContext> &context);
QString text(QuickAssistApplyScope scope, const QString &selection, const std::optional<QuickAssistContext> &context);
bool isSingleWord(const QString &text);
// Positions (UTF-16 indexes) in `before` where the sentence starts, in `after` where it ends.
qsizetype sentenceStart(const QString &before);
qsizetype sentenceEnd(const QString &after);
} // namespace QuickAssistScope

} // namespace orv
