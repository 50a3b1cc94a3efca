/*
 * Ties a plan to what the user asked for, on both sides of the model's answer. fittedUserBlock
 * shapes the request beforehand; weakUnderstandingReason and repeatingFailedApproach read the
 * resulting plan and give a reason for refusal, or nothing when it passes. The second check works
 * on text: it cuts the failure section out of the message, collects the commands in backticks and
 * compares their approach classes with those of the plan.
 */
#include "agent/RequestFit.h"

#include "agent/AgentScratchStore.h"
#include "agent/PlanTemplate.h"
#include "agent/PromptEnvironment.h"
#include "models/AgentPlan.h"
#include "models/ConversationTurn.h"
#include "platform/Graphemes.h"

#include <QRegularExpression>

namespace orv::RequestFit {

using namespace Qt::StringLiterals;

QString fittedUserBlock(const QString &message, const PromptEnvironment &environment)
{
    QString block = u"Pedido do usuário: "_s + environment.scratchStore().compactUserText(message, u"pedido"_s);
    // Decided on the full message, not on the compacted text that goes into the block.
    if (PlanTemplate::requiresExecutableAction(message, {})) {
        block += u"\n\n=== AJUSTE ANTES DO PLANO ===\nReescreva a necessidade em `analysis.understood` (não copie o "
                 u"texto). Cite em `analysis.observed` o que já é visível (falha, arquivo atual, perfil do "_s +
                 environment.platform.machine +
                 u"). Só "
                 u"depois emita commands com ferramenta nativa. Se o contexto mostra uma falha, mude de abordagem.\n"
                 u"=== FIM AJUSTE ==="_s;
    }
    return block;
}

bool needsNeedRestatement(const QString &message)
{
    if (PlanTemplate::isWallpaperRequest(message))
        return true;
    // The markers below are written in lower case because they are searched in the lowered
    // message.
    const QString lower = message.toLower();
    return lower.contains(u"o que falhou:") || lower.contains(u"parou no meio");
}

std::optional<QString> weakUnderstandingReason(const AgentPlan &plan, const QString &userMessage)
{
    const QString understood = plan.analysis ? plan.analysis->understood.trimmed() : QString();
    if (understood.isEmpty())
        return u"pedido de mudança sem analysis.understood (o que o usuário precisa)"_s;
    // A missing analysis leaves understood empty and has returned above, so the pointer is set
    // here.
    const QString target = plan.analysis->target.trimmed();
    if (target.isEmpty())
        return u"pedido de mudança sem analysis.target"_s;
    if (PlanTemplate::isWallpaperRequest(userMessage)) {
        const QString lower = understood.toLower();
        // One word is enough, matched as a substring: "papel de parede" passes through "papel".
        static const QString words[] = {u"wallpaper"_s, u"papel"_s, u"fundo"_s, u"desktop"_s, u"tela"_s};
        if (std::none_of(std::begin(words), std::end(words), [&](const QString &w) { return lower.contains(w); }))
            return u"pedido de fundo: analysis.understood tem que nomear o papel de parede/desktop"_s;
    }
    return std::nullopt;
}

std::optional<QString> failedSection(const QString &text)
{
    const qsizetype start = text.indexOf(u"o que falhou:"_s, 0, Qt::CaseInsensitive);
    if (start < 0)
        return std::nullopt;
    // Without the closing phrase the section runs to the end of the text. The opening marker stays
    // part of it.
    const qsizetype end = text.indexOf(u"Proponha um plano"_s, start + 1, Qt::CaseInsensitive);
    return end < 0 ? text.mid(start) : text.mid(start, end - start);
}

QStringList backtickCommands(const QString &text)
{
    QStringList commands;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(u'`', from);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(u'`', open + 1);
        if (close < 0)
            break;
        const QString candidate = text.mid(open + 1, close - open - 1);
        // Short snippets are dropped: `ls` is skipped, while `rm -rf x`, with exactly 8
        // characters, is kept.
        if (Graphemes::count(candidate) >= 8)
            commands.append(candidate);
        from = close + 1;
    }
    return commands;
}

// The first match wins, so a script that imports PIL and also calls convert counts as pillow.
ApproachClass approachClass(const QString &command)
{
    const QString lower = command.toLower();
    static const QRegularExpression imageMagick(u"\\b(convert|magick)\\b"_s,
                                                QRegularExpression::UseUnicodePropertiesOption);
    if (lower.contains(u"from pil") || lower.contains(u"import pil") || lower.contains(u"pillow"))
        return ApproachClass::pillow;
    if (imageMagick.match(lower).hasMatch())
        return ApproachClass::imagemagick;
    if (lower.contains(u"padcolor") && lower.contains(u'#'))
        return ApproachClass::sipsPadHex;
    return ApproachClass::other;
}

QSet<ApproachClass> approachClasses(const QString &textWithFailedSection)
{
    QSet<ApproachClass> classes;
    const std::optional<QString> section = failedSection(textWithFailedSection);
    if (!section)
        return classes;
    for (const QString &command : backtickCommands(*section)) {
        const ApproachClass c = approachClass(command);
        // Storing other would make two unrelated commands look like the same approach.
        if (c != ApproachClass::other)
            classes.insert(c);
    }
    return classes;
}

// If the section quotes `magick a.png b.png`, a plan with `convert c.png d.jpg` is refused,
// because both are imagemagick. A message without a failure section never refuses a plan here.
std::optional<QString> repeatingFailedApproach(const AgentPlan &plan, const QString &userMessage)
{
    const QSet<ApproachClass> classes = approachClasses(userMessage);
    if (classes.isEmpty())
        return std::nullopt;
    for (const AgentCommand &command : plan.commands) {
        const ApproachClass c = approachClass(command.command);
        if (c != ApproachClass::other && classes.contains(c))
            return u"repete a abordagem que já falhou ("_s + toRaw(c) + u')';
    }
    return std::nullopt;
}

} // namespace orv::RequestFit
