/*
 * Grades one MCP tool call and words the reason in Portuguese. The server's read-only hint, looked
 * up under the key that hintKey builds, sets the starting level; the tool's leading verb and then
 * the plan's declared risk can each raise it. Both later steps compare before they assign, so
 * neither can lower a level already reached.
 */
#include "safety/MCPCallRisk.h"

#include "models/AgentPlan.h"

#include <QStringList>

namespace orv::MCPCallRisk {

namespace {

using namespace Qt::StringLiterals;

// The first word of a tool name (delete_repository, deleteRepository, repo-delete is
// not one): the verb of what the tool does.
QString leadingVerb(const QString &tool)
{
    QString verb;
    for (qsizetype k = 0; k < tool.size(); ++k) {
        const QChar c = tool[k];
        // A capital ends the verb except at index 0, so deleteRepository and DeleteRepository both
        // give "delete". A name that starts with a separator gives an empty verb, which matches
        // nothing.
        if (c == u'_' || c == u'-' || c == u'.' || c == u' ' || (k > 0 && c.isUpper()))
            break;
        verb += c.toLower();
    }
    return verb;
}

bool isDestructiveVerb(const QString &verb)
{
    for (QStringView v : {u"delete", u"del", u"remove", u"rm", u"drop", u"destroy", u"purge", u"erase", u"wipe",
                          u"truncate", u"terminate", u"kill"}) {
        if (verb == v)
            return true;
    }
    return false;
}

} // namespace

QString hintKey(const QString &server, const QString &tool)
{
    return server + u'.' + tool;
}

RiskAssessment assess(const MCPToolCall &call, std::optional<bool> readOnlyHint)
{
    const QString name = u'`' + call.tool + u'`';
    RiskAssessment out;
    // A missing hint and a hint of false count alike: both start at medium.
    if (readOnlyHint.value_or(false)) {
        out.risk = RiskLevel::readOnly;
        out.reason = u"O servidor declara "_s + name + u" como somente leitura."_s;
    } else {
        out.risk = RiskLevel::medium;
        out.reason = u"O servidor não declara "_s + name + u" como somente leitura; a chamada conta como alteração."_s;
    }
    if (isDestructiveVerb(leadingVerb(call.tool)) && out.risk < RiskLevel::high) {
        out.risk = RiskLevel::high;
        out.reason = u"O nome "_s + name + u" indica uma ação que apaga ou destrói."_s;
    }
    if (call.expectedRisk) {
        // A declared text that fromRaw cannot map leaves the level as it is, and so does one equal
        // to or below it.
        if (const auto declared = fromRaw<RiskLevel>(AgentCommand::normalizedRisk(*call.expectedRisk)); declared && *declared > out.risk) {
            out.risk = *declared;
            out.reason = u"O plano declara risco "_s + label(*declared) + u" para "_s + name + u'.';
        }
    }
    return out;
}

RiskAssessment assess(const MCPToolCall &call, const ReadOnlyHints &hints)
{
    const auto it = hints.constFind(hintKey(call.server, call.tool));
    return assess(call, it != hints.cend() ? std::optional(*it) : std::nullopt);
}

} // namespace orv::MCPCallRisk
