#include "ui/agent/InputRouting.h"

#include <QFileInfo>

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
    return {};
}

QString help(InputRoute route)
{
    return helpText(route);
}

InputIntent classify(const QString &text, TabMode mode)
{
    return InputClassifier::classify(text, mode);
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
