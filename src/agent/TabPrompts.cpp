/*
 * Builds the prompt parts of the kinds of tab, one function per kind. Each returns a TabPrompt
 * filled by position: index, role, user message, read command, context notice, subject; a field
 * added to the struct or moved in it shifts these values. The functions inside capture nothing and
 * work from their arguments when a request is made. The user messages differ in which blocks they
 * take and in what order, but those put together here all end with the builder's closing block.
 */
#include "agent/TabPrompts.h"

#include "agent/PromptBuilder.h"
#include "agent/PromptPlatform.h"
#include "agent/RoleTexts.h"
#include "models/AgentInput.h"

namespace orv::TabPrompts {

using namespace Qt::StringLiterals;

namespace {

// Goes through platform.apply because the text holds the marks {packageManager} and {machine}. The
// other index texts have no such marks and are returned as they are; one that gains a mark needs
// the same call.
QString shellIndex(const PromptPlatform &platform)
{
    return platform.apply(uR"TXT(=== ÍNDICE DESTA ABA (Terminal) ===
Sistema: get_system_info, disk, processos, rede, bateria.
Pacotes: manage_packages ({packageManager}). Apps: open_application.
Ollama: instalar modelo é "ollama pull nome:tag", não {packageManager} e não which sozinho. "Estes modelos" = nomes do histórico. Listar: "ollama list".
Serviços: systemctl ou a porta; docker_info só lê, compose up é comando shell com aprovação explícita.
{machine}: manage_defaults, clipboard, systemd-inhibit via shell.
MCP: Azure DevOps e WhatsApp quando as tools deles estão no contexto. Postgres só leitura: overview, describe, explain, slow.
Agenda, lembretes, e-mail e atalhos: orvToolCalls no JSON final; send_email com attachment ou attachments, draft=true para rascunho no cliente de e-mail; Outlook sem anexos.
Destrutivo: kill TERM; recusar force push / sudo rm sem alvo inequívoco.)TXT"_s);
}

// Shared by files and diskAnalyzer, so a change to this text reaches both kinds of tab.
QString filesIndex(const PromptPlatform &)
{
    return uR"TXT(=== ÍNDICE DESTA ABA (não é lista completa) ===
Arquivos: listar, buscar, criar pasta, copiar, mover, duplicar, zip e unzip, juntar textos, lixeira — fileActions delete = Lixeira, nunca rm -rf.
Achatar: fileAction flatten — arquivos sobem para a raiz, conflitos viram "nome (2).ext", pastas vazias vão para a Lixeira, projetos e bundles .app ficam inteiros.
Por tipo na raiz: fileAction organizeByType — uma pasta por extensão, subpastas não são achatadas; o contexto do explorer basta.
Renomear: um arquivo com fileAction rename; lotes com vários renames ou comando shell com prévia.
Gerar: arquivo de texto da pasta, PDF com textpdf ou mergepdf, Markdown de PDF, DOCX, PPTX e XLSX com doctext; pdftext gera .txt.
Fotos: fileAction convert, resize, compressimage com qualidade JPEG, rotate 90, 180 ou 270.
Planilhas: CSV via read_file, XLSX via doctext.
E-mail da seleção: orvToolCalls send_email com attachment ou attachments, draft=true.
Não finja: arquivo/PDF no WhatsApp.)TXT"_s;
}

// The folder kinds (files, git): the tab's context right after the machine, then the
// terminal's last lines.
QString folderUserMessage(const PromptBuilder &builder, const AgentInput &input, const QString &context,
                          const PersonalBlocks &personal, qsizetype tailLines)
{
    // The tab's context stands before memory and history here, whereas the text editor puts it
    // after them. The caller chooses the length of the terminal tail: 20 lines for files, 30 for
    // git.
    QString prompt = builder.environmentLines(input) + builder.scratchLine() + u"\n\n"_s + context + u'\n';
    prompt += builder.memoryAndHistory(input, personal);
    prompt += PromptBuilder::terminalTail(input, tailLines, u"=== TERMINAL (últimas linhas) ===\n"_s,
                                          u"\n=== FIM TERMINAL ===\n"_s);
    // The test keeps stray blank lines out of the prompt when there are no MCP tools.
    if (!input.mcpToolsContext.isEmpty())
        prompt += u'\n' + input.mcpToolsContext + u"\n\n"_s;
    prompt += builder.attachmentBlocks(input.fileAttachments);
    prompt += builder.closingUserBlock(input);
    return prompt;
}

} // namespace

// The shell leaves the whole message to buildUserPrompt and does not pass on the context it is
// given. Read command and notice stay empty, which means "pwd" and no progress line.
TabPrompt shell()
{
    return {&shellIndex, [](const PromptPlatform &platform) { return RoleTexts::terminal(platform); },
            [](const PromptBuilder &builder, const AgentInput &input, const QString &, const PersonalBlocks &personal) {
                return builder.buildUserPrompt(input, personal);
            },
            {},
            {},
            TabSubject::folder};
}

TabPrompt files()
{
    return {&filesIndex, [](const PromptPlatform &platform) { return RoleTexts::fileExplorer(platform); },
            [](const PromptBuilder &builder, const AgentInput &input, const QString &context,
               const PersonalBlocks &personal) { return folderUserMessage(builder, input, context, personal, 20); },
            u"ls -la"_s,
            u"📁 Modo Explorer: contexto de arquivos injetado"_s,
            TabSubject::project};
}

TabPrompt diskAnalyzer()
{
    return {&filesIndex, [](const PromptPlatform &) { return RoleTexts::diskAnalyzer(); },
            [](const PromptBuilder &builder, const AgentInput &input, const QString &context,
               const PersonalBlocks &personal) {
                // The tools text is handed to baseContextHeader along with the context, so it is
                // not appended again below as the folder kinds do.
                QString prompt = builder.baseContextHeader(input, personal, context, input.mcpToolsContext);
                prompt += builder.closingUserBlock(input);
                return prompt;
            },
            u"du -sh ."_s,
            u"💿 Modo Disk: snapshot do scan injetado"_s,
            TabSubject::project};
}

// Built like the disk analyzer's message, with up to 30 terminal lines put between the header and
// the closing block. The index names no tools of its own, because what applies depends on the
// focused pane.
TabPrompt mosaic()
{
    return {[](const PromptPlatform &) {
                return u"=== ÍNDICE DESTA ABA ===\nUse as capacidades do painel focado (explorer/editor/terminal/git). "
                       u"Não misture push git com fileDelete."_s;
            },
            [](const PromptPlatform &) { return RoleTexts::mosaic(); },
            [](const PromptBuilder &builder, const AgentInput &input, const QString &context,
               const PersonalBlocks &personal) {
                QString prompt = builder.baseContextHeader(input, personal, context, input.mcpToolsContext);
                prompt += PromptBuilder::terminalTail(input, 30, u"=== TERMINAL (painel focado — últimas linhas) ===\n"_s,
                                                      u"\n=== FIM TERMINAL ===\n"_s);
                prompt += builder.closingUserBlock(input);
                return prompt;
            },
            u"ls -la"_s,
            u"◫ Modo Mosaic: layout e painel foco injetados"_s,
            TabSubject::folder};
}

// Uses the same message layout as files, with a longer terminal tail. The index text only tells
// the model what is forbidden; it enforces nothing by itself.
TabPrompt git()
{
    return {[](const PromptPlatform &) {
                return u"=== ÍNDICE DESTA ABA ===\nGit nativo: status, diff, log, commit, branch, stash, push (sem "
                       u"force), pull, tag, revert.\nProibido: force push, reset --hard. PR remoto vai por MCP Azure, "
                       u"não por git push."_s;
            },
            [](const PromptPlatform &) { return RoleTexts::git(); },
            [](const PromptBuilder &builder, const AgentInput &input, const QString &context,
               const PersonalBlocks &personal) { return folderUserMessage(builder, input, context, personal, 30); },
            u"git status --short"_s,
            u"🔀 Modo Git: contexto do repositório injetado"_s,
            TabSubject::project};
}

// The leanest message: scratch line, conversation history, the chat's context and the closing
// block. The personal blocks are not used, and environment lines, MCP tools text and attachments
// are not added here, so anything of that sort the model should know must come in through the
// context.
TabPrompt whatsApp()
{
    return {[](const PromptPlatform &) {
                return u"=== ÍNDICE DESTA ABA ===\nWhatsApp só via mcpToolCalls (commands: []). Texto: "
                       u"whatsapp_search_chats + whatsapp_send_message.\nEnviar arquivo/PDF no zap: gap. Follow-up "
                       u"vira lembrete (manage_reminders) se pedido."_s;
            },
            [](const PromptPlatform &) { return RoleTexts::whatsApp(); },
            [](const PromptBuilder &builder, const AgentInput &input, const QString &context, const PersonalBlocks &) {
                QString prompt = builder.scratchLine() + u"\n\n"_s;
                prompt += builder.buildConversationHistoryBlock(input.conversationTurns, input.priorRequests);
                // Without context the frame is left out too, so the model does not see an empty
                // section.
                if (!context.isEmpty())
                    prompt += u"=== CONTEXTO WHATSAPP ===\n"_s + context + u"\n=== FIM CONTEXTO ===\n\n"_s;
                prompt += builder.closingUserBlock(input);
                return prompt;
            },
            {},
            u"💬 Modo WhatsApp: histórico da conversa injetado"_s,
            TabSubject::none};
}

TabPrompt textEditor()
{
    return {[](const PromptPlatform &) {
                return u"=== ÍNDICE DESTA ABA ===\nEdição: read_file, patch_open_editor (find/replace e regex), "
                       u"write_file, append, resumir sem mutar.\nGerar txt do buffer: write_file. Gerar PDF do texto: "
                       u"fileAction textpdf."_s;
            },
            [](const PromptPlatform &) { return RoleTexts::textEditor(); },
            [](const PromptBuilder &builder, const AgentInput &input, const QString &context,
               const PersonalBlocks &personal) {
                // Memory and history come first and the open file after them, which puts the file
                // nearer to the request.
                QString prompt = builder.environmentLines(input) + builder.scratchLine() + u'\n';
                prompt += builder.memoryAndHistory(input, personal);
                if (!context.isEmpty())
                    prompt += context + u"\n\n"_s;
                if (!input.mcpToolsContext.isEmpty())
                    prompt += input.mcpToolsContext + u"\n\n"_s;
                prompt += builder.attachmentBlocks(input.fileAttachments);
                // Its place matters: the text speaks of the context above and the request below,
                // so it has to stay after the context and right before the closing block. It comes
                // after the attachments so that they don't draw the request away from the open
                // file.
                prompt += u"IMPORTANTE: O foco principal é o arquivo aberto no editor (contexto acima).\nO pedido abaixo "
                          u"refere-se a esse arquivo, salvo indicação explícita em contrário.\n\n"_s;
                prompt += builder.closingUserBlock(input);
                return prompt;
            },
            {},
            u"✎ Modo Editor: conteúdo do arquivo aberto injetado"_s,
            TabSubject::file};
}

} // namespace orv::TabPrompts
