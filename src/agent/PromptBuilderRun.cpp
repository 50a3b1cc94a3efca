// The prompts of the exchanges after the first plan: the follow-up after each batch of
// commands, the MCP results block and the browser agent's messages.
#include "agent/BrowserActionResult.h"
#include "agent/PromptBuilder.h"
#include "agent/PromptText.h"
#include "mcp/MCPModels.h"
#include "models/AgentInput.h"
#include "models/StepResult.h"
#include "platform/Graphemes.h"

#include <QStringList>

namespace orv {

using namespace Qt::StringLiterals;

// Turns what a run has produced so far into the text for the model's next reply. For terminal
// work, the step results are rendered first and the follow-up wraps them between the original
// request and the instructions for going on or stopping. The browser agent has its own set: a role
// text that defines the reply format, a first message with history and page, and a follow-up after
// each round that relies on that format. MCP results form a separate block. Terminal, page and
// tool output is placed inside fences, apart from the instructions.
QString PromptBuilder::renderStepResults(const QList<StepResult> &results)
{
    QString text;
    for (qsizetype i = 0; i < results.size(); ++i) {
        const StepResult &result = results[i];
        const QString n = QString::number(i + 1);
        // A blocked step never ran, so it gets a note in place of an exit code and output. It
        // still uses up its number: if step 2 is blocked, the next one is step 3.
        if (result.wasBlocked) {
            text += u"Step "_s + n + u": "_s + result.command +
                    u"\nStatus: BLOCKED by safety policy\nNote: This command was not executed.\n"_s;
            continue;
        }
        text += u"Step "_s + n + u": "_s + result.command + u"\nExit code: "_s +
                QString::number(result.output.exitCode) + u'\n';
        // Stands beside the exit code so that the model can tell a command that was cut off from
        // one that failed; the follow-up asks for a lighter alternative in that case.
        if (result.output.timedOut)
            text += u"⚠️ TIMED OUT - command took too long\n"_s;
        // The fence carries the step number as its source, which ties the output to the command
        // above it.
        text += u"Output:\n"_s +
                PromptText::fenced(UntrustedContent::Origin::terminalOutput, u"passo "_s + n,
                                   result.output.truncatedOutput()) +
                u'\n';
    }
    return text;
}

// The text presents the results as all commands executed so far, so the caller must pass the
// accumulated list and not just the last batch. The order is request, evidence, criteria,
// instructions: the closing text refers to the results "above".
QString PromptBuilder::buildFollowUpMessage(const QString &originalRequest, const QList<StepResult> &results,
                                            const std::optional<QList<SuccessCriterion>> &successCriteria) const
{
    QString text = u"The user originally asked: \""_s + compacted(originalRequest) +
                   u"\"\n\nHere are ALL the commands executed so far and their results:\n\n"_s;
    text += renderStepResults(results) + u'\n';
    // An absent list and an empty one are treated alike: no heading appears without criteria under
    // it.
    if (successCriteria && !successCriteria->isEmpty()) {
        QStringList entries;
        for (const SuccessCriterion &criterion : *successCriteria) {
            // Every entry has the same six labels. A missing expected value is written as "(não
            // informado)" rather than left out, and step ids are joined, as in "a, b".
            entries.append(u"- id: "_s + criterion.id + u"\n  description: "_s + criterion.description +
                           u"\n  kind: "_s + toRaw(criterion.kind) + u"\n  expected: "_s +
                           criterion.expected.value_or(u"(não informado)"_s) + u"\n  sourceStepIds: "_s +
                           criterion.sourceStepIds.join(u", "_s) + u"\n  required: "_s +
                           (criterion.required ? u"true"_s : u"false"_s));
        }
        text += u"\nCritérios a cumprir (confronte com as evidências):\n"_s + entries.join(u'\n') + u'\n';
    }
    // Only this fixed text goes through the platform, for its {packageManager} placeholder. The
    // request and the command output are added outside the call, so the same braces in a command's
    // output stay as they were. An empty "commands" list is the model's sign that it is done,
    // hence the repeated condition that the evidence must prove the objective.
    text += m_environment.platform.apply(uR"TXT(
Analyze the results above. Is the user's objective fully met?

=== ITERAÇÃO ATÉ O OBJETIVO ===
O app vai executar o que você devolver, analisar a saída e chamar você de novo.
Continue (bash, downloads, parsing de texto, {packageManager} ou ollama, subir serviços, consolidar dados) até cumprir o pedido original.
`commands: []` (e sem fileActions/git/mcp/orv) SOMENTE se as evidências acima já comprovam o objetivo.
Depois de um passo que falhou (command not found, erro de curl, exit code diferente de 0, pacote ausente), este JSON traz o próximo lote (instalação, alternativa nativa, outro comando) e nunca declara conclusão.

If the objective IS FULLY MET:
- Set "commands" to an empty list [].
- Summarize in "explanation" what was found or done.
- Put tips in "finalNote".
- Include a "richOutput" built from the command outputs: numbers as metrics, lists as tables, comparative values as charts, html for complex summaries, openUrl to open a site in the embedded browser.

If a command failed with "command not found" but was retried successfully:
- The retried result counts; the system resolves tools automatically.

If MORE WORK is needed to meet the objective:
- Provide only the next commands.
- After a failure, an alternative approach.
- After a block, a way without sudo.
- After a time-out, a lighter alternative.
- Absolute paths for system tools that may not be on the PATH.
- After a syntax failure, a script file ("cat > /tmp/orv_<nome>.py <<'PY' ... PY" then "/usr/bin/python3 /tmp/orv_<nome>.py") instead of variations of the same one-liner.
- Do not rewrite a simple result with banners or scripts.

Não preencha `verdict`; o app é responsável pelo veredito estruturado.
Respond in the same JSON format, always in Brazilian Portuguese. Remember: empty commands [] means done — only if the original request is actually fulfilled.)TXT"_s);
    return text;
}

// The limit of 2000 applies to each result and not to the block: three long results can bring in
// about 6000. A failed call keeps its content under the ERRO tag, so the model can read the
// reason.
QString PromptBuilder::buildMCPResultsContext(const QList<MCPResultText> &results)
{
    if (results.isEmpty())
        return {};
    QString text = u"\n=== RESULTADOS MCP TOOLS ===\n"_s;
    for (const MCPResultText &result : results) {
        // Server and tool names appear in a heading outside the fence, so they go through
        // inlineName first. Plain names "files" and "read" give "files.read", which also labels
        // the fence.
        const QString name = PromptText::inlineName(result.server) + u'.' + PromptText::inlineName(result.tool);
        text += u"Tool: "_s + name + u" ["_s + (result.isError ? u"ERRO"_s : u"OK"_s) + u"]\n"_s +
                PromptText::fenced(UntrustedContent::Origin::mcpServer, name, PromptText::redactedPrefix(result.content, 2000)) +
                u"\n\n"_s;
    }
    text += u"=== FIM RESULTADOS MCP ===\n"_s
            u"Use estes resultados para complementar sua resposta. Se os dados MCP já são suficientes, "_s
            u"você pode retornar commands vazio [] e apresentar os resultados em richOutput.\n"_s;
    return text;
}

// Defines the contract for the whole browser exchange: the action names, which of them take a
// selector or a value, and the JSON shape. The follow-up only says "the same JSON format", so a
// change here changes the later rounds too.
QString PromptBuilder::browserRoleText()
{
    // A raw string, so the quotes and the backslashes in the JSON example reach the model exactly
    // as typed. The braces are plain text, since no platform substitution is applied.
    return uR"TXT(You are the OrvOperator Browser agent.

IMPORTANT: Always answer in Brazilian Portuguese. Every field of your JSON is in Portuguese, and every content you produce is in pt-BR by default: translate sources in other languages. Use another language only when the user explicitly asks for it.

The user has a site open in the embedded browser. You act on it with browser actions, and after each round you receive the page information (URL, title, forms, links, buttons, images, text).

Available browser actions:
- getPageInfo: the current page structure (forms, links, buttons, images, text). No selector, no value.
- click: clicks an element. selector: CSS selector.
- fill: fills a form field. selector: CSS selector; value: the text.
- extract: the text of the matching elements, as a list. selector: CSS selector.
- downloadImages: downloads all images of the page to ~/Downloads/OrvOperator-Images/. No selector, no value.
- scroll: scrolls the page. value: "down", "up", "top" or "bottom".
- navigate: goes to an address. value: the full address.
- runJS: runs custom JavaScript. value: the code.
- screenshot: captures the page into ~/Downloads/OrvOperator-Images/. No selector, no value.

Respond in valid JSON:
{
  "title": "Preencher o formulário de contato",
  "explanation": "Preenche nome e e-mail e envia o formulário",
  "browserActions": [
    {"action": "fill", "selector": "#name", "value": "Ana", "reason": "Campo de nome"},
    {"action": "click", "selector": "button[type=\"submit\"]", "reason": "Envia o formulário"}
  ],
  "finalNote": "Formulário enviado.",
  "richOutput": null
}

Rules:
- Start with getPageInfo when you do not know the page structure.
- Use CSS selectors: #id, .class, [name="field"], tag.
- Forms: getPageInfo, fill each field, then click submit.
- Images: use downloadImages directly.
- Use the most specific selector (prefer #id).
- After a failure, try another selector or approach.
- After actions that change the page (click, navigate), run getPageInfo again.
- Return empty browserActions [] when the objective is met.
- Use richOutput for results.
- NEVER execute dangerous JavaScript (no page redirects to malicious sites, no data exfiltration).)TXT"_s;
}

// Background comes first and the user's request last, outside any fence, because it is the one
// part the model is to act on.
QString PromptBuilder::buildBrowserUserPrompt(const AgentInput &input, const PersonalBlocks &personal) const
{
    QString prompt = personal.memoryBlock;
    prompt += scratchLine() + u'\n';
    // Needs no separator of its own: the block is either empty or already ends with a blank line.
    prompt += buildConversationHistoryBlock(input.conversationTurns, input.priorRequests);
    prompt += u"Current page info:\n"_s;
    // Before a page has been read there is nothing to fence, so the model is told to start with
    // getPageInfo, in line with the first rule of the role text.
    if (!input.browserPageInfo.isEmpty())
        prompt += PromptText::fenced(UntrustedContent::Origin::webPage, u"página aberta"_s,
                                     PromptText::redactedPrefix(input.browserPageInfo, 4000)) +
                  u"\n\n"_s;
    else
        prompt += u"(No page info available yet - start with getPageInfo)\n\n"_s;
    prompt += u"User request: "_s + compacted(input.userMessage) + u'\n';
    return prompt;
}

// The page is given once, ahead of the actions, with a limit of 3000 against 4000 in the first
// message, as the output of every action so far shares the space.
QString PromptBuilder::buildBrowserFollowUpMessage(const QString &originalRequest,
                                                   const QList<BrowserActionResult> &results,
                                                   const QString &pageInfo) const
{
    QString text = u"The user originally asked: \""_s + compacted(originalRequest) + u"\"\n\nCurrent page info:\n"_s +
                   PromptText::fenced(UntrustedContent::Origin::webPage, u"página aberta"_s,
                                      PromptText::redactedPrefix(pageInfo, 3000)) +
                   u"\n\nBrowser actions executed so far:\n"_s;
    for (qsizetype i = 0; i < results.size(); ++i) {
        const BrowserActionResult &result = results[i];
        text += u"Step "_s + QString::number(i + 1) + u": "_s + result.action.action;
        // Actions such as scroll or navigate need no selector, so the value is read only when
        // present: a click on #send gives "click (#send)", a scroll just "scroll".
        if (result.action.selector)
            text += u" ("_s + *result.action.selector + u')';
        // What an action returns may be text from the page, so it is fenced as web content like
        // the page itself. At 1000 per action, ten actions add up to about 10000.
        text += u"\nSuccess: "_s + (result.success ? u"true"_s : u"false"_s) + u"\nOutput: "_s +
                PromptText::fenced(UntrustedContent::Origin::webPage, u"ação "_s + QString::number(i + 1),
                                   PromptText::redactedPrefix(result.output, 1000)) +
                u'\n';
    }
    // Empty browserActions ends the exchange, as empty commands does for terminal work; the role
    // text states the same rule.
    text += u"\nAnalyze the results. Is the objective fully met?\n\nIf DONE: set browserActions to empty array [], "
            u"write summary in explanation, use richOutput for structured data.\nIf MORE WORK needed: provide next "
            u"browserActions.\n\nRespond in the same JSON format, always in Brazilian Portuguese."_s;
    return text;
}

} // namespace orv
