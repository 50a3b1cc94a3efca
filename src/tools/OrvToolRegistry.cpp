/*
 * Builds the catalogue of tool definitions and filters it down to what a given model may be
 * offered. Three tables feed the choice: the ordered catalogue, the set of names that need file
 * access and the map of reasons why a name cannot work on Linux. They are joined only by the
 * tool's name, so a name must be spelled the same in each. A request goes from a model name to its
 * capabilities, through the filters and the cap, and comes out either as definitions or as JSON
 * schemas. The tables are function-local statics, built at first use and not changed afterwards.
 */
#include "tools/OrvToolRegistry.h"

#include "ai/ModelCapabilities.h"

#include <QMap>

namespace orv::OrvToolRegistry {

namespace {

using C = OrvToolDefinition::ToolCategory;

// Describes a free-text parameter: the type is "string" even for numbers, so limit and timeout are
// declared to the model as text. No list of permitted values is passed. A default such as the 15
// processes of get_process_list is stated only in the description and is not passed as data, so
// changing one here changes what the model reads and nothing else.
OrvToolParam p(const char *name, const char *description, bool required = false)
{
    // fromUtf8 is needed because the arguments are plain char pointers, which QStringLiteral
    // cannot take, and because the descriptions hold accented Portuguese text.
    return OrvToolParam{QString::fromUtf8(name), QStringLiteral("string"), QString::fromUtf8(description), required,
                        std::nullopt};
}

// Describes a parameter limited to a fixed set of values. The type stays "string", so a flag is
// the text "true" or "false" and not a JSON boolean. The values come before the description here,
// but go last into the OrvToolParam. As in p, a parameter is optional unless required is passed.
OrvToolParam e(const char *name, std::initializer_list<const char *> values, const char *description,
               bool required = false)
{
    // Keeps the values in the order written, so sort_by of get_process_list carries "cpu" and then
    // "memory".
    QStringList list;
    for (const char *v : values)
        list.append(QString::fromUtf8(v));
    return OrvToolParam{QString::fromUtf8(name), QStringLiteral("string"), QString::fromUtf8(description), required,
                        list};
}

// Puts one catalogue entry together. The category is the second argument here but the last field
// of OrvToolDefinition, which is filled by position, so a change to the order of its fields must
// be followed in this function. Tools without arguments, such as get_battery_status, leave params
// at its empty default.
OrvToolDefinition t(const char *name, C category, const char *description, QList<OrvToolParam> params = {})
{
    return OrvToolDefinition{QString::fromUtf8(name), QString::fromUtf8(description), std::move(params), category};
}

// Descriptions that would tell the model a macOS fact say the Linux one instead;
// tools that only exist on macOS keep their place and say they are unavailable here
// (they are not offered).
QList<OrvToolDefinition> buildCatalogue()
{
    // Gives the bare true at the end of a p or e call a readable name. Entries that leave it out
    // are optional parameters.
    const bool req = true;
    // The order is the priority: tools() cuts from the end when a model takes few tools, so moving
    // an entry changes what such a model gets. With file access and a cap of 10, the five system
    // tools come first, then read_file, write_file, list_directory, inventory_directory and
    // search_files, and execute_command is already cut. A new entry that needs file access must
    // also be named in fileAccessTools(), and one that cannot run on Linux in unavailableReason().
    return {
        t("get_system_info", C::system,
          "Obtém informações do sistema: versão do Linux, CPU, memória RAM, uptime e hostname",
          {p("sections", "Seções a incluir separadas por vírgula: cpu, memory, os, uptime, hostname, all")}),
        t("get_disk_usage", C::system,
          "Obtém uso de disco de todos os volumes montados com espaço total, usado e disponível",
          {p("path", "Caminho específico para verificar (default: todos os volumes)")}),
        t("get_process_list", C::system,
          "Lista processos em execução com uso de CPU e memória, ordenados por consumo",
          {e("sort_by", {"cpu", "memory"}, "Ordenar por: cpu ou memory"),
           p("limit", "Número máximo de processos a retornar (default: 15)")}),
        t("get_network_info", C::system,
          "Obtém informações de rede: interfaces ativas, IPs, DNS, gateway e conectividade",
          {e("check_connectivity", {"true", "false"}, "Se 'true', testa conectividade com a internet")}),
        t("get_battery_status", C::system,
          "Obtém status da bateria: nível, carregando, ciclos, saúde e tempo restante"),
        t("read_file", C::files, "Lê o conteúdo de um arquivo. Retorna as primeiras linhas para arquivos grandes",
          {p("path", "Caminho absoluto ou relativo do arquivo", req),
           p("max_lines", "Número máximo de linhas a retornar (default: 100)")}),
        t("write_file", C::files,
          "Escreve conteúdo em um arquivo. Cria o arquivo se não existir. No PRE, só é permitido no diretório "
          "scratch (volume grande). Depois da aprovação, vale o path do workspace. Para texto enorme use "
          "append=true em partes; não cole o blob no JSON do plano",
          {p("path", "Caminho absoluto ou relativo do arquivo. Volume grande: use o path scratch absoluto do prompt",
             req),
           p("content", "Conteúdo a ser escrito. Prefira partes curtas com append=true quando o texto for grande", req),
           e("append", {"true", "false"}, "Se 'true', adiciona ao final do arquivo em vez de sobrescrever")}),
        t("list_directory", C::files, "Lista arquivos e diretórios com detalhes: tamanho, data de modificação, permissões",
          {p("path", "Caminho do diretório (default: diretório atual)"),
           e("show_hidden", {"true", "false"}, "Se 'true', mostra arquivos ocultos"),
           e("sort_by", {"name", "size", "date"}, "Ordenar por: name, size, date")}),
        t("inventory_directory", C::files, "Inventaria recursivamente uma pasta para planejar organização sem alterar arquivos",
          {p("path", "Raiz do inventário (default: diretório atual)"), p("max_depth", "Profundidade máxima (default: 12)"),
           p("max_entries", "Quantidade máxima de entradas (default: 20000)"),
           e("include_hidden", {"true", "false"}, "Se true, inclui itens ocultos")}),
        t("search_files", C::files, "Busca arquivos por nome ou padrão glob em um diretório e subdiretórios",
          {p("pattern", "Padrão de busca (ex: '*.swift', 'README*', '*.log')", req),
           p("path", "Diretório onde buscar (default: diretório atual)"),
           p("max_depth", "Profundidade máxima de subdiretórios (default: 5)")}),
        t("search_content", C::files, "Busca texto dentro de arquivos (como grep). Retorna linhas que contêm o padrão",
          {p("pattern", "Texto ou regex a buscar dentro dos arquivos", req),
           p("path", "Diretório ou arquivo onde buscar (default: diretório atual)"),
           p("file_pattern", "Filtrar por tipo de arquivo (ex: '*.swift', '*.json')"),
           e("case_sensitive", {"true", "false"}, "Se 'false', busca ignora maiúsculas/minúsculas")}),
        t("patch_open_editor", C::files,
          "Aplica find & replace direto no buffer do editor de texto aberto, preservando cursor e Undo nativo (Ctrl+Z). "
          "Use para edições direcionadas em vez de reescrever o arquivo inteiro com write_file.",
          {p("find", "Texto ou regex a procurar", req),
           p("replace", "Texto de substituição (suporta backreferences $1, $2... quando regex=true)", req),
           p("path", "Caminho absoluto do arquivo aberto (default: aba editor ativa)"),
           e("occurrence", {"first", "all"},
             "Quais ocorrências substituir: 'first' (apenas a primeira) ou 'all' (todas)"),
           e("regex", {"true", "false"}, "Se 'true', interpreta find como regex"),
           e("case_sensitive", {"true", "false"}, "Se 'false', ignora maiúsculas/minúsculas")}),
        t("execute_command", C::terminal,
          "Executa um comando shell no terminal e retorna o resultado. Use para qualquer operação não coberta pelas "
          "outras ferramentas",
          {p("command", "O comando shell a ser executado", req),
           p("working_directory", "Diretório de trabalho para o comando"),
           p("timeout", "Timeout em segundos (default: 60)")}),
        t("kill_process", C::terminal, "Encerra um processo por PID ou nome",
          {p("target", "PID numérico ou nome do processo", req),
           e("signal", {"TERM", "KILL", "HUP"}, "Sinal a enviar: TERM, KILL, HUP")}),
        t("manage_packages", C::packages,
          "Gerencia pacotes via apt (dpkg): search, list, info e outdated; install, uninstall e update mostram o "
          "comando apt para o usuário rodar. Não usa para modelos Ollama — isso é `ollama pull` em commands",
          {e("action", {"install", "uninstall", "search", "list", "update", "info", "outdated"}, "Ação a executar", req),
           p("package_name", "Nome do pacote (não necessário para list/update/outdated)")}),
        t("open_application", C::macos, "Abre um aplicativo Linux pelo nome",
          {p("name", "Nome do aplicativo (ex: 'Firefox', 'Terminal', 'Arquivos')", req)}),
        t("open_url", C::macos, "Abre uma URL no navegador embutido do OrvOperator",
          {p("url", "URL completa (ex: 'https://www.google.com')", req)}),
        t("get_clipboard", C::macos, "Lê o conteúdo atual da área de transferência (clipboard) do sistema"),
        t("set_clipboard", C::macos, "Define o conteúdo da área de transferência (clipboard) do sistema",
          {p("content", "Texto a ser copiado para a área de transferência", req)}),
        t("manage_defaults", C::macos,
          "Lê ou escreve preferências do desktop Linux via GSettings (gsettings) ou dconf. read sem key lista as "
          "chaves do schema com seus valores",
          {e("action", {"read", "write"}, "Ação: read ou write", req),
           p("domain", "Schema GSettings (ex: 'org.gnome.desktop.interface') ou caminho dconf começando com '/' "
                       "(ex: '/org/gnome/desktop/interface/')",
             req),
           p("key", "Chave da preferência (ex: 'color-scheme')"),
           p("value", "Valor a definir (apenas para write; em texto GVariant quando não for string)"),
           e("value_type", {"string", "int", "float", "bool"}, "Tipo do valor: string, int, float, bool")}),
        t("send_email", C::automation,
          "Abre um rascunho de email no programa de email padrão do desktop (xdg-email), com destinatários, assunto, "
          "corpo e anexos. Não envia: o usuário revisa e envia o rascunho",
          {p("to", "Endereço de email do destinatário", req), p("subject", "Assunto do email", req),
           p("body", "Corpo do email em texto", req), p("cc", "Endereço CC (opcional)"),
           p("bcc", "Endereço BCC (opcional)"), p("attachment", "Caminho de um anexo (opcional)"),
           p("attachments", "Lista JSON ou caminhos separados por vírgula (opcional)"),
           e("draft", {"true", "false"}, "No Linux o email sempre fica como rascunho aberto, sem envio"),
           e("app", {"mail", "outlook"}, "Ignorado no Linux: usa o programa de email padrão")}),
        t("read_emails", C::automation,
          "Lê emails recentes do Mail.app ou Outlook. Retorna remetente, assunto, data e preview do corpo "
          "(indisponível no Linux)",
          {p("count", "Número de emails a retornar (default: 5)"),
           p("mailbox", "Nome da caixa: INBOX, Sent, etc. (default: INBOX)"),
           e("app", {"mail", "outlook"}, "App de email (default: mail)")}),
        t("calendar_events", C::automation,
          "Lê ou cria eventos nos calendários do desktop (Evolution Data Server). Lista calendários, eventos de "
          "hoje/semana ou cria novos",
          {e("action", {"list_today", "list_week", "create", "list_calendars"}, "Ação a executar", req),
           p("title", "Título do evento (para create)"),
           p("start_date", "Data/hora início no formato 'YYYY-MM-DD HH:mm' (para create)"),
           p("end_date", "Data/hora fim no formato 'YYYY-MM-DD HH:mm' (para create)"),
           p("calendar_name", "Nome do calendário (para create, default: o calendário pessoal)"),
           p("location", "Local do evento (para create)"), p("notes", "Notas do evento (para create)")}),
        t("send_message", C::automation,
          "Envia uma mensagem via iMessage/Messages do macOS. Funciona com números de telefone ou emails do iMessage "
          "(indisponível no Linux)",
          {p("to", "Número de telefone ou email do destinatário (ex: +5511999999999)", req),
           p("message", "Texto da mensagem a enviar", req)}),
        t("read_messages", C::automation, "Lê mensagens recentes do Messages/iMessage do macOS (indisponível no Linux)",
          {p("count", "Número de mensagens a retornar (default: 10)"),
           p("from", "Filtrar por remetente (número ou email)")}),
        t("browser_control", C::automation,
          "Navegador: open_url, new_tab e search abrem no navegador padrão do desktop; list_tabs, current_url, "
          "current_title, close_tab e reload atuam nas abas do navegador embutido do OrvOperator",
          {e("action", {"open_url", "list_tabs", "current_url", "current_title", "close_tab", "search", "new_tab", "reload"},
             "Ação no navegador", req),
           p("url", "URL para abrir (para open_url/new_tab)"), p("query", "Texto para buscar no Google (para search)"),
           p("tab_index", "Índice da aba (para close_tab, base 1)"),
           e("browser", {"chrome", "safari"}, "Ignorado no Linux")}),
        t("run_shortcut", C::automation,
          "Executa um Atalho do macOS (Shortcuts.app). Lista atalhos disponíveis ou executa um pelo nome "
          "(indisponível no Linux)",
          {e("action", {"list", "run"}, "Ação: list para listar, run para executar", req),
           p("name", "Nome do atalho a executar (para run)"), p("input", "Texto de entrada para o atalho (para run)")}),
        t("send_notification", C::automation,
          "Envia uma notificação da área de trabalho com título, mensagem e som opcional",
          {p("title", "Título da notificação", req), p("message", "Corpo da notificação", req),
           p("subtitle", "Subtítulo (opcional)"), e("sound", {"true", "false"}, "Se 'true', toca som (default: true)")}),
        t("control_music", C::automation,
          "Controla o Spotify ou outro player de música (MPRIS): play, pause, next, previous, status, buscar e tocar",
          {e("action", {"play", "pause", "next", "previous", "status", "play_track", "volume_up", "volume_down"},
             "Ação de música", req),
           p("query", "Nome da música/artista para play_track"),
           e("app", {"spotify", "music"}, "App de música (default: spotify)")}),
        t("search_contacts", C::automation,
          "Busca contatos nos catálogos de endereços do desktop (Evolution Data Server) por nome, email ou telefone",
          {p("query", "Termo de busca (nome, email ou telefone)", req), p("limit", "Máximo de resultados (default: 10)")}),
        t("manage_reminders", C::automation,
          "Gerencia lembretes (listas de tarefas do Evolution Data Server): listar listas, listar, criar ou completar "
          "lembretes",
          {e("action", {"list", "create", "complete", "list_lists"}, "Ação nos lembretes", req),
           p("title", "Título do lembrete (para create)"),
           p("due_date", "Data de vencimento 'YYYY-MM-DD HH:mm' (para create)"),
           p("list_name", "Nome da lista de lembretes (default: a lista pessoal)"),
           p("reminder_index", "Índice do lembrete para completar (base 1)"), p("notes", "Notas do lembrete (para create)")}),
        t("git_info", C::development, "Obtém informações de um repositório Git: status, log, branch, diff, remotes",
          {e("action", {"status", "log", "branch", "diff", "remote", "stash_list"}, "Operação Git a executar", req),
           p("path", "Caminho do repositório (default: diretório atual)"),
           p("limit", "Limite de resultados para log (default: 10)")}),
        t("docker_info", C::development, "Obtém informações do Docker: containers, imagens, volumes e status do daemon",
          {e("action", {"containers", "images", "volumes", "info", "compose_status"}, "Operação Docker a executar", req),
           e("all", {"true", "false"}, "Se 'true', inclui itens parados/inativos")}),
    };
}

} // namespace

// Returns the whole catalogue, including the tools that are not offered on Linux; callers that
// want an offer for a model go through tools(). The reference is to a static list, so it stays
// valid after the call and nothing is copied.
const QList<OrvToolDefinition> &allTools()
{
    // Built on the first call. C++ guarantees that a local static is initialised once even when
    // several threads arrive together, so no lock is needed.
    static const QList<OrvToolDefinition> catalogue = buildCatalogue();
    return catalogue;
}

// These names decide what a model without file access loses. The filter looks at this set and not
// at the category, so a tool placed under C::files is still offered to such a model until its name
// is added here. At present the two agree: the seven C::files entries are the seven names below.
const QSet<QString> &fileAccessTools()
{
    static const QSet<QString> names{QStringLiteral("read_file"),         QStringLiteral("write_file"),
                                     QStringLiteral("list_directory"),    QStringLiteral("inventory_directory"),
                                     QStringLiteral("search_files"),      QStringLiteral("search_content"),
                                     QStringLiteral("patch_open_editor")};
    return names;
}

// Serves both as the text of the reason and as the test for availability: tools() drops a tool
// when the result is not empty, so an entry with an empty text would leave the tool on offer. The
// category plays no part in this; open_application is under C::macos and is offered all the same.
QString unavailableReason(const QString &name)
{
    static const QMap<QString, QString> reasons{
        {QStringLiteral("read_emails"),
         QStringLiteral("o desktop Linux não oferece aos programas uma caixa de entrada comum para ler emails")},
        {QStringLiteral("send_message"), QStringLiteral("o Messages (iMessage) não existe no Linux")},
        {QStringLiteral("read_messages"), QStringLiteral("o Messages (iMessage) e seu banco de mensagens não existem no Linux")},
        {QStringLiteral("run_shortcut"), QStringLiteral("o app Atalhos (Shortcuts) não existe no Linux")}};
    // value() gives an empty string for a name that is not in the map. A misspelt or unknown name
    // therefore looks the same as a tool that works, and an empty result does not prove that the
    // tool exists.
    return reasons.value(name);
}

QList<OrvToolDefinition> tools(const QString &model)
{
    // The capabilities argument selects the other overload, so both forms share one set of rules.
    return tools(capabilities(model));
}

// Goes through the catalogue once, from front to back, and appends what passes, which keeps the
// priority order. The two checks on the model as a whole come first and give an empty list; the
// checks on single tools follow, and the cap comes last.
QList<OrvToolDefinition> tools(const ModelCapabilities &caps)
{
    if (!caps.supportsToolCalling)
        return {};
    // Only the combination of reasoning with no support for tools during it ends here. A model
    // that does not reason passes whatever supportsReasoningWithTools says.
    if (caps.supportsReasoning && !caps.supportsReasoningWithTools)
        return {};
    QList<OrvToolDefinition> result;
    for (const OrvToolDefinition &tool : allTools()) {
        // With file access all 29 tools that work on Linux can remain; without it these seven go
        // too, leaving 22.
        if (!caps.supportsFileAccess && fileAccessTools().contains(tool.name))
            continue;
        if (!unavailableReason(tool.name).isEmpty())
            continue;
        result.append(tool);
    }
    // The cap must come after the filters, or dropped tools would use up places. For a cap of 10
    // without file access, the result is the five system tools plus execute_command, kill_process,
    // manage_packages, open_application and open_url; cutting the catalogue first would have left
    // only the five. A cap of 0 or below means no limit, and one of 40 changes nothing. The
    // comparison with size() also keeps first() within its precondition, since it may not be asked
    // for more elements than the list has.
    if (caps.maxToolCount >= 1 && caps.maxToolCount < result.size())
        result = result.first(caps.maxToolCount);
    return result;
}

// Takes its tools from tools(model), so the filters and the cap apply here without being repeated.
// A model that may be given no tools yields an empty array, not a null value or an error.
QJsonArray openAITools(const QString &model)
{
    QJsonArray schemas;
    // tools() returns a temporary list; the range-based for keeps it alive until the loop ends, so
    // the reference to each tool is valid in the body.
    for (const OrvToolDefinition &tool : tools(model))
        schemas.append(tool.toOpenAISchema());
    return schemas;
}

} // namespace orv::OrvToolRegistry
