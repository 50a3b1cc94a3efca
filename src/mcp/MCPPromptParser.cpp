/*
 * Reads a leading server mention off a message, filters the server list for a search and picks the
 * hint blocks that fit a message. It keeps no state between calls; the results follow from the
 * arguments and the fixed texts below. Case is treated differently along the way: a mention must
 * match the server name exactly, while the search and the server test of the hints compare in
 * lower case.
 */
#include "mcp/MCPPromptParser.h"

#include <QSet>

namespace orv::MCPPromptParser {

// For "@db  list tables" with an enabled server "db", the name ends at the first blank and the
// clean message is " list tables", its second blank kept. When no enabled server has that name,
// the message comes back unchanged, at sign included, with both lists empty.
Parsed parse(const QString &message, const QList<MCPServerConfig> &servers)
{
    const Parsed none{message, {}, {}};
    const QString trimmed = message.trimmed();
    if (!trimmed.startsWith(QLatin1Char('@')))
        return none;
    // Split at blanks (U+0020 only) into at most two parts; leading blanks are skipped
    // and the rest after the first blank is kept as it stands.
    const QString rest = trimmed.mid(1);
    // Because of this skip "@ db x" mentions "db" as well. A lone "@" leaves nothing to read and
    // counts as no mention.
    qsizetype i = 0;
    while (i < rest.size() && rest.at(i) == QLatin1Char(' '))
        ++i;
    if (i == rest.size())
        return none;
    const qsizetype blank = rest.indexOf(QLatin1Char(' '), i);
    const QString name = blank < 0 ? rest.mid(i) : rest.mid(i, blank - i);
    const QString after = blank < 0 ? QString() : rest.mid(blank + 1);
    for (const MCPServerConfig &s : servers) {
        // A mention with no text after it keeps the original message, so the clean message is not
        // empty, and the server filter still applies.
        if (s.enabled && s.name == name)
            return Parsed{after.isEmpty() ? message : after, {name}, {name}};
    }
    return none;
}

QList<MCPServerConfig> searchServers(const QString &query, const QList<MCPServerConfig> &servers)
{
    const QString q = query.trimmed().toLower();
    QList<MCPServerConfig> out;
    for (const MCPServerConfig &s : servers) {
        if (!s.enabled)
            continue;
        if (q.isEmpty() || s.name.toLower().contains(q) || s.command.toLower().contains(q))
            out.append(s);
    }
    return out;
}

namespace {

// A case-sensitive substring test: the caller must lower-case the text first, and a word also
// matches inside a longer one, as "zap" does in "zapear". Entries that need a whole word carry
// their own blanks, so " pr " does not match inside "compra".
bool containsAny(const QString &text, std::initializer_list<const char16_t *> words)
{
    for (const char16_t *w : words) {
        if (text.contains(QStringView(w)))
            return true;
    }
    return false;
}

// The order of the steps matters: the send call takes its instanceId from the first and its phone
// number from the second.
const QString kWhatsAppHint = QStringLiteral(
    "• WhatsApp → use mcpToolCalls (commands: []):\n"
    "  1) whatsapp_list_instances (pegar instanceId)\n"
    "  2) whatsapp_search_chats (query: nome do contato, ex: \"Taviro Quenral\")\n"
    "  3) whatsapp_send_message (instanceId, to=phoneNumber do chat, message com o texto)\n"
    "Se o pedido inclui conteúdo de arquivo aberto no editor, inclua resumo + texto na message.");
const QString kAzureHint = QStringLiteral(
    "• Azure DevOps → mcpToolCalls (commands: []):\n"
    "  PRs: repo_list_pull_requests, repo_create_pull_request\n"
    "  WI: wit_create_work_item, wit_update_work_item, wit_query_by_wiql\n"
    "  CI: pipelines_get_builds, pipelines_get_build_log, pipelines_run_pipeline\n"
    "  Repo: repo_search_commits, repo_list_branches_by_repo");
const QString kPostgresHint = QStringLiteral(
    "• Postgres → mcpToolCalls (commands: []):\n"
    "  Leitura: database_overview, list_schemas, describe_relation, explain_query, slow_queries, table_stats.\n"
    "  NÃO rode INSERT/UPDATE/DELETE/DDL neste turno. Escritas exigem o fluxo de confirmação do MCP.");
const QString kContentHint =
    QStringLiteral("• Content/Insights → use mcpToolCalls do servidor de conteúdo. commands: [].");

} // namespace

// A hint needs two matches: a server or tool that can do the work, and a word of the message that
// asks for it. "tabela" alone gives nothing when no listed server or tool fits Postgres. The tests
// are independent, so one message can collect several hints, in the fixed order below.
QString autoUseHints(const QString &message, const QList<MCPTool> &tools)
{
    if (tools.isEmpty())
        return {};
    const QString text = message.toLower();
    QSet<QString> serverNames;
    QStringList toolNames;
    for (const MCPTool &t : tools) {
        serverNames.insert(t.serverName.toLower());
        toolNames.append(t.name);
    }
    // Looks for each word anywhere in the lower-cased server names, so a server called
    // "Azure-Prod" matches "azure". The words passed in must be lower case.
    const auto hasServer = [&](std::initializer_list<QStringView> words) {
        for (const QString &s : serverNames) {
            for (QStringView w : words) {
                if (s.contains(w))
                    return true;
            }
        }
        return false;
    };
    // Tool names keep their own case, so these prefixes are case-sensitive. This test finds a tool
    // family even when its server has an unrelated name.
    const auto toolStartsWith = [&](std::initializer_list<QStringView> prefixes) {
        for (const QString &n : toolNames) {
            for (QStringView p : prefixes) {
                if (n.startsWith(p))
                    return true;
            }
        }
        return false;
    };
    // Must stay alive while the server test below runs, since the QStringView passed there points
    // into this string.
    const QString contentWord = QString::fromLatin1(kContentServerWord);

    QStringList hints;
    if ((hasServer({u"zap"}) || toolStartsWith({u"whatsapp_"}))
        && containsAny(text, {u"whatsapp", u"zap", u"wpp", u"mensagem", u"mensagens", u"conversa", u"conversas",
                              u"responder", u"resposta", u"chat", u"chats", u"briefing", u"pendente", u"promessa",
                              u"compromisso", u"contato", u"grupo", u"whats", u"mandar", u"manda", u"enviar",
                              u"envia", u"encaminhar"}))
        hints.append(kWhatsAppHint);
    if (hasServer({u"azure", u"devops"})
        && containsAny(text, {u"azure", u"devops", u"pull request", u" pull ", u" pr ", u"work item", u"pipeline",
                              u"board", u"sprint", u"repositório", u"repositorio", u"wiql", u"backlog"}))
        hints.append(kAzureHint);
    if ((hasServer({u"postgres", u"sql"})
         || toolStartsWith({u"database_", u"explain_", u"describe_", u"slow_", u"list_schemas", u"list_relations"}))
        && containsAny(text, {u"postgres", u"postgresql", u"psql", u"tabela", u"schema", u"query", u"explain",
                              u"slow query", u"queries lentas", u"banco", u"database_overview"}))
        hints.append(kPostgresHint);
    if (hasServer({u"content", QStringView(contentWord)})
        && (containsAny(text, {u"content", u"insights", u"artigo", u"conteúdo", u"conteudo"}) || text.contains(contentWord)))
        hints.append(kContentHint);
    return hints.join(QLatin1Char('\n'));
}

} // namespace orv::MCPPromptParser
