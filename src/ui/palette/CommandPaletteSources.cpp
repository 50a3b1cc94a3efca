#include "ui/palette/CommandPaletteSources.h"

#include "app/AreaServices.h"
#include "app/AgentSessions.h"
#include "app/AppState.h"
#include "app/ContentStores.h"
#include "app/HistoryState.h"
#include "config/RoutineStore.h"
#include "config/SkillStore.h"
#include "tools/SnippetStore.h"

namespace orv {

CommandPaletteSources CommandPaletteSources::standard(AppState &state)
{
    CommandPaletteSources sources;
    RoutineStore *routines = &state.contents().routines();
    SnippetStore *snippets = &state.contents().snippets();
    sources.routines = [routines] {
        QList<PaletteRoutine> list;
        for (const Routine &r : routines->routines())
            list.append({r.id, r.name, int(r.steps.size()), r.goal});
        return list;
    };
    sources.snippets = [snippets] {
        QList<PaletteSnippet> list;
        for (const Snippet &s : snippets->snippets())
            list.append({s.id, s.title, s.body});
        return list;
    };
    sources.skills = [skills = &state.contents().skills()] {
        QList<PaletteSkill> list;
        for (const Skill &s : skills->skills())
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
    sources.startRoutine = [runs = &state.agents(), routines](const QUuid &id) {
        const std::optional<Routine> routine = routines->routine(id);
        if (!routine)
            return false; // deleted since the list was built
        runs->startRoutine(*routine);
        return true;
    };
    sources.copySnippet = [snippets](const QUuid &id) { snippets->copyToClipboard(id); };
    sources.findSymbols = [index = &state.areas().codebaseIndex()](const QString &query, const QString &root, int limit) {
        index->build(root);
        return index->search(query, root, limit);
    };
    return sources;
}

} // namespace orv
