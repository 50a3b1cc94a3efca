/*
 * Turns the records of each source into palette rows, each with an id, a kind, a title and an
 * optional subtitle. The list builders keep the order they are given, except blocks() and
 * history(), which walk backwards so that the newest comes first. Long sources are cut here,
 * before the rows reach the ranking in CommandPaletteLogic. Apart from the action table, no state
 * is kept between calls, so a caller has to ask again once a source has changed.
 */
#include "ui/palette/CommandPaletteCandidates.h"

#include "agent/CodebaseIndex.h"
#include "config/OrvWorkspace.h"
#include "models/TerminalTab.h"
#include "platform/Uuid.h"
#include "terminal/TerminalBlock.h"
#include "ui/palette/CommandPaletteSources.h"

#include <QFileInfo>
#include <QSet>

namespace orv::CommandPaletteCandidates {

namespace {

using Kind = CommandPaletteItem::Kind;

// The id is the kind's prefix followed by the key. CommandPaletteLogic::tabRowIndex() rebuilds it
// the same way to find a tab's row, so a change of format must be made in both places.
CommandPaletteItem make(Kind kind, const QString &key, const QString &title, std::optional<QString> subtitle)
{
    return {CommandPaletteItem::prefix(kind) + key, kind, title, std::move(subtitle)};
}

} // namespace

const QList<CommandPaletteItem> &actions()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<CommandPaletteItem> list = [] {
        const std::tuple<const char *, const char *, const char *> table[] = {
            {"newTerminal", "Nova aba de terminal", "⌘T"},
            {"newExplorer", "Nova aba de explorer", "⌘⇧E"},
            {"git", "Abrir Git", "⌘G"},
            {"timeline", "Abrir Timeline de execução", "⌘⇧T"},
            {"cockpit", "Abrir Cockpit multi-repo", "⌘⇧K"},
            {"settings", "Abrir Configurações", "⌘,"},
            {"fileSearch", "Buscar arquivos no sistema", "⌘P"},
            {"workspaces", "Workspaces: salvar ou retomar", "Abas, recursos fixados e continuidade"},
            {"shelf", "Abrir prateleira de arquivos", "Reúne arquivos de pastas diferentes"},
            {"clipboard", "Histórico de clipboard e trechos", "Busca, fixa e reutiliza"},
            {"tools", "Ferramentas: JSON, timestamp, URL, hash", "Sem IA — transformação determinística"},
            {"compare", "Comparar dois arquivos ou textos", "Diff lado a lado"},
            {"projectOps", "Painel do projeto (ambiente, serviços, portas)", "Só leitura"},
            {"contextPack", "Preparar contexto para outro agente", "Markdown revisável"},
            {"meeting", "Preparar reunião do workspace", "Pauta, documentos e pendências"},
            {"automations", "Automações de pasta", "Sugerem, nunca executam sozinhas"}};
        QList<CommandPaletteItem> items;
        // Titles and subtitles hold accents and signs such as ⌘, so they need fromUtf8; the names
        // are plain ASCII.
        for (const auto &[name, title, subtitle] : table)
            items.append(make(Kind::action, QString::fromLatin1(name), QString::fromUtf8(title),
                              QString::fromUtf8(subtitle)));
        return items;
    }();
    return list;
}

CommandPaletteItem tab(const TerminalTab &tab)
{
    return make(Kind::tab, uuidText(tab.id), tab.title, tab.currentDirectory);
}

QList<CommandPaletteItem> tabs(const QList<TerminalTab> &tabs)
{
    QList<CommandPaletteItem> items;
    for (const TerminalTab &t : tabs)
        items.append(tab(t));
    return items;
}

QList<CommandPaletteItem> workspaces(const QList<OrvWorkspace> &workspaces)
{
    QList<CommandPaletteItem> items;
    for (const OrvWorkspace &w : workspaces)
        items.append(make(Kind::workspace, uuidText(w.id), QStringLiteral("Retomar ") + w.name, w.subtitle()));
    return items;
}

QList<CommandPaletteItem> routines(const QList<PaletteRoutine> &routines)
{
    QList<CommandPaletteItem> items;
    // Three steps with the goal "Publicar" read "3 passo(s) · Publicar".
    for (const PaletteRoutine &r : routines)
        items.append(make(Kind::routine, uuidText(r.id), r.name,
                          QString::number(r.stepCount) + QStringLiteral(" passo(s) · ") + r.goal));
    return items;
}

QList<CommandPaletteItem> snippets(const QList<PaletteSnippet> &snippets)
{
    QList<CommandPaletteItem> items;
    // QList::first(n) requires n to be within the list, hence the minimum: 75 snippets give 60
    // rows, 12 give 12.
    for (const PaletteSnippet &s : snippets.first(std::min<qsizetype>(snippets.size(), kMaxSnippets))) {
        QString line = s.body;
        line.replace(u'\n', u' ');
        // Cuts after the newlines became spaces, so the row stays on one line. A body of 250 units
        // shows its first 100 plus the ellipsis; one of exactly 100 is shown whole.
        if (line.size() > 100)
            line = line.left(100) + u'…';
        items.append(make(Kind::snippet, uuidText(s.id), s.title, line));
    }
    return items;
}

QString blockStatus(const TerminalBlock &block)
{
    // The order matters: a block without an end is running whatever its exit code, and the code
    // may be dereferenced only after the null check below.
    if (!block.finishedAt)
        return QStringLiteral("rodando");
    if (!block.exitCode)
        return QStringLiteral("sem veredito");
    if (*block.exitCode != 0)
        return QStringLiteral("exit ") + QString::number(*block.exitCode);
    return QStringLiteral("ok");
}

QList<CommandPaletteItem> blocks(const QList<TerminalBlock> &blocks)
{
    QList<CommandPaletteItem> items;
    // With 200 blocks stop is 140 and the loop takes 199 down to 140; with 10 the difference is
    // -50, raised to 0, and all are taken.
    const qsizetype stop = std::max<qsizetype>(0, blocks.size() - kMaxBlocks);
    for (qsizetype i = blocks.size() - 1; i >= stop; --i)
        items.append(make(Kind::block, uuidText(blocks[i].id), blocks[i].command, blockStatus(blocks[i])));
    return items;
}

QList<CommandPaletteItem> skills(const QList<PaletteSkill> &skills)
{
    QList<CommandPaletteItem> items;
    for (const PaletteSkill &s : skills)
        items.append(make(Kind::skill, s.name, u'/' + s.name, s.instruction));
    return items;
}

QList<CommandPaletteItem> history(const QList<QStringList> &entryCommands)
{
    QList<CommandPaletteItem> items;
    QSet<QString> seen;
    for (qsizetype i = entryCommands.size() - 1; i >= 0; --i) {
        for (const QString &command : entryCommands[i]) {
            // Walking from the newest entry, the first sighting wins, so a repeated command keeps
            // its most recent place. Within one entry the commands keep their stored order.
            if (seen.contains(command))
                continue;
            seen.insert(command);
            items.append(make(Kind::historyCommand, command, command, std::nullopt));
        }
        // Checked only between entries, so an entry is never split and the list can pass the
        // limit: 118 seen plus an entry with 5 new commands gives 123 rows, then the walk stops.
        if (seen.size() > kHistoryCommands)
            break;
    }
    return items;
}

CommandPaletteItem symbol(const CodeSymbol &symbol)
{
    return make(Kind::symbol, symbol.id(), symbol.name,
                QFileInfo(symbol.path).fileName() + u':' + QString::number(symbol.line));
}

} // namespace orv::CommandPaletteCandidates
