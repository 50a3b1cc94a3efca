/*
 * Assembles the messages sent to the model from one AgentInput and the environment the builder
 * holds. buildMessages makes the system and user pair, either for the browser or for a tab, whose
 * prompt entry is given this builder so that it can reuse the shared pieces; buildParts turns that
 * pair into content parts and adds the pictures. The tool-calling prompts are built by separate
 * methods from the same pieces. Personal blocks are loaded for the current directory and handed
 * down, so that one load serves a whole message pair.
 */
#include "agent/PromptBuilder.h"

#include "agent/AgentScratchStore.h"
#include "agent/PlanTemplate.h"
#include "agent/PromptShared.h"
#include "agent/PromptText.h"
#include "agent/RequestFit.h"
#include "agent/RoleTexts.h"
#include "models/AgentInput.h"
#include "models/FileAttachment.h"

#include <QStringList>

namespace orv {

using namespace Qt::StringLiterals;

PromptBuilder::PromptBuilder(PromptEnvironment environment) : m_environment(std::move(environment)) {}

// Returns nothing for an empty terminal, so the title and the end text never frame an empty
// section. Otherwise it keeps the last `lines` lines and fences them as terminal output, with the
// title and the end text outside the fence.
QString PromptBuilder::terminalTail(const AgentInput &input, qsizetype lines, const QString &title, const QString &end)
{
    if (input.terminalContext.isEmpty())
        return {};
    return title + PromptText::fenced(UntrustedContent::Origin::terminalOutput, u"terminal da aba"_s,
                                      PromptText::lastLines(input.terminalContext, lines)) +
           end;
}

QString PromptBuilder::compacted(const QString &request) const
{
    return m_environment.scratchStore().compactUserText(request, u"pedido"_s);
}

QString PromptBuilder::environmentLines(const AgentInput &input) const
{
    return u"System: "_s + input.operatingSystem + u"\nShell: "_s + input.shell + u"\nCurrent directory: "_s +
           input.currentDirectory + u'\n';
}

QString PromptBuilder::scratchLine() const
{
    return u"Scratch (volume grande): "_s + m_environment.scratchStore().rootDirectory() +
           u" — write_file neste path é permitido no PRE. Referencie o arquivo; não cole o texto no JSON."_s;
}

// Joins the two without a separator, so each block has to bring its own line breaks. The user
// prompts and baseContextHeader all go through here, which keeps memory ahead of history in each
// of them.
QString PromptBuilder::memoryAndHistory(const AgentInput &input, const PersonalBlocks &personal) const
{
    return personal.memoryBlock + buildConversationHistoryBlock(input.conversationTurns, input.priorRequests);
}

QString PromptBuilder::attachmentBlocks(const QList<FileAttachment> &attachments) const
{
    QString blocks;
    for (const FileAttachment &attachment : attachments)
        blocks += m_environment.scratchStore().attachmentPromptBlock(attachment);
    return blocks;
}

// Recognises "[SKILL: name]", further text, then a blank line and "User request: " with the
// request. For "[SKILL: review]" the name starts at index 8 and the bracket is at 14, so mid(8, 6)
// gives "review". Anything that does not fit gives nullopt, and buildUserPrompt then treats the
// message as an ordinary request.
std::optional<PromptBuilder::SkillRequest> PromptBuilder::buildSkillContext(const QString &message) const
{
    static const QString prefix = u"[SKILL: "_s;
    if (!message.startsWith(prefix))
        return std::nullopt;
    const QStringList pieces = message.split(u"\n\nUser request: "_s);
    // Exactly two pieces are required. A request that itself contains the separator splits into
    // three and is handled as an ordinary message.
    if (pieces.size() != 2)
        return std::nullopt;
    const qsizetype close = pieces[0].indexOf(u']', prefix.size());
    // findSkill is a callback that may be unset, so it has to be tested before the call below.
    if (close < 0 || !m_environment.findSkill)
        return std::nullopt;
    const std::optional<SkillInfo> skill = m_environment.findSkill(pieces[0].mid(prefix.size(), close - prefix.size()));
    if (!skill)
        return std::nullopt;
    return SkillRequest{*skill, pieces[1]};
}

// Gives text only when the message leans on an earlier request. It compares the effective
// objective with the message: if they are equal there is nothing to continue and the result is
// empty.
QString PromptBuilder::continuityBlock(const AgentInput &input) const
{
    const QString objective = PlanTemplate::effectiveObjective(input.userMessage, input.conversationTurns);
    if (objective == input.userMessage)
        return {};
    // Tested before the follow-up, so a message that counts as both gets the wording for an
    // acknowledgement.
    if (PlanTemplate::isShortAcknowledgment(input.userMessage)) {
        return u"=== CONTINUIDADE DESTA ABA ===\nA mensagem atual (\""_s + input.userMessage +
               u"\") é só confirmação. O pedido em aberto é:\n"_s + objective +
               u"\nO turno anterior NÃO comprovou esse objetivo. Continue-o AGORA com actions. Proibido plano vazio "
               u"de \"confirmação recebida\".\n=== FIM CONTINUIDADE ==="_s;
    }
    if (PlanTemplate::isStatusFollowUp(input.userMessage)) {
        return u"=== CONTINUIDADE DESTA ABA ===\nO usuário pergunta se o trabalho anterior concluiu. Pedido "
               u"original:\n"_s +
               objective +
               u"\nResponda com a verdade. Exit 0 de `pgrep`/`ps` NÃO é conclusão. Se o processo que deveria ter "
               u"parado ainda aparece, o objetivo NÃO foi atingido — diga isso. Critério: processState/pathExists do "
               u"pedido original, não exitCode da checagem.\n=== FIM CONTINUIDADE ==="_s;
    }
    return {};
}

// Places the continuity text, the machine's hint and the request in that order, with the request
// last. Empty parts are dropped before joining, so they leave no stray blank lines.
QString PromptBuilder::closingUserBlock(const AgentInput &input) const
{
    const QString objective = PlanTemplate::effectiveObjective(input.userMessage, input.conversationTurns);
    QStringList parts;
    // The hint is looked up for the objective, not for the message: after a bare "ok" it still
    // concerns the request being continued. The request block keeps the message as the user wrote
    // it.
    for (const QString &part : {continuityBlock(input), PlanTemplate::preflightHint(objective, m_environment),
                                RequestFit::fittedUserBlock(input.userMessage, m_environment)}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(u"\n\n"_s);
}

// Context comes first and the request near the end, followed by one fixed reminder. Each optional
// section is added only when it has content.
QString PromptBuilder::buildUserPrompt(const AgentInput &input, const PersonalBlocks &personal) const
{
    QString prompt = environmentLines(input) + scratchLine() + u'\n';
    prompt += memoryAndHistory(input, personal);
    prompt += terminalTail(input, 50, u"=== CURRENT TERMINAL OUTPUT (last lines) ===\n"_s,
                           u"\n=== END OF TERMINAL OUTPUT ===\n\nUse this terminal context to understand the current "
                           u"state. The user may refer to something visible in the terminal.\n"_s);
    if (!input.mcpToolsContext.isEmpty())
        prompt += u'\n' + input.mcpToolsContext + u"\n\n"_s;
    prompt += attachmentBlocks(input.fileAttachments);
    if (!input.fileAttachments.isEmpty()) {
        prompt += u"IMPORTANT: The user attached "_s + QString::number(input.fileAttachments.size()) +
                  u" file(s). Read their contents carefully and use them as primary context.\nIf it's a manual or "
                  u"guide, generate commands to execute each step described in it.\nIf it's a config file, analyze it "
                  u"and suggest or apply changes.\nIf it's code, analyze it and help the user with their request.\n"_s;
    }
    // With a skill, its instruction frames the request and only the text after the separator is
    // passed on. The continuity block belongs to the other branch, so a skill request does not get
    // one.
    if (const std::optional<SkillRequest> skill = buildSkillContext(input.userMessage)) {
        prompt += u"=== ACTIVE SKILL: "_s + skill->skill.name + u" ===\n"_s + skill->skill.instruction +
                  u"\n=== END SKILL ===\n\nUser request: "_s + compacted(skill->message) +
                  u"\n\nIMPORTANT: Follow the skill instructions above as your primary context for this request."_s;
    } else {
        const QString continuity = continuityBlock(input);
        if (!continuity.isEmpty())
            prompt += continuity + u"\n\n"_s;
        prompt += u"User request: "_s + compacted(input.userMessage);
    }
    // Only this fixed text goes through the substitution, not the prompt built so far, so a marker
    // such as {packageManager} inside the user's own words is not replaced by this step.
    prompt += m_environment.platform.apply(
        u"\n\nPedido simples: comando nativo curto (ls, pwd, command -v, {packageManager} --version). Sem banner ANSI "
        u"nem script Python. Apresentação extra só em richOutput."_s);
    return prompt;
}

// Ends after the attachments and does not contain the request; the caller has to append it. Empty
// extra or MCP context is skipped together with its blank line.
QString PromptBuilder::baseContextHeader(const AgentInput &input, const PersonalBlocks &personal,
                                         const QString &extraContext, const QString &mcp) const
{
    QString prompt = environmentLines(input) + scratchLine() + u'\n';
    prompt += memoryAndHistory(input, personal);
    if (!extraContext.isEmpty())
        prompt += extraContext + u"\n\n"_s;
    if (!mcp.isEmpty())
        prompt += mcp + u"\n\n"_s;
    prompt += attachmentBlocks(input.fileAttachments);
    return prompt;
}

QList<ChatMessage> PromptBuilder::buildMessages(const AgentInput &input, TabMode tabMode,
                                                const QString &contextExtra) const
{
    const PersonalBlocks personal = m_environment.personal(input.currentDirectory);
    const TabPrompt prompt = m_environment.tabPrompt(tabMode);
    // The personal block leads, then the header shared by the tabs, then the role of this tab.
    const QString system = personal.systemBlock + PromptShared::header(tabMode, std::nullopt, m_environment) +
                           prompt.role(m_environment.platform);
    return {ChatMessage{u"system"_s, system}, ChatMessage{u"user"_s, prompt.user(*this, input, contextExtra, personal)}};
}

QList<ChatMessage> PromptBuilder::buildMessages(const AgentInput &input) const
{
    // Browser mode is looked at in this overload only; calling the other one directly always
    // builds the prompt of the given tab. The browser pair uses neither the shared header nor
    // contextExtra from this level.
    if (!input.isBrowserMode)
        return buildMessages(input, input.tabMode, input.contextExtra);
    const PersonalBlocks personal = m_environment.personal(input.currentDirectory);
    return {ChatMessage{u"system"_s, personal.systemBlock + browserRoleText()},
            ChatMessage{u"user"_s, buildBrowserUserPrompt(input, personal)}};
}

// Starts from the text pair of buildMessages and appends pictures to the last message, which is
// the user's, so they follow the text that refers to them.
QList<LLMMessage> PromptBuilder::buildParts(const AgentInput &input, TabMode tabMode,
                                            const QString &contextExtra) const
{
    const QList<ChatMessage> pair = buildMessages(input, tabMode, contextExtra);
    QList<LLMMessage> messages;
    for (const ChatMessage &message : pair)
        messages.append(LLMMessage{message.role.isEmpty() ? u"user"_s : message.role,
                                   {ContentPart::fromText(message.content)}});
    // last() below needs a list that is not empty.
    if (messages.isEmpty())
        return messages;

    QStringList unreadable;
    for (const FileAttachment &attachment : input.fileAttachments) {
        if (attachment.fileType != FileAttachment::AttachmentType::image)
            continue;
        // A missing encoder counts the same as a failed encoding: the picture ends up in the
        // notice and is not silently lost.
        const std::optional<EncodedImage> image =
            m_environment.encodeImage ? m_environment.encodeImage(attachment.originalPath) : std::nullopt;
        if (image)
            messages.last().content.append(ContentPart::image(image->mime, image->base64));
        else
            unreadable.append(PromptText::inlineName(attachment.fileName));
    }
    // The text already holds a block for every attachment, including pictures that could not be
    // encoded, so the model has to be told which ones it cannot see. With two pictures and one
    // failure the message gets one image part and then one notice naming the other.
    if (!unreadable.isEmpty()) {
        messages.last().content.append(ContentPart::fromText(
            u"[Aviso: não foi possível processar a(s) imagem(ns) "_s + unreadable.join(u", "_s) +
            u" — o conteúdo visual NÃO foi enviado nesta mensagem, mesmo que o bloco de anexo acima sugira isso. "
            u"Considere apenas o nome do arquivo como contexto.]"_s));
    }
    return messages;
}

QList<ChatMessage> PromptBuilder::buildRepairPrompt(const QString &rawResponse) const
{
    return planRepairMessages(rawResponse);
}

// Takes the platform as an argument and uses nothing from the builder. The literal opens with line
// breaks so that the section stands apart from the text it is appended to.
QString PromptBuilder::toolCallingSection(const PromptPlatform &platform)
{
    return platform.apply(uR"TXT(

=== TOOL CALLING (MUITO IMPORTANTE) ===
Você pode chamar tools antes de dar o JSON final.
FLUXO CORRETO:
1. Primeiro use as tools para coletar o que precisa (ex.: get_system_info, get_disk_usage, get_process_list, list_directory, read_file, search_files) — quantas forem necessárias.
2. Depois responda com o JSON do plano descrito acima.

REGRAS DAS TOOLS:
- Tools são para ler e coletar (get_*, read_*, list_*, search_*).
- Para analisar ou reorganizar uma árvore inteira use inventory_directory: search_files("*") é limitado.
- Nunca use execute_command como tool para mudanças.
- Ações que mudam o sistema (instalar pacotes, criar arquivos, reiniciar serviços, send_email) nunca vão nas tools da fase de planejamento.
- send_email, lembretes e agenda vão em orvToolCalls do JSON final, depois das evidências.
- As tools são para COLETAR CONTEXTO, os commands do plan são para AGIR.

QUANDO USAR TOOLS vs COMMANDS:
- Versão do sistema → get_system_info (tool)
- Processos rodando → get_process_list (tool)
- Conteúdo de um arquivo → read_file (tool)
- Espaço em disco → get_disk_usage (tool)
- Instalar pacote do {packageManager} → commands, ou manage_packages em orvToolCalls
- Modelo do Ollama → "ollama pull nome:tag" em commands; se o CLI falta no perfil, "{ollamaInstall}" e uma alternativa nativa no mesmo JSON
- Reiniciar um serviço → commands
- Criar ou alterar um arquivo → commands

RESPOSTA FINAL (CRÍTICO - LEIA COM ATENÇÃO):
- A resposta final TEM que ser o JSON do plano.
- REGRA OBRIGATÓRIA: Você DEVE incluir os dados coletados pelas tools na resposta final.
- Nunca só uma promessa ("os dados serão exibidos em breve", "vamos listar...").
- Sempre os dados reais em richOutput e/ou explanation: rede de get_network_info numa table ou na explanation, processos de get_process_list numa table, disco de get_disk_usage como metrics e chart.
- Dados brutos das tools viram tables, metrics e charts.

Se as tools já coletaram tudo e não falta nada a fazer, commands é []; ações que ainda precisam do terminal vão em commands como sempre.)TXT"_s);
}

QString PromptBuilder::buildToolCallingSystemPrompt(TabMode tabMode) const
{
    // The tool section has to come last: it tells the model to answer with the plan's JSON
    // "descrito acima", so the description must precede it. Unlike buildMessages, this does not
    // prepend the personal system block.
    return PromptShared::header(tabMode, std::nullopt, m_environment) + RoleTexts::roleText(tabMode, m_environment) +
           toolCallingSection(m_environment.platform);
}

// Loads the personal blocks itself; a caller that already has them uses the overload below and
// avoids a second load.
QString PromptBuilder::buildToolCallingUserPrompt(const AgentInput &input) const
{
    return buildToolCallingUserPrompt(input, m_environment.personal(input.currentDirectory));
}

QString PromptBuilder::buildToolCallingUserPrompt(const AgentInput &input, const PersonalBlocks &personal) const
{
    QString prompt = u"Sistema: "_s + input.operatingSystem + u"\nShell: "_s + input.shell + u"\nDiretório atual: "_s +
                     input.currentDirectory + u'\n' + scratchLine() + u'\n';
    prompt += memoryAndHistory(input, personal);
    // Keeps 30 lines, against 50 in buildUserPrompt.
    prompt += terminalTail(input, 30, u"=== TERMINAL (últimas linhas) ===\n"_s, u"\n=== FIM TERMINAL ===\n"_s);
    if (!input.fileAttachments.isEmpty()) {
        prompt += attachmentBlocks(input.fileAttachments);
        prompt += u"O usuário anexou "_s + QString::number(input.fileAttachments.size()) +
                  u" arquivo(s). Leia o conteúdo com atenção e use como contexto principal.\nSe for um manual/guia, "
                  u"execute cada passo descrito usando as ferramentas disponíveis.\nSe for código ou config, analise "
                  u"e ajude conforme solicitado.\n"_s;
    }
    if (!input.contextExtra.isEmpty())
        prompt += u'\n' + input.contextExtra + u"\n\n"_s;
    // The request enters through closingUserBlock, so it gets the preflight hint and the fitted
    // form in place of the compacted one, and a skill prefix is not parsed here.
    prompt += closingUserBlock(input);
    return prompt;
}

} // namespace orv
