#include "ui/agent/InputToolbarLogic.h"

#include "ai/ModelCapabilities.h"
#include "ai/ProviderAvailability.h"
#include "ai/ProviderSettings.h"
#include "app/AppState.h"
#include "app/AgentSessions.h"
#include "app/TabListState.h"
#include "config/AgentSettings.h"
#include "config/ConfigStore.h"
#include "platform/Graphemes.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalSessionManager.h"

#include <QDir>
#include <QFile>

#include <cmath>

using namespace Qt::StringLiterals;

namespace orv::InputToolbarLogic {

QList<ProviderType> providerOptions(const AppState &state)
{
    if (ProviderAvailability *availability = state.providerAvailability()) {
        const QList<ProviderType> available = availability->availableProviders();
        if (!available.isEmpty())
            return available;
    }
    return {ProviderType::ollama, ProviderType::openAI, ProviderType::gemini};
}

QStringList modelOptions(const AppState &state, ProviderType provider)
{
    if (ProviderAvailability *availability = state.providerAvailability())
        return availability->availableModels(provider);
    return {};
}

bool isValidatingModels(const AppState &state)
{
    ProviderAvailability *availability = state.providerAvailability();
    return availability && !availability->hasChecked();
}

void chooseProvider(AppState &state, ProviderType provider)
{
    if (!state.activeTab())
        return;
    ConfigStore &config = state.configStore();
    QString model = config.get(Settings::model(provider));
    const QStringList available = modelOptions(state, provider);
    if (!available.contains(model))
        model = available.isEmpty() ? Settings::defaultModel(provider) : available.first();
    state.modifyActiveTab([&](TerminalTab &tab) {
        tab.provider = provider;
        tab.model = model;
    });
    config.set(Settings::defaultProvider, provider);
}

void chooseModel(AppState &state, const QString &model)
{
    const auto tab = state.activeTab();
    if (!tab)
        return;
    const ProviderType provider = tab->provider;
    state.modifyActiveTab([&](TerminalTab &t) { t.model = model; });
    state.configStore().set(Settings::model(provider), model);
    // The probe of the chosen model belongs to the availability service's next refresh.
    state.refreshProviderAvailability();
}

void chooseApprovalMode(AppState &state, ApprovalMode mode)
{
    if (!state.activeTab())
        return;
    state.modifyActiveTab([&](TerminalTab &tab) { tab.approvalMode = mode; });
    state.configStore().set(Settings::defaultApprovalMode, mode);
}

QList<QuickAction> quickActions(TabMode mode)
{
    static const QList<QuickAction> terminal{
        {u"cpu"_s, u"CPU"_s, u"Mostre os processos que mais usam CPU agora."_s},
        {u"memorychip"_s, u"Memória"_s, u"Mostre o uso de memória e o que mais consome RAM."_s},
        {u"internaldrive"_s, u"Disco"_s, u"Mostre o espaço em disco e as maiores pastas da home."_s},
        {u"network"_s, u"Rede"_s, u"Verifique a conexão, mostre meu IP e teste a internet."_s},
        {u"wifi"_s, QString::fromUtf8("Wi\u2011Fi"), QString::fromUtf8("Mostre a rede Wi\u2011Fi, sinal e nome da rede.")},
        {u"globe"_s, u"DNS"_s, u"Mostre o DNS atual e teste a resolução."_s},
        {u"bolt.circle"_s, u"Portas"_s, u"Mostre as portas em escuta e os processos."_s},
        {u"trash.circle"_s, u"Caches"_s, u"Liste caches seguros para limpar, com tamanhos. Não apague."_s},
        {u"arrow.up.circle"_s, u"Login"_s, u"Liste apps que iniciam no login e como remover."_s},
        {u"battery.75percent"_s, u"Bateria"_s, u"Mostre saúde da bateria, ciclos e consumo."_s},
        {u"speedometer"_s, u"Mac lento?"_s, u"Meu Mac está lento: diagnostique CPU, memória, disco e itens de login."_s},
        {u"shippingbox"_s, u"Updates"_s, u"Verifique atualizações do sistema e do Homebrew."_s}};
    static const QList<QuickAction> git{
        {u"text.badge.checkmark"_s, u"Gerar commit"_s,
         u"analise os arquivos staged e gere uma mensagem de commit seguindo conventional commits"_s},
        {u"pencil.and.outline"_s, u"O que mudou?"_s,
         u"mostre um resumo de todas as mudanças no repositório (staged e unstaged) com detalhes por arquivo"_s},
        {u"arrow.up.circle"_s, u"Push"_s, u"faça push das mudanças para o remote"_s},
        {u"arrow.down.circle"_s, u"Pull & sync"_s, u"faça pull do remote e mostre se há conflitos ou mudanças novas"_s},
        {u"arrow.triangle.branch"_s, u"Criar branch"_s, u"crie uma nova branch baseada no que estou trabalhando"_s},
        {u"tray.and.arrow.down"_s, u"Stash"_s, u"salve minhas mudanças atuais em um stash"_s},
        {u"text.badge.checkmark"_s, u"Commit & push"_s, u"faça stage all, gere uma mensagem de commit, commite e push"_s},
        {u"clock.arrow.circlepath"_s, u"Histórico"_s, u"mostre o histórico recente de commits com detalhes"_s},
        {u"exclamationmark.triangle"_s, u"Conflitos"_s, u"verifique se há conflitos de merge e ajude a resolver"_s},
        {u"arrow.uturn.backward"_s, u"Desfazer último"_s, u"desfaça o último commit mantendo as mudanças (soft reset)"_s},
        {u"tag"_s, u"Criar tag"_s, u"crie uma tag de release para o commit atual"_s}};
    static const QList<QuickAction> explorer{
        {u"doc.text.magnifyingglass"_s, u"Resumo da pasta"_s,
         u"analise o conteúdo desta pasta e me dê um resumo do que é este projeto/diretório"_s},
        {u"arrow.up.arrow.down"_s, u"Maiores arquivos"_s, u"encontre os maiores arquivos neste diretório e subdiretórios"_s},
        {u"doc.on.doc"_s, u"Duplicados"_s, u"encontre arquivos duplicados neste diretório"_s},
        {u"trash.circle"_s, u"Limpar temporários"_s,
         u"encontre e liste arquivos temporários (.DS_Store, .tmp, __pycache__, node_modules, etc.) que podem ser removidos"_s},
        {u"terminal.fill"_s, u"Terminal aqui"_s, u"abra um terminal neste diretório"_s},
        {u"magnifyingglass"_s, u"Buscar no código"_s, u"busque TODOs e FIXMEs nos arquivos de código deste diretório"_s},
        {u"folder.badge.gearshape"_s, u"Organizar"_s,
         u"sugira uma organização para os arquivos desta pasta, agrupando por tipo"_s},
        {u"doc.zipper"_s, u"Comprimir"_s, u"comprima os arquivos selecionados em um arquivo zip"_s},
        {u"photo.stack"_s, u"Listar imagens"_s, u"encontre todas as imagens neste diretório e mostre um resumo com tamanhos"_s},
        {u"chart.pie"_s, u"Uso de espaço"_s,
         u"analise o uso de espaço em disco deste diretório e mostre os maiores consumidores"_s}};
    static const QList<QuickAction> editor{
        {u"doc.text.magnifyingglass"_s, u"Resumir arquivo"_s, u"resuma o conteúdo deste arquivo aberto"_s},
        {u"text.badge.checkmark"_s, u"Revisar"_s, u"revise este arquivo e aponte problemas, melhorias e possíveis bugs"_s},
        {u"text.quote"_s, u"Comentar"_s, u"adicione comentários explicativos nas partes mais importantes deste arquivo"_s},
        {u"arrow.triangle.2.circlepath"_s, u"Refatorar"_s,
         u"sugira refatorações para melhorar legibilidade e manutenção deste arquivo"_s},
        {u"character.cursor.ibeam"_s, u"Explicar trecho"_s, u"explique o que este arquivo faz, seção por seção"_s},
        {u"checkmark.seal"_s, u"Corrigir typos"_s, u"encontre e corrija erros de digitação e gramática neste arquivo"_s}};
    static const QList<QuickAction> disk{
        {u"trash.circle"_s, u"Por que sem espaço"_s,
         u"com a lista de vilões e este scan, por que o disco encheu e o que posso limpar agora?"_s},
        {u"chart.pie"_s, u"Maiores pastas"_s, u"quais pastas filhas mais consomem espaço neste scan?"_s},
        {u"doc.on.doc"_s, u"Top extensões"_s, u"quais extensões de arquivo mais ocupam espaço aqui?"_s},
        {u"trash.circle"_s, u"Limpeza segura"_s, u"o que posso apagar com segurança neste diretório?"_s},
        {u"shippingbox"_s, u"node_modules"_s, u"quanto node_modules e caches de dev ocupam neste scan?"_s}};
    static const QList<QuickAction> whatsapp{
        {u"text.bubble"_s, u"Resumir chat"_s, u"resuma esta conversa e liste pendências"_s},
        {u"arrowshape.turn.up.left"_s, u"Sugerir resposta"_s, u"sugira uma resposta profissional para a última mensagem"_s},
        {u"checklist"_s, u"Action items"_s, u"extraia action items e prazos desta conversa"_s}};
    static const QList<QuickAction> mosaic{
        {u"terminal.fill"_s, u"Status git"_s, u"no terminal focado, rode git status -sb"_s},
        {u"folder.fill"_s, u"Resumo pasta"_s, u"descreva o projeto na pasta do explorer"_s},
        {u"hammer.fill"_s, u"Build"_s, u"no terminal focado, rode o build do projeto"_s}};
    switch (mode) {
    case TabMode::explorer: return explorer;
    case TabMode::mosaic: return mosaic;
    case TabMode::git: return git;
    case TabMode::diskAnalyzer: return disk;
    case TabMode::whatsapp: return whatsapp;
    case TabMode::textEditor: return editor;
    default: return terminal;
    }
}

QString quickActionColor(TabMode mode)
{
    switch (mode) {
    case TabMode::explorer: return u"cyan"_s;
    case TabMode::mosaic: return u"indigo"_s;
    case TabMode::git: return u"orange"_s;
    case TabMode::diskAnalyzer: return u"mint"_s;
    case TabMode::whatsapp: return u"green"_s;
    case TabMode::textEditor: return u"purple"_s;
    default: return u"accent"_s;
    }
}

qint64 systemPromptBase(TabMode mode)
{
    switch (mode) {
    case TabMode::terminal: return 1900;
    case TabMode::explorer: return 1400;
    case TabMode::mosaic: return 1900;
    case TabMode::git: return 1700;
    case TabMode::diskAnalyzer: return 1450;
    case TabMode::whatsapp: return 1500;
    case TabMode::textEditor: return 1600;
    default: return 0;
    }
}

namespace {

qint64 charsToTokens(qsizetype characters)
{
    return characters <= 0 ? 0 : qint64(std::ceil(double(characters) / 3.8));
}

// The project rules of a folder as the prompt carries them, none when there are none.
std::optional<QString> projectRules(const QString &directory)
{
    for (const QString &name : {u"AGENTS.md"_s, u"CLAUDE.md"_s, u".cursorrules"_s}) {
        QFile file(QDir(directory).filePath(name));
        if (file.size() > 0 && file.size() < 200'000 && file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.readAll());
    }
    return std::nullopt;
}

} // namespace

Breakdown contextBreakdown(AppState &state, const QString &inputText, const QList<FileAttachment> &attachments)
{
    Breakdown b;
    b.reservedOutputTokens = 4000;
    b.attachmentTokens = ContextEstimator::attachmentTokens(attachments);
    b.userInputTokens = ContextEstimator::tokens(inputText);
    const auto tab = state.activeTab();
    if (!tab)
        return b;
    b.contextWindow = capabilities(tab->model).contextWindow;
    // Registers the session when there is none yet; no shell is started by that.
    QString terminalText;
    if (const auto session =
            state.sessionManager().session(state.tabList().effectiveSessionId(*tab), tab->currentDirectory))
        terminalText = session->getTerminalText(50);
    b.terminalContextTokens = charsToTokens(Graphemes::count(terminalText));
    const qint64 other = b.attachmentTokens + b.userInputTokens + ContextEstimator::tokens(terminalText);
    const std::optional<QString> rules = projectRules(tab->currentDirectory);
    b.systemPromptTokens = systemPromptBase(tab->tabMode) + (rules ? ContextEstimator::tokens(*rules) + 80 : 0);
    if (const auto agent = state.agents().find(tab->id)) {
        const ContextEstimator::Fit fit = ContextEstimator::fitToBudget(agent->recentTurnsForPrompt(), b.contextWindow,
                                                                         tab->tabMode, other, rules);
        b.conversationTokens = ContextEstimator::conversationTokens(fit.kept);
        QList<PriorRequest> prior;
        for (qsizetype i = std::max<qsizetype>(0, fit.dropped.size() - 15); i < fit.dropped.size(); ++i)
            prior.append(PriorRequest::of(fit.dropped[i]));
        b.priorRequestTokens = ContextEstimator::priorRequestTokens(prior);
    }
    return b;
}

qint64 usedTokens(const Breakdown &b)
{
    return b.systemPromptTokens + b.conversationTokens + b.priorRequestTokens + b.attachmentTokens +
           b.terminalContextTokens + b.userInputTokens + b.reservedOutputTokens;
}

namespace {
double ratio(const Breakdown &b)
{
    return b.contextWindow < 1 ? 0 : double(usedTokens(b)) / double(b.contextWindow);
}
} // namespace

double fill(const Breakdown &b)
{
    return std::clamp(ratio(b), 0.0, 1.0);
}

QString color(const Breakdown &b)
{
    if (b.contextWindow < 1)
        return u"green"_s;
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
    if (b.contextWindow < 1)
        return text;
    const double r = ratio(b);
    if (r >= 1.0)
        text += u"\n\n⚠️ Contexto cheio. Considere limpar o histórico ou usar um modelo com janela maior."_s;
    else if (r >= 0.9)
        text += u"\n\n⚠️ Próximo do limite. Mensagens longas podem ser truncadas."_s;
    else if (r >= 0.7)
        text += u"\n\nAtenção: histórico crescendo. Limpe se notar perda de qualidade."_s;
    return text;
}

} // namespace orv::InputToolbarLogic
