/*
 * Supplies the values and texts for a list of learned items: the folder that counts as the current
 * project, the filter for a chosen scope, and the labels, symbols and messages. It holds no state
 * and reads no files. The folder found by projectDirectory is in the form that scopeFilter takes,
 * with none when no tab provides one.
 */
#include "ui/agent/LearnedContextLogic.h"

#include "agent/TabKindRegistry.h"
#include "memory/ProjectRulesLoader.h"
#include "platform/Graphemes.h"

namespace orv {

namespace {

bool learnsInFolder(const TabKindRegistry &kinds, const TerminalTab &tab)
{
    // Both conditions are needed: a tab may carry a folder although its kind does not work in one,
    // and a kind that does may not have its folder yet.
    return kinds.kind(tab.tabMode).worksInFolder && !tab.currentDirectory.isEmpty();
}

} // namespace

std::optional<QString> LearnedContextLogic::projectDirectory(const QList<TerminalTab> &tabs,
                                                             const std::optional<QUuid> &activeTabId,
                                                             const TabKindRegistry &kinds)
{
    const auto worksInFolder = [&kinds](const TerminalTab &tab) { return learnsInFolder(kinds, tab); };
    qsizetype active = -1;
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        if (activeTabId && tabs.at(i).id == *activeTabId)
            active = i;
    }
    // Without an active tab, or with an id that is not in the list, no folder is guessed from the
    // other tabs.
    if (active < 0)
        return std::nullopt;
    if (worksInFolder(tabs.at(active)))
        return tabs.at(active).currentDirectory;
    // The active tab gives no folder, so the tabs before it are searched from the nearest
    // outwards, and only then those after it. With folders in tabs 0 and 3 and tab 2 active, tab 1
    // is tried, then tab 0 wins, although tab 3 is closer.
    for (qsizetype i = active - 1; i >= 0; --i) {
        if (worksInFolder(tabs.at(i)))
            return tabs.at(i).currentDirectory;
    }
    for (qsizetype i = active + 1; i < tabs.size(); ++i) {
        if (worksInFolder(tabs.at(i)))
            return tabs.at(i).currentDirectory;
    }
    return std::nullopt;
}

LearnedScopeFilter LearnedContextLogic::scopeFilter(ScopeOption option, const std::optional<QString> &currentDirectory)
{
    switch (option) {
    case ScopeOption::all:
        return LearnedScopeFilter::allScopes();
    case ScopeOption::global:
        return LearnedScopeFilter::globalOnly();
    case ScopeOption::currentProject:
        // With no current directory the filter is still a project filter, built with an empty
        // path; it does not widen to all scopes.
        return LearnedScopeFilter::project(currentDirectory.value_or(QString()));
    }
    return {};
}

QString LearnedContextLogic::originLabel(LearnedItem::Origin origin)
{
    switch (origin) {
    case LearnedItem::Origin::memory:
        return QStringLiteral("Memória");
    case LearnedItem::Origin::learning:
        return QStringLiteral("Lição");
    case LearnedItem::Origin::insight:
        return QStringLiteral("Padrão");
    case LearnedItem::Origin::projectRules:
        return QStringLiteral("Regras do projeto");
    }
    return {};
}

QString LearnedContextLogic::originSymbol(LearnedItem::Origin origin)
{
    switch (origin) {
    case LearnedItem::Origin::memory:
        return QStringLiteral("brain");
    case LearnedItem::Origin::learning:
        return QStringLiteral("graduationcap");
    case LearnedItem::Origin::insight:
        return QStringLiteral("chart.bar.doc.horizontal");
    case LearnedItem::Origin::projectRules:
        return QStringLiteral("doc.text");
    }
    return {};
}

QString LearnedContextLogic::scopeBadge(const LearnedItem &item)
{
    // Only the presence of a path decides, not its content or whether it is the current project.
    return item.projectPath ? QStringLiteral("Projeto") : QStringLiteral("Global");
}

std::optional<QString> LearnedContextLogic::occurrencesText(qint64 n)
{
    // A single occurrence is not worth a mark: 1 gives none, 2 gives "×2".
    if (n < 2)
        return std::nullopt;
    return QStringLiteral("×") + QString::number(n);
}

QString LearnedContextLogic::listTitle(qsizetype count)
{
    return QStringLiteral("Itens (") + QString::number(count) + QLatin1Char(')');
}

QString LearnedContextLogic::deleteMessage(const LearnedItem &item)
{
    // The title is cut at 120 graphemes rather than code units, so an emoji or accented letter is
    // not split and a long title cannot swell the message.
    return QLatin1Char('"') + Graphemes::prefix(item.title, 120) + QLatin1Char('"');
}

QString LearnedContextLogic::truncationWarning()
{
    // The number comes from the loader's own constant, so the text follows when that limit
    // changes.
    return QStringLiteral("Arquivo truncado — só os primeiros %1 caracteres são considerados pelo agente.")
        .arg(ProjectRulesLoader::kMaxCharacters);
}

} // namespace orv
