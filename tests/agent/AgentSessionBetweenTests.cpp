// What a tab's agent does between runs: pin directives become pinned memories with a
// confirmation for the status line; the run report tells of the tab and its agent.
#include "agent/AgentRunReport.h"
#include "agent/AgentSession.h"
#include "agent/AgentSessionServices.h"
#include "support/AgentSessionTestAccess.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace orv {
namespace {

struct PinCase {
    const char *name;
    PinDirective::Scope scope;
    std::optional<QString> folder; // none: no tab is selected
    const char *confirmation;      // "%H" stands for the home folder
    std::optional<QString> stored; // the project path the memory gets; none: global
};

TEST(AgentSessionPins, APinGoesToTheTabsProjectOrIsGlobalAndIsConfirmed)
{
    const QString home = QDir::homePath();
    const PinCase cases[] = {
        {"global_directive_ignores_the_folder", PinDirective::Scope::global, home + u"/proj", "📌 Fixado globalmente: usar pnpm",
         std::nullopt},
        {"project_under_home_is_shown_with_a_tilde_and_stored_whole", PinDirective::Scope::project,
         home + u"/proj/./src/..", "📌 Fixado no projeto ~/proj: usar pnpm", home + u"/proj"},
        {"project_outside_home_is_shown_as_it_is", PinDirective::Scope::project, u"/srv/app"_s,
         "📌 Fixado no projeto /srv/app: usar pnpm", u"/srv/app"_s},
        {"tab_without_folder_stores_a_global_memory", PinDirective::Scope::project, QString(),
         "📌 Fixado globalmente (a aba não tem diretório válido): usar pnpm", std::nullopt},
        {"no_tab_stores_a_global_memory", PinDirective::Scope::project, std::nullopt,
         "📌 Fixado globalmente (a aba não tem diretório válido): usar pnpm", std::nullopt},
    };
    for (const PinCase &c : cases) {
        SCOPED_TRACE(c.name);
        AgentSessionServices services;
        QList<std::pair<QString, std::optional<QString>>> pinned;
        services.pinMemory = [&](const QString &text, const std::optional<QString> &project) {
            pinned.append({text, project});
        };
        std::optional<TerminalTab> tab;
        if (c.folder) {
            tab = TerminalTab{};
            tab->currentDirectory = *c.folder;
        }
        const QString confirmation =
            AgentSession::applyPinDirective(PinDirective{u"usar pnpm"_s, c.scope}, tab, services);
        EXPECT_EQ(confirmation.toStdString(), QString::fromUtf8(c.confirmation).toStdString());
        ASSERT_EQ(pinned.size(), 1);
        EXPECT_EQ(pinned[0].first, u"usar pnpm"_s);
        EXPECT_EQ(pinned[0].second, c.stored);
    }
}

// A pin without a store still confirms: the confirmation never depends on the store.
TEST(AgentSessionPins, WithoutAStoreThePinIsStillConfirmed)
{
    EXPECT_EQ(AgentSession::applyPinDirective(PinDirective{u"x"_s, PinDirective::Scope::global}, std::nullopt, {}),
              u"📌 Fixado globalmente: x"_s);
}

// The report names the request the user is looking at: the running one, else the one
// being planned, else the next queued one, else the last one answered.
TEST(AgentSessionReport, TheReportNamesTheRequestInViewAndTheTabItRunsIn)
{
    TerminalTab tab;
    tab.title = u"proj"_s;
    tab.currentDirectory = u"/srv/proj"_s;
    tab.tabMode = TabMode::git;
    tab.provider = ProviderType::openAI;
    tab.model = u"gpt-4o"_s;
    tab.approvalMode = ApprovalMode::riskBased;
    auto services = std::make_shared<AgentSessionServices>();
    QStringList asked;
    services->liveTab = [&](const QUuid &) { return std::optional<TerminalTab>(tab); };
    services->requestContext = [&](const TerminalTab &t, const QString &request) -> QString {
        asked.append(request);
        return u"contexto de "_s + t.title;
    };
    services->now = [] { return QDateTime(QDate(2025, 1, 1), QTime(10, 0, 30), Qt::UTC); };
    AgentSession session(tab.id, services);

    struct RequestCase {
        const char *name;
        QString running;
        std::optional<QString> pending;
        QString queued;
        QString answered;
        QString shown;
    } cases[] = {
        {"running_first", u"rodando"_s, u"planejando"_s, u"na fila"_s, u"respondido"_s, u"rodando"_s},
        {"then_the_planned_one_even_empty", {}, QString(), u"na fila"_s, u"respondido"_s, QString()},
        {"then_the_next_queued_one", {}, std::nullopt, u"na fila"_s, u"respondido"_s, u"na fila"_s},
        {"then_the_last_answered_one", {}, std::nullopt, {}, u"respondido"_s, u"respondido"_s},
        {"else_nothing", {}, std::nullopt, {}, {}, QString()},
    };
    for (const RequestCase &c : cases) {
        SCOPED_TRACE(c.name);
        AgentSessionTestAccess::set(session, [&](AgentSessionState &s) {
            s = AgentSessionState{};
            s.runningUserMessage = c.running;
            s.pendingAgentMessage = c.pending;
            if (!c.queued.isEmpty())
                s.queue = {QueuedMessage{QUuid::createUuid(), c.queued, {}}};
            if (!c.answered.isEmpty()) {
                ConversationTurn turn;
                turn.userMessage = c.answered;
                s.conversationTurns = {turn};
            }
        });
        EXPECT_EQ(session.runSnapshot().userMessage, c.shown);
    }

    // A preview that failed before it showed reports the plan that came back.
    AgentPlan generated;
    generated.title = u"gerado"_s;
    AgentSessionTestAccess::set(session, [&](AgentSessionState &s) {
        s = AgentSessionState{};
        s.runningUserMessage = u"rodando"_s;
        s.lastGeneratedPlan = generated;
        s.startTime = QDateTime(QDate(2025, 1, 1), QTime(10, 0, 0), Qt::UTC);
    });
    asked.clear();
    const AgentRunReport::Snapshot snapshot = session.runSnapshot();
    EXPECT_EQ(snapshot.previewPlan->title, u"gerado"_s);
    EXPECT_EQ(snapshot.elapsed, 30.0) << "until now while it runs";
    EXPECT_EQ(snapshot.tabMode, u"git"_s);
    EXPECT_EQ(snapshot.tabTitle, u"proj"_s);
    EXPECT_EQ(snapshot.directory, u"/srv/proj"_s);
    EXPECT_EQ(snapshot.provider, u"OpenAI"_s);
    EXPECT_EQ(snapshot.approvalMode, u"Por Risco"_s);
    EXPECT_EQ(snapshot.contextExtra, u"contexto de proj"_s);
    EXPECT_EQ(asked, QStringList{u"rodando"_s}) << "the context of the running request";

    // Without a tab the report says so and asks for no context.
    asked.clear();
    const AgentRunReport::Snapshot none = AgentSession::tabSnapshot(std::nullopt, *services);
    EXPECT_EQ(none.tabMode, u"none"_s);
    EXPECT_TRUE(none.tabTitle.isEmpty());
    EXPECT_TRUE(asked.isEmpty());
}

} // namespace
} // namespace orv
