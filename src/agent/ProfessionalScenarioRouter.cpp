/*
 * Matches a user's message against a fixed table of recipes and turns the hits into prompt text.
 * The table is built on first use and only read afterwards; its rows come from small builder
 * functions, so that rows delivering over the same service share the same requirements. Matching
 * walks the table in order, drops a row at the first test it fails, and writes the platform's
 * facts into the title and hint of each row that is left. The block builder runs that match and
 * keeps the first five results, so a row's position in the table can decide whether the model sees
 * it.
 */
#include "agent/ProfessionalScenarioRouter.h"

#include <QStringList>

#include <optional>

namespace orv::ProfessionalScenarioRouter {

using namespace Qt::StringLiterals;

namespace {

// One row of the table, with its platform markers still in place. The tests on tab, keywords, tool
// prefix and server must all hold for a match, while among the keywords a single hit is enough.
// row() fills the struct by position, so adding or moving a field means changing that initializer
// as well.
struct ScenarioDef {
    // Printed in brackets in the prompt block. Nothing here checks that it is unique, so a new row
    // has to pick an unused one by hand.
    QString id;
    // Goes through the platform's substitution just like the hint, because a title can hold a
    // marker too, as "{machine} lento" does.
    QString title;
    // Must be written in lower case: the message is lower-cased before the search but the keywords
    // are not, so "CPU" would never match. Accents are not folded either, which is why "memória"
    // and "memoria" are both listed. A row with an empty list never matches.
    QStringList keywords;
    QList<TabMode> tabModes; // empty: every tab
    // Compared with the start of a tool's own name, and case-sensitively, unlike the server test.
    // Without a value the check is skipped.
    std::optional<QString> requiresToolPrefix;
    // Must be lower case, since the server's name is lower-cased before the search. The text may
    // stand anywhere in the name, so a server configured as "My-Azure" satisfies "azure".
    std::optional<QString> requiresServerContains;
    // The marker {wallpaperTool} is replaced by matchScenarios in a step of its own, which it runs
    // on the hint and not on the title.
    QString hint; // may hold the platform's fact markers
    // None of the row builders sets this, so each row keeps "ok", and matchScenarios copies it
    // into the Match unchanged.
    QString readiness = u"ok"_s;
};

using M = TabMode;

// The underscore takes part in the test: "whatsapp_send_message" fits, while a tool called just
// "whatsapp" does not.
const std::optional<QString> kWhatsAppTools = u"whatsapp_"_s;
// Looked for in the server's configured name, not in the tool's name. A server called "Zap-Local"
// passes after lower-casing; one called "whatsapp" does not, because that word does not contain
// "zap".
const std::optional<QString> kZapServer = u"zap"_s;
const std::optional<QString> kAzureServer = u"azure"_s;

// Builds a row that needs no MCP tool; the other two builders start from it and add their
// requirements. The text arguments are zero-terminated UTF-16 literals, which fromUtf16 measures
// and copies. The lists arrive by value and are moved on, so they are not copied again on the way
// into the row.
ScenarioDef row(const char16_t *id, const char16_t *title, QStringList keywords, QList<TabMode> modes,
                const char16_t *hint)
{
    // The values follow the order of the fields in ScenarioDef. The two nullopt are the tool
    // prefix and the server, and readiness is left out so that its default applies.
    return {QString::fromUtf16(id), QString::fromUtf16(title), std::move(keywords), std::move(modes), std::nullopt,
            std::nullopt, QString::fromUtf16(hint)};
}

// A row that delivers over WhatsApp: it needs the WhatsApp tools of a "zap" server.
ScenarioDef whatsAppRow(const char16_t *id, const char16_t *title, QStringList keywords, QList<TabMode> modes,
                        const char16_t *hint)
{
    ScenarioDef def = row(id, title, std::move(keywords), std::move(modes), hint);
    // Both requirements are set, but matchScenarios tests them one after the other over the whole
    // tool list. Some tool must carry the prefix and some tool must sit on a matching server; the
    // code does not ask that it be the same tool.
    def.requiresToolPrefix = kWhatsAppTools;
    def.requiresServerContains = kZapServer;
    return def;
}

// Takes no tab list and hands row() an empty one, so these rows can match in every kind of tab.
// What holds them back is the server requirement alone.
ScenarioDef azureRow(const char16_t *id, const char16_t *title, QStringList keywords, const char16_t *hint)
{
    ScenarioDef def = row(id, title, std::move(keywords), {}, hint);
    // No tool prefix is set, so one tool from a server with "azure" in its name opens all of these
    // rows, whether or not the tools named in a hint are in the list.
    def.requiresServerContains = kAzureServer;
    return def;
}

// Row order is a priority, because buildScenarioBlock keeps only the first five matches. Rows
// bound to particular tabs come first, then the Azure rows, then the mixed ones, so in a crowded
// match the recipes of the active tab take the places first. X03 is the exception: it is bound to
// the git tab but stands near the end. Put a new row where it should rank, not simply last.
const QList<ScenarioDef> &catalog()
{
    // Built by the first caller, while other threads that arrive meanwhile wait for it to finish.
    // The rows copy the namespace constants above, so the first call belongs after static
    // initialization. Keywords work as plain substrings: the stem "duplicad" covers "duplicado"
    // and "duplicadas", "ip" is also found inside "script", and "pr " with its trailing space does
    // not fit a message that ends in "pr".
    static const QList<ScenarioDef> rows = {
        row(u"T01", u"Diagnóstico CPU", {u"cpu"_s, u"processo"_s, u"lento"_s, u"travando"_s}, {M::terminal, M::mosaic},
            u"Use get_process_list ou commands read-only; richOutput.table com top processos."),
        row(u"T02", u"Memória RAM", {u"memória"_s, u"memoria"_s, u"ram"_s, u"swap"_s}, {M::terminal, M::mosaic},
            u"get_process_list + métricas em richOutput.metrics."),
        row(u"T03", u"Espaço em disco", {u"disco"_s, u"espaço"_s, u"espaco"_s, u"cheio"_s}, {M::terminal},
            u"get_disk_usage ou du -sh; chart bar por volume."),
        row(u"T04", u"Rede / IP", {u"rede"_s, u"ip"_s, u"wifi"_s, u"dns"_s}, {M::terminal},
            u"get_network_info; tabela de interfaces."),
        row(u"T05", u"Portas abertas", {u"porta"_s, u"portas"_s, u"listening"_s}, {M::terminal},
            u"lsof -i -P ou get_process_list filtrado."),
        row(u"T06", u"Docker", {u"docker"_s, u"container"_s, u"compose"_s}, {M::terminal},
            u"docker_info tool ou commands docker ps."),
        row(u"T07", u"Homebrew", {u"brew"_s, u"homebrew"_s}, {M::terminal},
            u"brew commands com HOMEBREW_NO_AUTO_UPDATE=1. Ollama não é brew."),
        row(u"T07b", u"Ollama local", {u"ollama"_s, u"puxar modelo"_s, u"instala estes modelos"_s},
            {M::terminal, M::explorer, M::mosaic},
            u"Instalar modelo: commands `ollama pull modelo:tag` (nomes do histórico se disser estes). which/ollama "
            u"list NÃO instalam. Se ollama ausente: {ollamaInstall} e os pulls no mesmo plano. manage_packages é só "
            u"{packageManager}."),
        row(u"T08", u"Logs do sistema", {u"log"_s, u"logs"_s, u"syslog"_s}, {M::terminal},
            u"journalctl --since ou tail /var/log; read-only."),
        row(u"T09", u"Matar processo", {u"matar"_s, u"kill"_s, u"encerrar processo"_s}, {M::terminal},
            u"killProcess tool ou kill com reason claro."),
        row(u"T10", u"{machine} lento", {u"lento"_s, u"slow"_s, u"performance"_s}, {M::terminal},
            u"Combine CPU + memória + disco + startup items."),
        row(u"T11", u"Updates", {u"update"_s, u"atualiza"_s, u"upgrade"_s}, {M::terminal},
            u"apt list --upgradable ou {packageManager} com a listagem de atualizações."),
        row(u"T12", u"Variáveis de ambiente", {u"env"_s, u"path"_s, u"variável"_s}, {M::terminal},
            u"echo $PATH; env | grep."),
        row(u"T13", u"Firewall", {u"firewall"_s, u"pf"_s, u"bloqueio"_s}, {M::terminal},
            u"sudo ufw status ou /usr/sbin/iptables -L"),
        row(u"T14", u"Clipboard", {u"clipboard"_s, u"copiar"_s, u"colar"_s}, {M::terminal},
            u"get_clipboard / set_clipboard tools."),
        row(u"T15", u"Notificação {machine}", {u"notificar"_s, u"notification"_s, u"alerta"_s}, {M::terminal},
            u"send_notification tool."),
        row(u"T15b", u"Papel de parede",
            {u"wallpaper"_s, u"papel de parede"_s, u"fundo de tela"_s, u"fundo do"_s, u"desktop"_s},
            {M::terminal, M::explorer},
            u"PNG via python3 stdlib + {wallpaperTool}. Proibido PIL/convert/padColor hex."),
        row(u"E01", u"Maior arquivo", {u"maior"_s, u"maiores"_s, u"grande"_s, u"top"_s}, {M::explorer},
            u"Use contexto EXPLORER + du/find; ou fileActions."),
        row(u"E02", u"Organizar pasta", {u"organizar"_s, u"organize"_s, u"estrutura"_s}, {M::explorer},
            u"fileAction organizeByType no mesmo plano; contexto Explorer é a evidência."),
        row(u"E03", u"Duplicados", {u"duplicad"_s, u"duplicate"_s}, {M::explorer},
            u"find + fdupes ou script Python; commands com output formatado."),
        row(u"E04", u"Limpar temporários", {u"temporár"_s, u"temporar"_s, u"cache"_s, u"limpar"_s}, {M::explorer},
            u"Liste .DS_Store, __pycache__, node_modules; delete via fileActions se pedido."),
        row(u"E05", u"Resumo do projeto", {u"projeto"_s, u"repositório"_s, u"repositorio"_s, u"o que é"_s},
            {M::explorer}, u"Leia package.json, README, Cargo.toml do contexto explorer."),
        row(u"E05b", u"Explicar diretórios",
            {u"explica"_s, u"explain"_s, u"diretório"_s, u"diretorio"_s, u"pastas"_s, u"estrutura"_s}, {M::explorer},
            u"TEMPLATE: analysis.observed do explorerContext + `ls -la` ou list_directory; "
            u"explanation/richOutput.table."),
        row(u"E06", u"Comprimir", {u"zip"_s, u"compactar"_s, u"comprimir"_s}, {M::explorer}, u"fileActions compress."),
        row(u"E07", u"Abrir terminal aqui", {u"terminal aqui"_s, u"abra terminal"_s}, {M::explorer},
            u"fileActions openTerminal."),
        row(u"E08", u"Buscar TODO/FIXME", {u"todo"_s, u"fixme"_s, u"hack"_s}, {M::explorer},
            u"grep -r ou search_content tool."),
        row(u"E09", u"Renomear em lote", {u"renomear"_s, u"rename"_s, u"batch"_s}, {M::explorer},
            u"fileActions rename ou script."),
        row(u"E10", u"Buscar por extensão", {u".swift"_s, u".ts"_s, u".py"_s, u"extensão"_s}, {M::explorer},
            u"find por extensão; use dominantExtensions do contexto."),
        row(u"E11", u"Arquivos selecionados", {u"selecionad"_s, u"selected"_s, u"estes arquivos"_s}, {M::explorer},
            u"Operar nos selectedFiles do contexto explorer."),
        row(u"E12", u"Abrir no editor", {u"abrir arquivo"_s, u"editar arquivo"_s}, {M::explorer},
            u"fileActions openFile ou openFileInEditor."),
        row(u"G01", u"Commit message", {u"commit"_s, u"mensagem de commit"_s, u"conventional"_s}, {M::git},
            u"gitActions commit; analise staged do contexto git."),
        row(u"G02", u"O que mudou", {u"mudou"_s, u"diff"_s, u"alterações"_s, u"alteracoes"_s}, {M::git},
            u"richOutput.table com arquivos staged/unstaged."),
        row(u"G03", u"Push / Pull", {u"push"_s, u"pull"_s, u"remote"_s}, {M::git}, u"gitActions push/pull."),
        row(u"G04", u"Stash", {u"stash"_s}, {M::git}, u"gitActions stashSave/stashPop."),
        row(u"G05", u"Branch", {u"branch"_s, u"checkout"_s, u"criar branch"_s}, {M::git},
            u"gitActions createBranch/checkout."),
        row(u"G06", u"Merge / conflito", {u"merge"_s, u"conflito"_s, u"rebase"_s}, {M::git},
            u"gitActions merge/rebase; avise riscos."),
        row(u"G07", u"Tag release", {u"tag"_s, u"release"_s, u"versão"_s}, {M::git}, u"gitActions tag."),
        row(u"G08", u"Revert", {u"revert"_s, u"desfazer commit"_s}, {M::git}, u"gitActions revert."),
        row(u"G09", u"Preparar PR", {u"pull request"_s, u"pr "_s, u" abrir pr"_s, u"criar pr"_s}, {M::git},
            u"1) git push origin HEAD; 2) se Azure MCP conectado: repo_create_pull_request com branch atual."),
        row(u"G10", u"Blame / histórico", {u"blame"_s, u"histórico do arquivo"_s}, {M::git},
            u"commands git log/blame."),
        row(u"ED01", u"Resumir arquivo", {u"resumo"_s, u"resume"_s, u"summarize"_s, u"resuma"_s}, {M::textEditor},
            u"Use conteúdo EDITOR DE TEXTO ATIVO; commands []."),
        row(u"ED02", u"Revisar código", {u"revisar"_s, u"review"_s, u"bug"_s, u"problema"_s}, {M::textEditor},
            u"Analise buffer aberto; richOutput ou explanation."),
        row(u"ED03", u"Refatorar", {u"refator"_s, u"refactor"_s, u"melhorar"_s}, {M::textEditor},
            u"patch_open_editor ou write_file."),
        row(u"ED04", u"Renomear símbolo", {u"renomeie"_s, u"rename"_s, u"renomear função"_s}, {M::textEditor},
            u"patch_open_editor replaceAll."),
        row(u"ED05", u"Adicionar comentários", {u"comentário"_s, u"comentario"_s, u"documente"_s}, {M::textEditor},
            u"patch_open_editor inserções."),
        row(u"ED06", u"Corrigir typos", {u"typo"_s, u"ortografia"_s, u"corrija"_s}, {M::textEditor},
            u"patch_open_editor."),
        row(u"ED07", u"Explicar arquivo", {u"explica"_s, u"explain"_s, u"o que faz"_s}, {M::textEditor},
            u"Resposta em explanation/richOutput do conteúdo aberto."),
        whatsAppRow(u"ED08", u"Enviar arquivo WhatsApp",
                    {u"whatsapp"_s, u"zap"_s, u"wpp"_s, u"mandar"_s, u"manda"_s, u"enviar"_s}, {M::textEditor},
                    u"Monte resumo+texto do EDITOR ATIVO; mcpToolCalls: list_instances→search_chats→send_message."),
        whatsAppRow(u"ED09", u"Enviar trecho", {u"envie"_s, u"encaminhe"_s, u"forward"_s}, {M::textEditor},
                    u"Inclua seleção ou arquivo aberto na message do WhatsApp."),
        row(u"ED10", u"Ler arquivo grande", {u"arquivo grande"_s, u"truncado"_s}, {M::textEditor},
            u"read_file no path do editor para conteúdo completo."),
        row(u"ED11", u"Salvar / formatar", {u"salvar"_s, u"formatar"_s, u"prettier"_s}, {M::textEditor},
            u"write_file ou patch; não use shell no arquivo sem pedido."),
        row(u"ED12", u"Gerar testes", {u"teste"_s, u"test"_s, u"unit test"_s}, {M::textEditor},
            u"Sugira ou aplique via write_file/patch no mesmo path ou *_test."),
        row(u"W01", u"Resumir conversa", {u"resume"_s, u"resumo"_s, u"summarize"_s}, {M::whatsapp},
            u"Use CONTEXTO WHATSAPP das mensagens carregadas."),
        row(u"W02", u"Sugerir resposta", {u"sugira"_s, u"responder"_s, u"reply"_s}, {M::whatsapp},
            u"Proponha texto; NÃO envie automaticamente salvo pedido explícito."),
        row(u"W03", u"Pendências", {u"pendente"_s, u"pending"_s, u"preciso responder"_s}, {M::whatsapp},
            u"Bullets de action items do histórico."),
        whatsAppRow(u"W04", u"Enviar mensagem", {u"enviar"_s, u"mandar"_s, u"send"_s}, {M::whatsapp},
                    u"mcpToolCalls whatsapp_send_message."),
        whatsAppRow(u"W05", u"Buscar contato", {u"buscar"_s, u"achar"_s, u"contato"_s}, {M::whatsapp},
                    u"whatsapp_search_chats."),
        row(u"W06", u"Extrair datas", {u"data"_s, u"prazo"_s, u"deadline"_s}, {M::whatsapp},
            u"Parse do histórico; richOutput.table."),
        row(u"W07", u"Grupo", {u"grupo"_s, u"group"_s}, {M::whatsapp}, u"Contexto indica isGroupChat."),
        whatsAppRow(u"W08", u"Marcar lido", {u"marcar lido"_s, u"mark read"_s}, {M::whatsapp},
                    u"whatsapp_mark_chat_read."),
        whatsAppRow(u"W09", u"Encaminhar conteúdo externo",
                    {u"arquivo"_s, u"documento"_s, u"anexo"_s, u"deste arquivo"_s, u"conteúdo"_s}, {M::whatsapp},
                    u"Use PLANO WHATSAPP / EDITOR / OUTROS ARQUIVOS em contextExtra; resumo+texto na message; "
                    u"send_message."),
        whatsAppRow(u"W10", u"Briefing matinal", {u"briefing"_s, u"matinal"_s, u"hoje"_s, u"pendências do dia"_s},
                    {M::whatsapp},
                    u"whatsapp_read_recent_messages nos chats principais; compile bullets; send só se pedido."),
        row(u"D01", u"O que ocupa espaço", {u"ocupa"_s, u"consumindo"_s, u"maior pasta"_s}, {M::diskAnalyzer},
            u"Use DISK ANALYZER ATIVO; topChildren/topExtensions."),
        row(u"D02", u"Limpeza segura", {u"limpar"_s, u"apagar"_s, u"deletar"_s, u"lixeira"_s}, {M::diskAnalyzer},
            u"Sugira itens do scan; delete só com confirmação explícita."),
        row(u"D03", u"node_modules", {u"node_modules"_s, u"vendor"_s, u"deps"_s}, {M::diskAnalyzer},
            u"Destaque pastas dev no scan."),
        row(u"D04", u"Extensões", {u"extensão"_s, u"extensões"_s, u".log"_s, u".zip"_s}, {M::diskAnalyzer},
            u"topExtensions do snapshot."),
        row(u"D05", u"Comparar volumes", {u"volume"_s, u"disco externo"_s}, {M::diskAnalyzer},
            u"get_disk_usage múltiplos paths."),
        row(u"D06", u"Caches", {u"cache"_s, u"caches"_s}, {M::diskAnalyzer}, u"Identifique ~/.cache no scan."),
        row(u"D07", u"Arquivos gigantes", {u"gigante"_s, u"gb"_s, u"enorme"_s}, {M::diskAnalyzer},
            u"topFiles do snapshot."),
        row(u"D08", u"Sunburst / visual", {u"sunburst"_s, u"treemap"_s, u"gráfico"_s}, {M::diskAnalyzer},
            u"richOutput.chart com dados do scan."),
        row(u"M01", u"Comando no terminal focado", {u"terminal"_s, u"rode"_s, u"execute"_s}, {M::mosaic},
            u"Comandos vão ao painel Terminal EM FOCO."),
        row(u"M02", u"Pasta do explorer", {u"pasta"_s, u"explorer"_s, u"diretório"_s}, {M::mosaic},
            u"Use path do painel Explorer do contexto mosaico."),
        row(u"M03", u"Deploy + arquivos", {u"deploy"_s, u"build"_s}, {M::mosaic},
            u"Terminal build + explorer para configs."),
        row(u"M04", u"Salvar layout", {u"layout"_s, u"preset"_s, u"mosaico"_s, u"salvar mosaico"_s}, {M::mosaic},
            u"Oriente: botão Presets na barra do mosaico → Salvar; não há API programática."),
        row(u"M05", u"Dois painéis", {u"painel"_s, u"split"_s, u"lado"_s}, {M::mosaic},
            u"Descreva panes do MOSAICO ATIVO."),
        row(u"M06", u"Git no terminal + files", {u"commit"_s, u"status"_s}, {M::mosaic},
            u"Terminal focado para git; explorer para paths."),
        azureRow(u"A01", u"Meus PRs", {u"meus pr"_s, u"pull request"_s, u"pull requests abertos"_s},
                 u"mcpToolCalls repo_list_pull_requests / search."),
        azureRow(u"A02", u"Criar PR", {u"criar pr"_s, u"create pull"_s}, u"repo_create_pull_request."),
        azureRow(u"A03", u"Work item", {u"work item"_s, u"wi "_s, u"bug"_s, u"task"_s, u"pbi"_s},
                 u"wit_create_work_item / wit_update_work_item."),
        azureRow(u"A04", u"Pipeline / build", {u"pipeline"_s, u"build"_s, u"ci "_s, u"cd "_s},
                 u"pipelines_get_builds / pipelines_get_build_log."),
        azureRow(u"A05", u"Build falhou", {u"build falhou"_s, u"failed"_s, u"vermelho"_s},
                 u"pipelines_get_build_log + resumo."),
        azureRow(u"A06", u"Sprint / iteration", {u"sprint"_s, u"iteração"_s, u"iteracao"_s},
                 u"work_list_iterations / wit_get_work_items_for_iteration."),
        azureRow(u"A07", u"Backlog", {u"backlog"_s}, u"wit_list_backlog_work_items."),
        azureRow(u"A08", u"Buscar código", {u"search code"_s, u"buscar código"_s, u"buscar codigo"_s}, u"search_code."),
        azureRow(u"A09", u"Wiki", {u"wiki"_s, u"documentação wiki"_s}, u"wiki_get_page / wiki_create_or_update_page."),
        azureRow(u"A10", u"Review PR", {u"review"_s, u"aprovar"_s, u"approve"_s},
                 u"repo_list_pull_request_threads / vote."),
        azureRow(u"A11", u"Link PR WI", {u"link"_s, u"associar"_s, u"vincular"_s},
                 u"wit_link_work_item_to_pull_request."),
        azureRow(u"A12", u"Branches", {u"branch"_s, u"branches"_s}, u"repo_list_branches_by_repo."),
        azureRow(u"A13", u"Capacity", {u"capacity"_s, u"capacidade time"_s}, u"work_get_team_capacity."),
        azureRow(u"A14", u"Query WIQL", {u"wiql"_s, u"query"_s}, u"wit_query_by_wiql."),
        azureRow(u"A15", u"Security alerts", {u"alert"_s, u"security"_s, u"advsec"_s}, u"advsec_get_alerts."),
        whatsAppRow(u"X01", u"Arquivo → WhatsApp",
                    {u"whatsapp"_s, u"zap"_s, u"wpp"_s, u"mandar"_s, u"manda"_s, u"enviar"_s, u"encaminh"_s}, {},
                    u"Use EDITOR ATIVO ou PLANO WHATSAPP em contextExtra; list_instances→search_chats→send_message; "
                    u"runtime divide chunks >3800 chars."),
        whatsAppRow(u"X02", u"Status Azure → WhatsApp", {u"whatsapp"_s, u"status"_s, u"pipeline"_s, u"build"_s}, {},
                    u"Rodada 1: Azure MCP (pipelines_get_builds ou repo_list_pull_requests); rodada 2: "
                    u"whatsapp_send_message com resumo."),
        whatsAppRow(u"X03", u"Diff → mensagem", {u"diff"_s, u"mudanças"_s, u"whatsapp"_s, u"zap"_s}, {M::git},
                    u"Resuma staged/unstaged do contexto git; whatsapp_send_message com bullets."),
        row(u"X04", u"Gravar reunião", {u"reunião"_s, u"reuniao"_s, u"meeting"_s, u"calendar"_s}, {},
            u"calendar_events tool."),
        row(u"X05", u"Email", {u"email"_s, u"e-mail"_s, u"outlook"_s, u"mail"_s}, {}, u"read_emails / send_email tools."),
        row(u"X06", u"Browser / site", {u"site"_s, u"http"_s, u"www."_s, u"navegador"_s}, {},
            u"browserControl ou richOutput.openUrl."),
        row(u"X07", u"Skill /", {u"/"_s}, {}, u"Skill prefix — siga instrução da skill."),
        row(u"X08", u"MCP @prefix", {u"@"_s}, {}, u"Servidor MCP explícito no @prefix."),
        row(u"X09", u"Anexo", {u"anexo"_s, u"attach"_s, u"pdf"_s}, {}, u"fileAttachments no prompt."),
        row(u"X10", u"Lembretes", {u"lembrete"_s, u"reminder"_s, u"todo pessoal"_s}, {}, u"manage_reminders tool."),
    };
    // The reference stays valid until the program exits and the list is const, so callers iterate
    // over it without a copy and without a lock.
    return rows;
}

} // namespace

// Counts the rows before any filtering, and builds the table if nobody has asked for it yet.
qsizetype catalogSize()
{
    return catalog().size();
}

// Returns all hits without a limit; cutting them down is left to buildScenarioBlock. For example,
// "Meu PC está lento" with no tools gives T01 and T10 in a terminal tab, since both list "lento",
// but only T01 in a mosaic tab, because T10 is limited to terminals.
QList<Match> matchScenarios(const QString &message, TabMode tabMode, const QList<AvailableTool> &tools,
                            const PromptPlatform &platform)
{
    // Done once before the loop, as every keyword test reads it. The caller's message keeps its
    // case.
    const QString lower = message.toLower();
    QList<Match> matches;
    for (const ScenarioDef &def : catalog()) {
        // The test for an empty list is needed because contains() is false on one, so without it a
        // row meant for every tab would be dropped in every tab.
        if (!def.tabModes.isEmpty() && !def.tabModes.contains(tabMode))
            continue;
        // Several keywords found in one row still give one match, as the row is appended once.
        // Different rows can share a hit, though: in a git tab "abrir pull request" selects G03
        // through "pull" and G09 through "pull request".
        if (std::none_of(def.keywords.cbegin(), def.keywords.cend(),
                         [&](const QString &keyword) { return lower.contains(keyword); }))
            continue;
        // With an empty tool list none_of is true, so rows that deliver over WhatsApp disappear
        // when no tool is available. The optional is tested first, so the lambda dereferences it
        // only when it holds a value.
        if (def.requiresToolPrefix &&
            std::none_of(tools.cbegin(), tools.cend(),
                         [&](const AvailableTool &tool) { return tool.name.startsWith(*def.requiresToolPrefix); }))
            continue;
        // Works like the prefix test but reads the server's name. A row without this requirement
        // passes even if the tool list is empty.
        if (def.requiresServerContains &&
            std::none_of(tools.cbegin(), tools.cend(), [&](const AvailableTool &tool) {
                // The configured name may contain capitals, while the required text is stored in
                // lower case; only the name has to be converted.
                return tool.serverName.toLower().contains(*def.requiresServerContains);
            }))
            continue;
        // The substitution works on a result made for this call. The table keeps its markers, so
        // the same rows serve whatever platform the caller passes in.
        QString hint = platform.apply(def.hint);
        // This value has its own accessor on the platform and is filled in separately. T15b is the
        // row that uses the marker; a hint without it passes through unchanged.
        hint.replace(u"{wallpaperTool}"_s, platform.wallpaperTool());
        matches.append(Match{def.id, platform.apply(def.title), hint, def.readiness});
    }
    return matches;
}

// Filtering, order and substitution all come from matchScenarios; this function only limits the
// number and lays out the text, so a change to the matching rules belongs there.
QString buildScenarioBlock(const QString &userMessage, TabMode tabMode, const QList<AvailableTool> &tools,
                           const PromptPlatform &platform)
{
    const QList<Match> matches = matchScenarios(userMessage, tabMode, tools, platform);
    // Leaves before the heading is written, so the global rules are never sent without at least
    // one scenario to go with them.
    if (matches.isEmpty())
        return {};
    QString block = u"=== CENÁRIOS DETECTADOS (siga estas instruções) ===\n"_s;
    // mid(0, 5) simply returns the whole list when it is shorter. With seven matches the last two
    // in table order are left out and the block does not say so. Each match takes two lines, such
    // as "• [T06] Docker" and below it the arrow with the hint.
    for (const Match &match : matches.mid(0, 5))
        block += u"• ["_s + match.id + u"] "_s + match.title + u"\n  → "_s + match.hint + u'\n';
    // Written once after the list, however many scenarios there are. The first rule carries the
    // name of the tab that was also used for matching, so the caller must pass the tab the request
    // really belongs to.
    block += u"\nREGRAS GLOBAIS PARA TODOS OS CENÁRIOS:\n- O contexto da ABA ATIVA ("_s + toRaw(tabMode) +
             u") tem prioridade sobre pastas visitadas antes.\n"
             u"- EXECUTE agora (mcpToolCalls, gitActions, fileActions, commands ou tools) — nunca prometa.\n"
             u"- Cadeias multi-passo (ex: buscar chat → enviar mensagem): use várias rodadas de mcpToolCalls.\n"
             u"- Combine contextos: arquivo aberto + WhatsApp, git diff + Azure WI, disk scan + limpeza, etc.\n"
             u"=== FIM CENÁRIOS ===\n"_s;
    return block;
}

} // namespace orv::ProfessionalScenarioRouter
