/*
 * Builds the palette's functions over the application's own stores. The listing functions read
 * their store when called, not when made, so each call sees the current contents, converted to the
 * palette's small structs. Starting a routine and copying a snippet take an id and go to the store
 * at that moment. The comparison, the meeting note, the confirmation and the timers keep their
 * defaults here.
 */
#include "ui/palette/CommandPaletteSources.h"

#include "app/AgentSessions.h"
#include "app/ContentStores.h"
#include "app/HistoryState.h"
#include "config/RoutineStore.h"
#include "config/SkillStore.h"
#include "tools/SnippetStore.h"

namespace orv {

CommandPaletteSources CommandPaletteSources::standard(ContentStores &contents, HistoryState &history,
                                                      AgentSessions &agents, CodebaseIndex &codebase)
{
    // The lambdas hold plain pointers to the arguments, so these must outlive the returned value
    // and its copies.
    CommandPaletteSources sources;
    RoutineStore *routines = &contents.routines();
    SnippetStore *snippets = &contents.snippets();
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
    sources.skills = [skills = &contents.skills()] {
        QList<PaletteSkill> list;
        for (const Skill &s : skills->skills())
            list.append({s.name, s.instruction});
        return list;
    };
    sources.historyCommands = [log = &history] {
        QList<QStringList> list;
        list.reserve(log->entries().size());
        for (const HistoryEntry &entry : log->entries())
            list.append(entry.commands);
        return list;
    };
    sources.startRoutine = [runs = &agents, routines](const QUuid &id) {
        // Looked up again by id, since the row may be older than the store's present contents.
        const std::optional<Routine> routine = routines->routine(id);
        if (!routine)
            return false; // deleted since the list was built
        runs->startRoutine(*routine);
        return true;
    };
    sources.copySnippet = [snippets](const QUuid &id) { snippets->copyToClipboard(id); };
    sources.findSymbols = [index = &codebase](const QString &query, const QString &root, int limit) {
        // Indexing comes before the search so that the folder's symbols are there to be found;
        // both take place on the calling thread.
        index->build(root);
        return index->search(query, root, limit);
    };
    return sources;
}

} // namespace orv
