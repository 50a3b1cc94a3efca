/*
 * Builds the text that tells the model which MCP tools it may call, and wraps the results that go
 * back to it. A caller narrows the tools with filtered(), renders the kept ones with
 * toolsListing() and passes both to toolsDescription(), which writes the fixed instructions around
 * a fenced copy of the listing. Since nothing is kept between calls, the listing handed in must
 * have been made from the same tools as `kept`.
 */
#include "mcp/MCPToolsPrompt.h"

#include "mcp/MCPPromptParser.h"
#include "safety/UntrustedContent.h"

#include <algorithm>
#include <map>

namespace orv::MCPToolsPrompt {

QString toolsListing(const QList<MCPTool> &tools)
{
    // The groups hold pointers into `tools`, so the loop below has to bind by reference: the
    // address of a loop copy would dangle. Within a server the tools keep their input order.
    std::map<QString, QList<const MCPTool *>> groups; // ordered by server name
    for (const MCPTool &t : tools)
        groups[t.serverName].append(&t);
    QString out;
    for (const auto &[server, list] : groups) {
        out += QStringLiteral("Server: ") + server + QLatin1Char('\n');
        for (const MCPTool *t : list) {
            out += QStringLiteral("  - ") + t->name + QStringLiteral(": ") + t->description + QLatin1Char('\n');
            // A tool without a schema still has its name line; only the argument lines are left
            // out.
            if (!t->inputSchema || !t->inputSchema->properties)
                continue;
            const QStringList required = t->inputSchema->required.value_or(QStringList{});
            const auto &props = *t->inputSchema->properties; // QMap: name order
            for (auto it = props.cbegin(); it != props.cend(); ++it) {
                // A required string argument "path" reads "path [string (obrigatório)]: ..."; one
                // without a type reads "[any]".
                out += QStringLiteral("      ") + it.key() + QStringLiteral(" [")
                       + it.value().type.value_or(QStringLiteral("any"))
                       + (required.contains(it.key()) ? QStringLiteral(" (obrigatório)") : QString())
                       + QStringLiteral("]: ") + it.value().description.value_or(QString()) + QLatin1Char('\n');
            }
        }
        out += QLatin1Char('\n');
    }
    return out;
}

QList<MCPTool> filtered(const QList<MCPTool> &tools, const std::optional<QStringList> &filter)
{
    // An empty filter is no filter, and toolsDescription() tests it the same way. If the two
    // differed, an empty filter could lead to a requested-server block that names no server.
    if (!filter || filter->isEmpty())
        return tools;
    QList<MCPTool> kept;
    for (const MCPTool &t : tools) {
        // The comparison is exact, with case: "Files" does not keep the tools of "files".
        if (filter->contains(t.serverName))
            kept.append(t);
    }
    return kept;
}

namespace {

// Added after the fence, so it takes nothing from the listing's cap. The model copies these field
// names into its answer, so they must stay the same as the ones the plan reader looks for.
const QString kTail = QStringLiteral(
    "Para chamar uma tool MCP, adicione ao JSON:\n"
    "\"mcpToolCalls\": [\n"
    "  { \"server\": \"nome_do_server\", \"tool\": \"nome_da_tool\", \"arguments\": { ... } }\n"
    "]\n"
    "\n"
    "REGRAS MCP:\n"
    "- DECISÃO AUTÔNOMA: analise o pedido do usuário e escolha a tool MCP adequada sem precisar de @prefix.\n"
    "- Use tools MCP ANTES de comandos de terminal quando a tool pode responder (WhatsApp, Azure DevOps, APIs, etc.).\n"
    "- No turno em que chamar MCP: defina \"commands\": [] e preencha \"mcpToolCalls\".\n"
    "- NÃO simule dados que uma tool MCP pode buscar de verdade (mensagens, PRs, chats, work items).\n"
    "- Após cada rodada MCP você recebe os resultados no próximo prompt — use-os para a PRÓXIMA   mcpToolCalls ou "
    "para a resposta final. NUNCA escreva \"aguardando\" ou \"vou fazer em seguida\".\n"
    "- Se NÃO precisa de tools MCP, omita o campo \"mcpToolCalls\".\n"
    "=== FIM MCP TOOLS ===");

} // namespace

QString toolsDescription(const QList<MCPTool> &kept, const QString &listing, const std::optional<QStringList> &filter,
                         const QStringList &priorityServers, const std::optional<QString> &userMessage)
{
    const bool filtering = filter && !filter->isEmpty();
    if (kept.isEmpty()) {
        if (!filtering)
            return {};
        return QStringLiteral("=== MCP SERVIDOR SOLICITADO ===\nO usuário pediu para usar o(s) servidor(es): ")
               + filter->join(QStringLiteral(", "))
               + QStringLiteral("\nPorém nenhuma tool está disponível — verifique se o servidor está conectado em "
                                "Settings → MCP Servers.\n=== FIM MCP SERVIDOR SOLICITADO ===");
    }
    QString out = QStringLiteral(
        "=== MCP TOOLS DISPONÍVEIS ===\n"
        "Você decide autonomamente quando usar MCP — o usuário NÃO precisa escrever @servidor.\n"
        "Se a pergunta puder ser respondida por uma tool MCP, use mcpToolCalls PRIMEIRO com commands: [].\n"
        "Para usar uma tool, inclua 'mcpToolCalls' no seu JSON de resposta.\n");
    // The first "@" is in the text and the others come from the separator: "a" and "b" give "@a,
    // @b".
    if (!priorityServers.isEmpty())
        out += QStringLiteral("PRIORIDADE: o usuário indicou @") + priorityServers.join(QStringLiteral(", @"))
               + QStringLiteral(" — prefira tools deste(s) servidor(es).\n");
    if (userMessage && !userMessage->isEmpty()) {
        // Only the kept tools are passed, so the hints are worked out from the same set that is
        // listed below.
        const QString hints = MCPPromptParser::autoUseHints(*userMessage, kept);
        if (!hints.isEmpty())
            out += QStringLiteral("\nSUGESTÃO AUTOMÁTICA PARA ESTE PEDIDO:\n") + hints + QLatin1Char('\n');
    }
    out += QLatin1Char('\n');
    // toolsListing() ends with an empty line after its last group; the trailing breaks are cut so
    // that they use up none of the cap.
    QString body = listing;
    while (body.endsWith(QLatin1Char('\n')))
        body.chop(1);
    // Names each server once for the fence's label: two tools of "b" and one of "a" give "a, b".
    QStringList servers;
    for (const MCPTool &t : kept) {
        if (!servers.contains(t.serverName))
            servers.append(t.serverName);
    }
    servers.sort(); // the listing's order
    out += UntrustedContent::promptBlock(UntrustedContent::Origin::mcpServer, servers.join(QStringLiteral(", ")), body,
                                         kToolListingCap);
    out += QStringLiteral("\n\n") + kTail;
    return out;
}

QString fencedResult(const MCPToolResult &result)
{
    return UntrustedContent::promptBlock(UntrustedContent::Origin::mcpServer,
                                         result.server + QLatin1Char('.') + result.tool, result.content,
                                         kToolResultCap);
}

} // namespace orv::MCPToolsPrompt
