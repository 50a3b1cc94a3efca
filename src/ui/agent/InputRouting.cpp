#include "ui/agent/InputRouting.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace orv::InputRouting {

InputRoute routeFromRaw(const std::optional<QString> &raw)
{
    if (raw == u"terminal"_s)
        return InputRoute::terminal;
    if (raw == u"agent"_s)
        return InputRoute::agent;
    return InputRoute::automatic;
}

QString rawValue(InputRoute route)
{
    switch (route) {
    case InputRoute::automatic: return u"automatic"_s;
    case InputRoute::terminal: return u"terminal"_s;
    case InputRoute::agent: return u"agent"_s;
    }
    return {};
}

QString menuTitle(InputRoute route)
{
    switch (route) {
    case InputRoute::automatic: return u"Auto"_s;
    case InputRoute::terminal: return u"Terminal"_s;
    case InputRoute::agent: return u"Agente"_s;
    }
    return {};
}

QString symbol(InputRoute route)
{
    switch (route) {
    case InputRoute::automatic: return u"wand.and.stars"_s;
    case InputRoute::terminal: return u"terminal.fill"_s;
    case InputRoute::agent: return u"sparkles"_s;
    }
    return {};
}

QString help(InputRoute route)
{
    switch (route) {
    case InputRoute::automatic: return u"O app decide entre terminal e agente. `!` força o terminal."_s;
    case InputRoute::terminal: return u"Tudo vai direto para o shell."_s;
    case InputRoute::agent: return u"Tudo vai para o agente, mesmo parecendo comando."_s;
    }
    return {};
}

namespace {

const QSet<QString> &knownCommands()
{
    static const QSet<QString> commands{
        u"ls"_s,     u"cd"_s,     u"pwd"_s,    u"cat"_s,   u"less"_s,   u"more"_s,   u"head"_s,    u"tail"_s,
        u"grep"_s,   u"rg"_s,     u"find"_s,   u"mkdir"_s, u"rmdir"_s,  u"rm"_s,     u"cp"_s,      u"mv"_s,
        u"touch"_s,  u"chmod"_s,  u"chown"_s,  u"ln"_s,    u"echo"_s,   u"printf"_s, u"export"_s,  u"source"_s,
        u"git"_s,    u"npm"_s,    u"npx"_s,    u"yarn"_s,  u"pnpm"_s,   u"node"_s,   u"python"_s,  u"python3"_s,
        u"pip"_s,    u"pip3"_s,   u"cargo"_s,  u"go"_s,    u"make"_s,   u"cmake"_s,  u"ninja"_s,   u"docker"_s,
        u"kubectl"_s, u"ssh"_s,   u"scp"_s,    u"curl"_s,  u"wget"_s,   u"tar"_s,    u"zip"_s,     u"unzip"_s,
        u"top"_s,    u"htop"_s,   u"ps"_s,     u"kill"_s,  u"killall"_s, u"df"_s,    u"du"_s,      u"free"_s,
        u"vim"_s,    u"vi"_s,     u"nano"_s,   u"code"_s,  u"sudo"_s,   u"apt"_s,    u"apt-get"_s, u"brew"_s,
        u"clear"_s,  u"history"_s, u"which"_s, u"man"_s,   u"env"_s,    u"uname"_s,  u"whoami"_s,  u"date"_s,
        u"exit"_s,   u"tmux"_s,   u"bash"_s,   u"zsh"_s,   u"fish"_s,   u"sh"_s,     u"diff"_s,    u"sort"_s,
        u"uniq"_s,   u"wc"_s,     u"sed"_s,    u"awk"_s,   u"xargs"_s,  u"tree"_s,   u"open"_s,    u"xdg-open"_s,
        u"systemctl"_s, u"journalctl"_s, u"ping"_s, u"ip"_s, u"lsof"_s, u"jq"_s,     u"gcc"_s,     u"g++"_s,
        u"clang"_s,  u"java"_s,   u"mvn"_s,    u"gradle"_s, u"ruby"_s,  u"gem"_s,    u"bundle"_s,  u"rails"_s};
    return commands;
}

} // namespace

InputIntent classify(const QString &text, TabMode mode)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.startsWith(u'!') || t.startsWith(u'>') || t.startsWith(u'$'))
        return InputIntent::shell;
    if (t.startsWith(u'?') || t.startsWith(u"ai "_s) || t.startsWith(u"ask "_s) || t.startsWith(u'@'))
        return InputIntent::agent;
    if (mode != TabMode::terminal)
        return InputIntent::agent;
    const QString first = t.section(u' ', 0, 0);
    if (first.startsWith(u'/') || first.startsWith(u"./"_s) || first.startsWith(u"../"_s) || first.startsWith(u"~"_s))
        return InputIntent::shell;
    static const QRegularExpression assignment(u"^[A-Za-z_][A-Za-z0-9_]*=\\S*"_s);
    if (assignment.match(first).hasMatch())
        return InputIntent::shell;
    // A short line that starts with a known command; a long sentence that happens to
    // begin with one ("find the largest files in this folder") is a request.
    const qsizetype words = t.split(u' ', Qt::SkipEmptyParts).size();
    if (knownCommands().contains(first) && words <= 6)
        return InputIntent::shell;
    return InputIntent::agent;
}

std::optional<QUrl> detectURL(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QString lower = trimmed.toLower();
    QString address;
    if (lower.startsWith(u"http://"_s) || lower.startsWith(u"https://"_s))
        address = trimmed;
    else if (lower.startsWith(u"www."_s))
        address = u"https://"_s + trimmed;
    else
        return std::nullopt;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString strippedAgentMarker(const QString &text)
{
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

QString slug(const QString &name)
{
    const QString decomposed = name.normalized(QString::NormalizationForm_D);
    QString folded;
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        folded.append(c.toLower());
    }
    QString out;
    bool dash = false;
    for (const QChar c : folded) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            out.append(c);
            dash = false;
        } else if (!dash) {
            out.append(u'-');
            dash = true;
        }
    }
    while (out.startsWith(u'-'))
        out.remove(0, 1);
    while (out.endsWith(u'-'))
        out.chop(1);
    return out;
}

QString attachmentsRequestText(qsizetype count)
{
    if (count == 1)
        return u"Execute o que está descrito neste arquivo"_s;
    return u"Analise os "_s + QString::number(count) + u" arquivos anexados"_s;
}

QString placeholder(std::optional<TabMode> mode, bool isBrowserOpen)
{
    if (isBrowserOpen)
        return u"Peça algo para o agente fazer no site..."_s;
    if (!mode)
        return u"Pergunte em português ou digite um comando. ! força o terminal."_s;
    switch (*mode) {
    case TabMode::terminal: return u"Pergunte em português ou digite um comando. ! força o terminal."_s;
    case TabMode::explorer: return u"Ex.: qual o maior arquivo? organize por tipo…"_s;
    case TabMode::mosaic: return u"Ex.: rode os testes no terminal deste mosaico"_s;
    case TabMode::git: return u"Ex.: o que mudou? gerar commit…"_s;
    case TabMode::diskAnalyzer: return u"Ex.: o que mais ocupa espaço?"_s;
    case TabMode::whatsapp: return u"Ex.: resume esta conversa"_s;
    case TabMode::textEditor: return u"Ex.: renomeie foo para bar neste arquivo"_s;
    case TabMode::settings:
    case TabMode::cockpit:
    case TabMode::timeline:
    case TabMode::remoteRepos: return {};
    }
    return {};
}

std::optional<MCPServerConfig> mentionedServer(const QString &text, const QList<MCPServerConfig> &servers)
{
    if (!text.startsWith(u'@'))
        return std::nullopt;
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
        if (q.isEmpty() || server.name.toLower().contains(q) || server.command.toLower().contains(q))
            found.append(server);
    }
    return found;
}

InputBadge contextBadge(const ContextFacts &facts)
{
    auto modeColor = [&]() -> QString {
        if (!facts.mode)
            return u"accent"_s;
        switch (*facts.mode) {
        case TabMode::explorer: return u"cyan"_s;
        case TabMode::mosaic: return u"indigo"_s;
        case TabMode::git: return u"orange"_s;
        case TabMode::diskAnalyzer: return u"mint"_s;
        case TabMode::whatsapp: return u"green"_s;
        case TabMode::textEditor: return u"purple"_s;
        default: return u"accent"_s;
        }
    };
    if (facts.isBrowserOpen)
        return {u"globe"_s, u"Web"_s, modeColor()};
    if (!facts.mode)
        return {u"sparkles"_s, u"IA"_s, u"accent"_s};
    const QString dot = QString::fromUtf8(" \u00B7 ");
    switch (*facts.mode) {
    case TabMode::explorer:
        if (facts.explorerSelectionCount > 0)
            return {u"folder.fill"_s,
                    u"Explorer"_s + dot + QString::number(facts.explorerSelectionCount) + u" selecionado(s)"_s,
                    u"cyan"_s};
        return {u"folder.fill"_s, u"Explorer IA"_s, u"cyan"_s};
    case TabMode::mosaic: return {u"rectangle.split.2x2"_s, u"Mosaico IA"_s, u"indigo"_s};
    case TabMode::git: return {u"arrow.triangle.branch"_s, u"Git IA"_s, u"orange"_s};
    case TabMode::diskAnalyzer: return {u"chart.pie.fill"_s, u"Disco IA"_s, u"mint"_s};
    case TabMode::whatsapp: return {u"message.fill"_s, u"WhatsApp IA"_s, u"green"_s};
    case TabMode::textEditor:
        if (facts.editorFilePath && !facts.editorFilePath->isEmpty())
            return {u"doc.text"_s, u"Editor"_s + dot + QFileInfo(*facts.editorFilePath).fileName(), u"purple"_s};
        return {u"doc.text"_s, u"Editor IA"_s, u"purple"_s};
    default: return {u"sparkles"_s, u"IA"_s, u"accent"_s};
    }
}

std::optional<InputBadge> intentBadge(const QString &text, InputIntent intent, const ContextFacts &facts,
                                      const QList<MCPServerConfig> &servers)
{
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
