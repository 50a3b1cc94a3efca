/*
 * Builds the context text that goes with one agent request. The sources flow through items(),
 * which turns those that are filled in into ContextItems with an origin, a priority and a
 * freshness, then through ContextBudget, which fits the list to the limit and renders it. Masking
 * of session secrets comes last, on the finished text.
 */
#include "agent/RequestContext.h"

#include "agent/CapabilityScenarioCatalog.h"
#include "agent/ContextBudget.h"
#include "agent/PromptText.h"
#include "safety/SecretRedactor.h"
#include "safety/SessionSecretValues.h"
#include "terminal/TerminalBlock.h"

namespace orv::RequestContext {

using namespace Qt::StringLiterals;

namespace {

ContextItem item(ContextItem::Origin origin, QString text, ContextItem::Priority priority,
                 ContextItem::Freshness freshness, QDateTime createdAt = QDateTime::currentDateTimeUtc())
{
    ContextItem i;
    i.origin = origin;
    i.text = std::move(text);
    i.priority = priority;
    i.freshness = freshness;
    i.createdAt = std::move(createdAt);
    return i;
}

// A block without an exit code reads "exit -1". Only the last 40 lines of its output go in.
QString failedBlockText(const TerminalBlock &block)
{
    // A command line may carry a token typed inline; it goes to the model masked.
    return u"$ "_s + SecretRedactor::redact(block.command).text + u"\nexit "_s +
           QString::number(block.exitCode.value_or(-1)) + u'\n' +
           PromptText::fenced(UntrustedContent::Origin::terminalOutput, block.command,
                              PromptText::lastLines(block.output, 40));
}

} // namespace

QList<ContextItem> items(const Sources &sources)
{
    using O = ContextItem::Origin;
    using P = ContextItem::Priority;
    using F = ContextItem::Freshness;
    QList<ContextItem> list;
    if (!sources.modeContext.isEmpty())
        list.append(item(O::tabContext, sources.modeContext, P::essential, F::current));
    if (!sources.globalContext.isEmpty())
        list.append(item(O::workspace, sources.globalContext, P::normal, F::current));
    if (const std::optional<CapabilityScenario> scenario =
            CapabilityScenarioCatalog::match(sources.userMessage, sources.tabMode)) {
        const QString guidance = CapabilityScenarioCatalog::guidance(*scenario);
        // A matched scenario without guidance adds no item.
        if (!guidance.isEmpty())
            list.append(item(O::capability, guidance, P::high, F::current));
    }
    // With five blocks this is mid(3), the last two; with one block the maximum turns -1 into 0
    // and that block is used.
    for (const TerminalBlock &block :
         sources.failedBlocks.mid(std::max<qsizetype>(0, sources.failedBlocks.size() - 2)))
        list.append(item(O::terminalBlock, failedBlockText(block), P::high, F::direct,
                         block.finishedAt.value_or(block.startedAt)));
    return list;
}

QString assemble(const Sources &sources)
{
    // Fitting happens before masking, so the limit is measured on the unmasked text and the final
    // length may differ from it.
    const QString text =
        ContextBudget::render(ContextBudget::fit(items(sources), ContextBudget::kRequestContextLimit).included);
    // Another tab, an editor or a listing may show a value the user typed into a shell.
    return sources.secrets ? sources.secrets->mask(text) : text;
}

} // namespace orv::RequestContext
