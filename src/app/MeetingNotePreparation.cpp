/*
 * Gathers what is known about the active workspace into a MeetingNoteBuilder input, writes the
 * rendered page to disk and opens it in an editor tab. The folder is chosen first because both the
 * earlier notes and the new page depend on it. The skill, the tab and the success status follow
 * only once the page is written, so a failed attempt leaves nothing but a status message and
 * perhaps a created folder.
 */
#include "app/MeetingNotePreparation.h"

#include "app/AppState.h"
#include "app/PanelState.h"
#include "app/WorkspaceState.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "config/ShelfStore.h"
#include "config/SkillStore.h"
#include "files/DocumentTextExtractor.h"
#include "files/MeetingNoteBuilder.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace orv::MeetingNotePreparation {

namespace {

constexpr int kHarvestedPages = 5;

QString meetingFolder(const AppState &state, const std::optional<OrvWorkspace> &workspace)
{
    if (workspace) {
        // Resource order decides: the first folder resource that is a directory on disk wins, and
        // stale targets are skipped.
        for (const OrvWorkspaceResource &resource : workspace->resources) {
            if (resource.kind == OrvWorkspaceResource::Kind::folder && QFileInfo(resource.target).isDir())
                return resource.target;
        }
    }
    if (const auto tab = state.activeTab(); tab && !tab->currentDirectory.isEmpty())
        return tab->currentDirectory;
    return state.configStore().get(Settings::defaultDirectory);
}

// An existing skill of this name is left as it is, so a user's edited instruction survives. The
// result of add() is dropped on purpose: the page is already written and opens regardless. The
// name must match the command quoted in the final status text of prepare().
void ensureMeetingSkill(SkillStore &skills)
{
    const QString name = u"registrar-decisoes"_s;
    if (skills.find(name))
        return;
    const QString instruction =
        u"A partir das minhas notas ou da transcrição anexada, organize em três seções de Markdown:\n\n"
        u"## Decisões\n- cada decisão em uma linha, citando o trecho que a sustenta\n\n"
        u"## Responsáveis e prazos\n- nome · o que ficou com ele · prazo\n\n"
        u"## Próximos passos\n- [ ] ação objetiva\n\n"
        u"Regras obrigatórias:\n"
        u"- Não invente responsável nem prazo. O que não estiver dito vira \"não definido\".\n"
        u"- Não transforme opinião em decisão. Se não houve conclusão, escreva \"em aberto\".\n"
        u"- Preserve o nome próprio exatamente como aparece nas notas."_s;
    (void)skills.add(Skill::create(name, instruction, u"checkmark.rectangle.stack"_s));
}

} // namespace

std::optional<QString> prepare(AppState &state, ShelfStore &shelf, SkillStore &skills)
{
    const std::optional<OrvWorkspace> workspace = state.workspaces().activeWorkspace();
    const QString folder = meetingFolder(state, workspace);

    MeetingNoteBuilder::Input input;
    input.title = workspace ? u"Reunião · "_s + workspace->name : u"Reunião"_s;
    if (workspace) {
        input.workspaceName = workspace->name;
        input.objective = workspace->continuity.objective;
        input.nextStep = workspace->continuity.nextStep;
    }
    QStringList documents = shelf.existingPaths();
    if (workspace) {
        for (const OrvWorkspaceResource &resource : workspace->resources) {
            if (resource.kind == OrvWorkspaceResource::Kind::file && QFileInfo::exists(resource.target))
                documents.append(resource.target);
        }
    }
    // A file can be both on the shelf and among the workspace resources; it is listed once.
    // Sorting then makes the order independent of where each path came from.
    documents.removeDuplicates();
    documents.sort();
    input.documents = documents;
    // Read before the new page is written, so that page cannot turn up among its own earlier
    // notes.
    input.previousNotes = MeetingNoteBuilder::previousNotes(folder, kHarvestedPages);
    // Taken once: the file name and the rendered page use the same moment even if the minute
    // changes in between.
    input.date = QDateTime::currentDateTime();

    // Shows the reason and yields the empty result, so an error branch can report and return in
    // one statement.
    const auto fail = [&state](const QString &reason) -> std::optional<QString> {
        state.panels().showTransientStatus(u"Não deu para criar a página: "_s + reason);
        return std::nullopt;
    };
    // The folder may come from the tab or the default setting, neither of which was checked for
    // existence; mkpath also succeeds when it is already there.
    if (!QDir().mkpath(folder))
        return fail(u"não foi possível criar a pasta "_s + folder);
    // Two pages in the same minute keep both: the second takes a free name.
    auto written = DocumentTextExtractor::writeBeside(folder + u'/' + MeetingNoteBuilder::fileName(input.date),
                                                      MeetingNoteBuilder::render(input));
    if (!written)
        return fail(written.error().message);
    ensureMeetingSkill(skills);
    // Uses the path that was really written, which can differ from the requested name when that
    // one was taken.
    state.openTab(TabMode::textEditor, *written);
    state.panels().showTransientStatus(u"Página de reunião criada. Depois use /registrar-decisoes com suas notas."_s);
    return *written;
}

} // namespace orv::MeetingNotePreparation
