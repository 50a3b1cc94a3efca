/*
 * Registers the settings pages for personalization, learned context, skills, routines and
 * autonomy. Each entry pairs a pane with a factory that captures nothing and takes the stores and
 * services from the context it is called with, so registering needs no application state. The
 * views receive what they work on through their constructors, and two of them also get callbacks
 * that lead back into the application.
 */
#include "ui/agent/AgentSettingsPages.h"

#include "app/AgentSessions.h"
#include "app/AppState.h"
#include "app/AreaServices.h"
#include "app/ContentStores.h"
#include "config/RoutineStore.h"
#include "config/SkillStore.h"
#include "memory/CockpitProfileStore.h"
#include "memory/LearnedContextStore.h"
#include "memory/LearningStore.h"
#include "memory/MemoryStore.h"
#include "memory/PersonalizationSources.h"
#include "memory/ProjectRulesLoader.h"
#include "ui/agent/AutonomySettingsView.h"
#include "ui/agent/LearnedContextSettingsView.h"
#include "ui/agent/PersonalizationSettingsView.h"
#include "ui/agent/RoutinesSettingsView.h"
#include "ui/agent/SkillsSettingsView.h"
#include "ui/settings/SettingsPageRegistry.h"

namespace orv {

void registerAgentSettingsPages(SettingsPageRegistry &pages)
{
    pages.add(SettingsPage::declared(SettingsPane::personalization, [](const SettingsPageContext &c) -> QWidget * {
        const AreaServices &areas = c.state.areas();
        const PersonalizationServices personal = areas.personalization();
        return new PersonalizationSettingsView(c.config, areas.cockpitProfile(), personal.insights,
                                               personal.systemProfile, &c.state.filePicker(), c.parent);
    }));
    pages.add(SettingsPage::declared(SettingsPane::learnedContext, [](const SettingsPageContext &c) -> QWidget * {
        // The callbacks below outlive this call, so they capture the state's address and not the
        // context reference, which may be gone by then. The state must outlive the view.
        AppState *s = &c.state;
        return new LearnedContextSettingsView(
            LearnedContextSettingsView::Environment{
                s->areas().learnedContext(), s->areas().memories(), s->areas().learnings(),
                s->areas().projectRules(),
                [s] { return LearnedContextLogic::projectDirectory(s->tabs(), s->activeTabId(), s->tabKinds()); },
                [s](const QString &path) { s->openTab(TabMode::textEditor, path, true); }},
            c.parent);
    }));
    pages.add(SettingsPage::declared(SettingsPane::skills, [](const SettingsPageContext &c) {
        // The view is created without a parent and handed to the scroll helper together with
        // c.parent, while the other pages pass the parent to their view directly.
        return settingsHostedScroll(new SkillsSettingsView(c.state.contents().skills()), c.parent);
    }));
    pages.add(SettingsPage::declared(SettingsPane::routines, [](const SettingsPageContext &c) -> QWidget * {
        // The view gets only a callback for starting a routine, so the run itself goes through the
        // agent sessions. The pointer is captured by value and must stay valid as long as the view
        // can call it.
        AgentSessions *runs = &c.state.agents();
        return new RoutinesSettingsView(
            c.state.contents().routines(), [runs](const Routine &routine) { runs->startRoutine(routine); }, c.parent);
    }));
    pages.add(SettingsPage::declared(SettingsPane::autonomy, [](const SettingsPageContext &c) -> QWidget * {
        return new AutonomySettingsView(c.config, &c.state.filePicker(), c.parent);
    }));
}

} // namespace orv
