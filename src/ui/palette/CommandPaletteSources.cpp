#include "ui/palette/CommandPaletteSources.h"

#include "app/AreaServices.h"
#include "app/AgentSessions.h"
#include "app/AppState.h"
#include "app/HistoryState.h"
#include "config/RoutineStore.h"
#include "config/SkillStore.h"
#include "tools/SnippetStore.h"

namespace orv {

CommandPaletteSources CommandPaletteSources::standard(AppState &state)
{
    CommandPaletteSources sources;
    sources.routines = [] {
        QList<PaletteRoutine> list;
        for (const Routine &r : RoutineStore::shared().routines())
            list.append({r.id, r.name, int(r.steps.size()), r.goal});
        return list;
    };
    sources.snippets = [] {
        QList<PaletteSnippet> list;
        for (const Snippet &s : SnippetStore::shared().snippets())
            list.append({s.id, s.title, s.body});
        return list;
    };
    sources.skills = [] {
        QList<PaletteSkill> list;
        for (const Skill &s : SkillStore::shared().skills())
            list.append({s.name, s.instruction});
        return list;
    };
    sources.historyCommands = [history = &state.history()] {
        QList<QStringList> list;
        list.reserve(history->entries().size());
        for (const HistoryEntry &entry : history->entries())
            list.append(entry.commands);
        return list;
    };
    sources.startRoutine = [runs = &state.agents()](const QUuid &id) {
        const std::optional<Routine> routine = RoutineStore::shared().routine(id);
        if (!routine)
            return false; // deleted since the list was built
        runs->startRoutine(*routine);
        return true;
    };
    sources.copySnippet = [](const QUuid &id) { SnippetStore::shared().copyToClipboard(id); };
    sources.findSymbols = [index = &state.areas().codebaseIndex()](const QString &query, const QString &root, int limit) {
        index->build(root);
        return index->search(query, root, limit);
    };
    return sources;
}

} // namespace orv
