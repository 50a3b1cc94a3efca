/*
 * Turns the text of the input bar and a few facts about the active tab into values the bar can
 * show or act on: routes, intents, web addresses, request texts and badges. The functions keep no
 * state and take all they need as arguments. They meet in the badge for the live text, which tries
 * the skill prefix, a named server and a web address in that order before it falls back on the
 * intent that the caller passes in.
 */
#include "ui/agent/InputRouting.h"

using namespace Qt::StringLiterals;

namespace orv::InputRouting {

InputRoute routeFromRaw(const std::optional<QString> &raw)
{
    return raw ? fromRawOr(QStringView(*raw), InputRoute::automatic) : InputRoute::automatic;
}

QString rawValue(InputRoute route)
{
    return toRaw(route);
}

QString menuTitle(InputRoute route)
{
    return label(route);
}

QString symbol(InputRoute route)
{
    switch (route) {
    case InputRoute::automatic: return u"wand.and.stars"_s;
    case InputRoute::terminal: return u"terminal.fill"_s;
    case InputRoute::agent: return u"sparkles"_s;
    }
    // Reached only by a value outside the enumerators; with no default case, the compiler can warn
    // when a new route has no symbol here.
    return {};
}

QString help(InputRoute route)
{
    return helpText(route);
}

InputIntent classify(const QString &text, const TabKind *kind)
{
    // The kind adds only its line route, so the same text can be classified differently in two
    // tabs.
    return InputClassifier::classify(text, kind ? kind->lineRoute : LineRoute::shellOrAgent);
}

std::optional<QUrl> detectURL(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The lower-case copy serves the prefix tests only. The address is built from the text as
    // typed, because the path of a URL can be case-sensitive.
    const QString lower = trimmed.toLower();
    QString address;
    if (lower.startsWith(u"http://"_s) || lower.startsWith(u"https://"_s))
        address = trimmed;
    else if (lower.startsWith(u"www."_s))
        address = u"https://"_s + trimmed;
    else
        return std::nullopt;
    // Strict parsing refuses a line with blanks inside it, so a sentence that merely starts with
    // an address is no URL. The host test also drops a bare scheme with nothing behind it.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString strippedAgentMarker(const QString &text)
{
    // At most one marker is removed, the first that fits: "?ai list" becomes "ai list". With "ask
    // me", the marker ends at index 4, two more blanks are skipped and "me" remains. A line break
    // after the marker is kept.
    for (const QString &marker : {u"?"_s, u"ai "_s, u"ask "_s}) {
        if (!text.startsWith(marker))
            continue;
        qsizetype i = marker.size();
        while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
            ++i;
        const QString rest = text.mid(i);
        return rest.isEmpty() ? text : rest;
    }
    return text;
}

QString attachmentsRequestText(qsizetype count)
{
    if (count == 1)
        return u"Execute o que está descrito neste arquivo"_s;
    return u"Analise os "_s + QString::number(count) + u" arquivos anexados"_s;
}

QString placeholder(const TabKind *kind, bool isBrowserOpen)
{
    if (isBrowserOpen)
        return u"Peça algo para o agente fazer no site..."_s;
    if (!kind)
        return u"Pergunte em português ou digite um comando. ! força o terminal."_s;
    return kind->placeholder;
}

std::optional<MCPServerConfig> mentionedServer(const QString &text, const QList<MCPServerConfig> &servers)
{
    if (!text.startsWith(u'@'))
        return std::nullopt;
    // The name ends at the first space or line break, so "@files list" looks for "files". The
    // whole name must match, apart from case; partial matches are left to searchServers.
    const QString name = text.mid(1).section(u' ', 0, 0).section(u'\n', 0, 0);
    if (name.isEmpty())
        return std::nullopt;
    for (const MCPServerConfig &server : servers) {
        if (server.enabled && server.name.compare(name, Qt::CaseInsensitive) == 0)
            return server;
    }
    return std::nullopt;
}

QList<MCPServerConfig> searchServers(const QString &query, const QList<MCPServerConfig> &servers)
{
    const QString q = query.trimmed().toLower();
    QList<MCPServerConfig> found;
    for (const MCPServerConfig &server : servers) {
        if (!server.enabled)
            continue;
        // An empty query lets each enabled server through, in the order given.
        if (q.isEmpty() || server.name.toLower().contains(q) || server.command.toLower().contains(q))
            found.append(server);
    }
    return found;
}

InputBadge contextBadge(const ContextFacts &facts)
{
    if (facts.isBrowserOpen)
        return {u"globe"_s, u"Web"_s, facts.kind ? facts.kind->badge.color : u"accent"_s};
    if (!facts.kind)
        return {u"sparkles"_s, u"IA"_s, u"accent"_s};
    const TabBadge &badge = facts.kind->badge;
    QString label = badge.label;
    // The kind may have a function that derives a label from the selection and the file; when it
    // has none, or it returns nothing, the fixed label stays.
    if (facts.kind->badgeLabel) {
        if (const std::optional<QString> detailed = facts.kind->badgeLabel({facts.selectionCount, facts.filePath}))
            label = *detailed;
    }
    return {badge.symbol, label, badge.color};
}

std::optional<InputBadge> intentBadge(const QString &text, InputIntent intent, const ContextFacts &facts,
                                      const QList<MCPServerConfig> &servers)
{
    // The order of the tests decides. Trimming is for the blank test only, so a "/" or "@" after a
    // leading space does not count. An "@" name that matches no enabled server falls through to
    // the later tests, and an open browser skips the URL badge.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    if (text.startsWith(u'/'))
        return InputBadge{u"sparkle"_s, u"Skill"_s, u"accent"_s};
    if (const auto server = mentionedServer(text, servers))
        return InputBadge{u"server.rack"_s, u"@"_s + server->name, u"accent"_s};
    if (!facts.isBrowserOpen && detectURL(text))
        return InputBadge{u"globe"_s, u"URL"_s, u"accent"_s};
    if (intent == InputIntent::agent)
        return contextBadge(facts);
    return InputBadge{u"terminal.fill"_s, u"Shell"_s, u"secondary"_s};
}

} // namespace orv::InputRouting
