/*
 * Offers the choices of the toolbar chips, applies a pick, and estimates how full the model's
 * context window is. A pick needs an active tab: it changes that tab first and then writes the
 * setting, so without a tab neither changes. For the gauge, contextBreakdown gathers the token
 * counts into one Breakdown, and the functions after it derive the bar, colour, percentage and
 * texts from that value alone. They share one unclamped ratio, which keeps an overfull context
 * recognisable.
 */
#include "ui/agent/InputToolbarLogic.h"

#include "agent/TabKindRegistry.h"
#include "ai/ModelCapabilities.h"
#include "ai/ProviderAvailability.h"
#include "ai/ProviderSettings.h"
#include "app/AgentSessions.h"
#include "app/TabListState.h"
#include "app/TabOperations.h"
#include "config/AgentSettings.h"
#include "config/ConfigStore.h"
#include "platform/Graphemes.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalSessionManager.h"
#include "ui/agent/InputBarModels.h"

#include <QDir>
#include <QFile>

#include <cmath>

using namespace Qt::StringLiterals;

namespace orv::InputToolbarLogic {

QList<ProviderType> providerOptions(const ProviderAvailability *availability)
{
    // A check that finds no provider gives the same full list as no check at all, so the menu is
    // never empty.
    if (availability) {
        const QList<ProviderType> available = availability->availableProviders();
        if (!available.isEmpty())
            return available;
    }
    return {ProviderType::ollama, ProviderType::openAI, ProviderType::gemini};
}

QStringList modelOptions(const ProviderAvailability *availability, ProviderType provider)
{
    if (availability)
        return availability->availableModels(provider);
    // Unlike the providers, the models have no fallback list; callers must cope with an empty one,
    // as chooseProvider does.
    return {};
}

bool isValidatingModels(const ProviderAvailability *availability)
{
    // Also true before the first check has finished, so an empty list is not taken for a final
    // result. Without an availability object nothing is ever pending.
    return availability && (!availability->hasChecked() || availability->isValidatingModels());
}

void chooseProvider(const InputBarModels &models, ProviderType provider)
{
    if (!models.tabs.activeTab())
        return;
    ConfigStore &config = models.config;
    QString model = config.get(Settings::model(provider));
    const QStringList available = modelOptions(models.availability, provider);
    // The configured model stays only if it is in the list. An empty list, which is also what a
    // missing availability object gives, leads to the provider's default model. The replacement
    // goes to the tab only; the provider's model setting is not rewritten here.
    if (!available.contains(model))
        model = available.isEmpty() ? Settings::defaultModel(provider) : available.first();
    // Provider and model change in one modification, so the tab is not left between two calls with
    // a model chosen for another provider.
    models.tabs.modifyActiveTab([&](TerminalTab &tab) {
        tab.provider = provider;
        tab.model = model;
    });
    config.set(Settings::defaultProvider, provider);
}

void chooseModel(const InputBarModels &models, const QString &model)
{
    const auto tab = models.tabs.activeTab();
    if (!tab)
        return;
    // Model settings are kept per provider, so the tab's provider decides which one is written.
    // The model itself is not checked against the offered list.
    const ProviderType provider = tab->provider;
    models.tabs.modifyActiveTab([&](TerminalTab &t) { t.model = model; });
    models.config.set(Settings::model(provider), model);
    // The chosen model is probed again at once; a failure drops it from the menu.
    if (models.availability)
        models.availability->revalidateModel(model, provider);
}

void chooseApprovalMode(const InputBarModels &models, ApprovalMode mode)
{
    if (!models.tabs.activeTab())
        return;
    models.tabs.modifyActiveTab([&](TerminalTab &tab) { tab.approvalMode = mode; });
    models.config.set(Settings::defaultApprovalMode, mode);
}

namespace {

qint64 charsToTokens(qsizetype characters)
{
    // Rounds up, so that even a single character costs a token: 10 characters give 2.63 and count
    // as 3.
    return characters <= 0 ? 0 : qint64(std::ceil(double(characters) / 3.8));
}

// The project rules of a folder as the prompt carries them, none when there are none.
std::optional<QString> projectRules(const QString &directory)
{
    // The first usable file wins and the rest are not read. A missing or empty file has size 0 and
    // is passed over, as is one of 200,000 bytes or more or one that cannot be opened; the search
    // then goes on with the next name. The size is tested before opening, so a huge file is never
    // loaded.
    for (const QString &name : {u"AGENTS.md"_s, u"CLAUDE.md"_s, u".cursorrules"_s}) {
        QFile file(QDir(directory).filePath(name));
        if (file.size() > 0 && file.size() < 200'000 && file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.readAll());
    }
    return std::nullopt;
}

} // namespace

Breakdown contextBreakdown(const InputBarModels &models, const TabListState &tabList, TerminalSessionManager &shells,
                           const QString &inputText, const QList<FileAttachment> &attachments)
{
    Breakdown b;
    // These three parts need no tab. Without one the function returns just them, and the context
    // window keeps its initial value.
    b.reservedOutputTokens = 4000;
    b.attachmentTokens = ContextEstimator::attachmentTokens(attachments);
    b.userInputTokens = ContextEstimator::tokens(inputText);
    const auto tab = models.tabs.activeTab();
    if (!tab)
        return b;
    b.contextWindow = capabilities(tab->model).contextWindow;
    // Registers the session when there is none yet; no shell is started by that.
    QString terminalText;
    if (const auto session = shells.session(tabList.effectiveSessionId(*tab), tab->currentDirectory))
        terminalText = session->getTerminalText(50);
    b.terminalContextTokens = charsToTokens(Graphemes::count(terminalText));
    // What competes with the history for room, apart from the system prompt and the rules, which
    // fitToBudget receives as arguments of their own.
    const qint64 other = b.attachmentTokens + b.userInputTokens + ContextEstimator::tokens(terminalText);
    const std::optional<QString> rules = projectRules(tab->currentDirectory);
    const qint64 kindTokens = models.tabKinds.kind(tab->tabMode).systemPromptTokens;
    // Rules cost their own tokens plus a flat 80, and nothing is added when there are none: a kind
    // of 1000 tokens with rules of 500 gives 1580.
    b.systemPromptTokens = kindTokens + (rules ? ContextEstimator::tokens(*rules) + 80 : 0);
    // Only turns that fit the remaining budget count as conversation. The dropped ones are counted
    // in the shorter form of prior requests, so no turn is counted in both parts.
    if (const auto agent = models.agents.find(tab->id)) {
        const ContextEstimator::Fit fit = ContextEstimator::fitToBudget(agent->recentTurnsForPrompt(), b.contextWindow,
                                                                         kindTokens, other, rules);
        b.conversationTokens = ContextEstimator::conversationTokens(fit.kept);
        QList<PriorRequest> prior;
        // Takes the last 15 dropped turns at most: with 20 dropped, the loop runs from index 5 to
        // 19. The lower bound of 0 covers shorter lists, where the subtraction goes negative.
        for (qsizetype i = std::max<qsizetype>(0, fit.dropped.size() - 15); i < fit.dropped.size(); ++i)
            prior.append(PriorRequest::of(fit.dropped[i]));
        b.priorRequestTokens = ContextEstimator::priorRequestTokens(prior);
    }
    return b;
}

qint64 usedTokens(const Breakdown &b)
{
    // The output reserve counts as used, so the gauge is above zero even with an empty bar and no
    // history.
    return b.systemPromptTokens + b.conversationTokens + b.priorRequestTokens + b.attachmentTokens +
           b.terminalContextTokens + b.userInputTokens + b.reservedOutputTokens;
}

namespace {
double ratio(const Breakdown &b)
{
    // May exceed 1 when the parts outgrow the window. A window below 1 counts as unknown and gives
    // 0, which also avoids dividing by zero.
    return b.contextWindow < 1 ? 0 : double(usedTokens(b)) / double(b.contextWindow);
}
} // namespace

double fill(const Breakdown &b)
{
    // Clamped because a bar cannot be drawn beyond its full width; the label and the warnings use
    // the raw ratio.
    return std::clamp(ratio(b), 0.0, 1.0);
}

QString color(const Breakdown &b)
{
    if (b.contextWindow < 1)
        return u"green"_s;
    // Tested from the highest threshold down, each bound included. With a window of 8000, the
    // reserve of 4000 alone gives 0.5 and thus "yellow".
    const double r = ratio(b);
    if (r >= 0.9)
        return u"red"_s;
    if (r >= 0.7)
        return u"orange"_s;
    if (r >= 0.5)
        return u"yellow"_s;
    return u"green"_s;
}

QString percentLabel(const Breakdown &b)
{
    if (b.contextWindow < 1)
        return u"0%"_s;
    // Not clamped: 150,000 tokens in a window of 128,000 show as "117%". Because of the rounding,
    // 89.6% reads "90%" while the colour is still orange.
    return QString::number(qint64(std::round(ratio(b) * 100))) + u'%';
}

QString tokensLabel(const Breakdown &b)
{
    return ContextEstimator::formatTokens(usedTokens(b)) + u'/' + ContextEstimator::formatTokens(b.contextWindow);
}

QString tooltipText(const Breakdown &b)
{
    using ContextEstimator::formatTokens;
    QStringList lines{u"Janela: "_s + formatTokens(b.contextWindow) + u" tokens"_s,
                      u"Usado: "_s + formatTokens(usedTokens(b)) + u" ("_s + percentLabel(b) + u')',
                      QString(),
                      u"Detalhe:"_s,
                      u"• Sistema: "_s + formatTokens(b.systemPromptTokens),
                      u"• Histórico da aba: "_s + formatTokens(b.conversationTokens),
                      u"• Pedidos anteriores: "_s + formatTokens(b.priorRequestTokens),
                      u"• Anexos: "_s + formatTokens(b.attachmentTokens),
                      u"• Terminal: "_s + formatTokens(b.terminalContextTokens),
                      u"• Sua mensagem: "_s + formatTokens(b.userInputTokens),
                      u"• Reserva p/ resposta: "_s + formatTokens(b.reservedOutputTokens)};
    QString text = lines.join(u'\n');
    // Without a known window there is nothing to compare with, so no advice follows the figures.
    if (b.contextWindow < 1)
        return text;
    const double r = ratio(b);
    // The 0.9 and 0.7 steps match those of color(), so the advice changes along with the gauge.
    // The step at 1.0 exists only here, since a full context is already red.
    if (r >= 1.0)
        text += u"\n\n⚠️ Contexto cheio. Considere limpar o histórico ou usar um modelo com janela maior."_s;
    else if (r >= 0.9)
        text += u"\n\n⚠️ Próximo do limite. Mensagens longas podem ser truncadas."_s;
    else if (r >= 0.7)
        text += u"\n\nAtenção: histórico crescendo. Limpe se notar perda de qualidade."_s;
    return text;
}

} // namespace orv::InputToolbarLogic
