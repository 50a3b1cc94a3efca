// What a tab's agent does between runs: pin directives become pinned memories with a
// confirmation for the status line.
#include "agent/AgentSession.h"
#include "agent/AgentSessionServices.h"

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

} // namespace
} // namespace orv
