// The agent's memory panes of the settings, learned context and personalisation: their
// logic without a window, and what a person sees in the offscreen widgets.
#include "agent/TabKindRegistry.h"
#include "config/ConfigStore.h"
#include "config/MemorySettings.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "memory/CockpitProfileStore.h"
#include "memory/LearnedContextStore.h"
#include "memory/LearningStore.h"
#include "memory/MemoryStore.h"
#include "memory/PersonalizationSources.h"
#include "memory/ProjectRulesLoader.h"
#include "support/InMemorySecretStore.h"
#include "support/QtPrinters.h"
#include "ui/agent/LearnedContextLogic.h"
#include "ui/agent/LearnedContextSettingsView.h"
#include "ui/agent/PersonalizationLogic.h"
#include "ui/agent/PersonalizationSettingsView.h"
#include "ui/settings/SettingsStyle.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orv;

namespace {

// Looks for a label with exactly this text at any depth. Visibility is judged relative to root, so
// a label inside a hidden section does not count, while root itself need not be on screen.
bool memoryPaneShows(QWidget *root, const QString &text)
{
    // Widgets added to a shown pane are shown by a queued call.
    QCoreApplication::processEvents();
    // A second round lets work queued during the first one run before the labels are read.
    QCoreApplication::processEvents();
    for (QLabel *l : root->findChildren<QLabel *>()) {
        if (l->isVisibleTo(root) && l->text() == text)
            return true;
    }
    return false;
}

// Matches the tooltip as well as the text, so a button showing just an icon can be found. Hidden
// buttons match too, and the result is null when there is none.
QPushButton *memoryPaneButton(QWidget *root, const QString &text)
{
    for (QPushButton *b : root->findChildren<QPushButton *>()) {
        if (b->text() == text || b->toolTip() == text)
            return b;
    }
    return nullptr;
}

// The order of the fields matters: they are built from top to bottom and destroyed in reverse. The
// configuration therefore goes before the persistence and secrets it was built on, and the
// temporary folder is removed last.
struct MemoryPaneConfig {
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence{dir.path(), writer};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
};

} // namespace

TEST(LearnedContextLogic, ThePaneFollowsTheProjectTabNotTheSettingsTab)
{
    const auto tab = [](TabMode mode, const QString &dir) {
        TerminalTab t;
        t.id = QUuid::createUuid();
        t.tabMode = mode;
        t.currentDirectory = dir;
        return t;
    };
    // The settings tab sits between a cockpit tab and an explorer tab, so a wrong choice would
    // show up as "/x", "/home/u" or "/other" instead of "/repo".
    const QList<TerminalTab> tabs{tab(TabMode::terminal, "/repo"), tab(TabMode::cockpit, "/x"),
                                  tab(TabMode::settings, "/home/u"), tab(TabMode::explorer, "/other")};
    TabKindRegistry kinds; // the kinds without a project folder; the others are stand-ins
    for (const TabMode mode : {TabMode::cockpit, TabMode::settings}) {
        TabKind kind;
        kind.mode = mode;
        kind.worksInFolder = false;
        kinds.add(kind);
    }
    // With the settings tab active, the answer comes from a tab whose kind works in a folder. An
    // active project tab answers for itself. If no such tab exists, or no tab is active, there is
    // no project.
    EXPECT_EQ(LearnedContextLogic::projectDirectory(tabs, tabs.at(2).id, kinds), QString("/repo"));
    EXPECT_EQ(LearnedContextLogic::projectDirectory(tabs, tabs.at(3).id, kinds), QString("/other"));
    EXPECT_EQ(LearnedContextLogic::projectDirectory({tabs.at(2)}, tabs.at(2).id, kinds), std::nullopt);
    EXPECT_EQ(LearnedContextLogic::projectDirectory(tabs, std::nullopt, kinds), std::nullopt);

    LearnedItem item;
    item.title = QString(200, 'x');
    // A title of 200 characters is cut to 120 before the quotes are added, so the quotes do not
    // count towards the limit.
    EXPECT_EQ(LearnedContextLogic::deleteMessage(item), "\"" + QString(120, 'x') + "\"");
    // A single occurrence is not worth a label; the count appears from two on.
    EXPECT_EQ(LearnedContextLogic::occurrencesText(1), std::nullopt);
    EXPECT_EQ(LearnedContextLogic::occurrencesText(2), QString("×2"));
    // The current time is passed in, so the result does not depend on the day the test runs. A
    // moment of the same day is shown as a time, one from a week earlier as day and month.
    const QDateTime now(QDate(2025, 3, 10), QTime(12, 0));
    EXPECT_EQ(SettingsStyle::shortDate(QDateTime(QDate(2025, 3, 10), QTime(9, 5)), now), "09:05");
    EXPECT_EQ(SettingsStyle::shortDate(QDateTime(QDate(2025, 3, 3), QTime(9, 5)), now), "03/03");
}

TEST(PersonalizationLogic, HealthFiguresVersionsAndStatusLines)
{
    using Tone = PersonalizationLogic::Tone;
    HistoryAnalysisReport report;
    // Nothing has been analysed yet: the success rate is a neutral dash rather than a red 0%,
    // while the third figure is already green.
    const auto empty = PersonalizationLogic::healthMetrics(report);
    EXPECT_EQ(empty.at(0).value, "—");
    EXPECT_EQ(empty.at(0).tone, Tone::secondary);
    EXPECT_EQ(empty.at(2).tone, Tone::green);
    report.analyzedEntries = 37;
    // Both limits are inclusive: 0.8 is still green and 0.5 still orange. The percentage is cut,
    // not rounded, so 0.4999 reads 49%; rounding would print 50% beside a red tone.
    for (auto [rate, value, tone] : {std::tuple{0.8, "80%", Tone::green}, std::tuple{0.5, "50%", Tone::orange},
                                     std::tuple{0.4999, "49%", Tone::red}, std::tuple{1.0, "100%", Tone::green}}) {
        report.summary.successRate = rate;
        EXPECT_EQ(PersonalizationLogic::healthMetrics(report).at(0).value, value);
        EXPECT_EQ(PersonalizationLogic::healthMetrics(report).at(0).tone, tone);
    }
    // The average is rounded to one decimal, so 2.46 reads 2.5. The promise rate of 0.1001 reads
    // 10% but is red, because the tone follows the exact rate and not the printed one.
    report.summary.avgCommandsPerTurn = 2.46;
    report.summary.promiseRate = 0.1001;
    const auto metrics = PersonalizationLogic::healthMetrics(report);
    EXPECT_EQ(metrics.at(1).value, "2.5");
    EXPECT_EQ(metrics.at(2).value, "10%");
    EXPECT_EQ(metrics.at(2).tone, Tone::red);
    EXPECT_EQ(PersonalizationLogic::emptyInsightsLine(false, false, 37),
              "Nenhum padrão problemático detectado nas últimas 37 interações.");
    report.generatedAt = QDateTime(QDate(2025, 3, 10), QTime(9, 5));
    report.analyzedEntries = 120;
    EXPECT_EQ(PersonalizationLogic::analysisLine(report, QDateTime(QDate(2025, 3, 10), QTime(12, 0))),
              QString("Última análise: 09:05  ·  120 interações"));

    const std::pair<const char *, std::optional<QString>> versions[] = {
        {"Docker version 24.0.7, build 7", "24.0.7"}, {"release-20.11.1-beta", "20.11.1"}, {"1.2.3.4", "1.2.3"},
        {"stable", "stable"}, {"abcdefghijklmnopqr", "abcdefghijklmnopqr"}, {"abcdefghijklmnopqrs", std::nullopt}};
    for (const auto &[text, shown] : versions)
        EXPECT_EQ(PersonalizationLogic::shortenVersion(text), shown) << text;
    SystemProfile p;
    p.hardware.architecture = "x86_64";
    // The core count is set to show that it stays out of the line when the other hardware fields
    // are empty.
    p.hardware.logicalCores = 8;
    p.os = {"Debian", "12", "", "pt_BR", ""};
    EXPECT_EQ(PersonalizationLogic::hardwareLine(p), "x86_64");
    EXPECT_EQ(PersonalizationLogic::osLine(p), "Debian 12 · ");
}

TEST(PersonalizationSettingsView, SwitchesWriteAndTypingIsStoredAfterAPause)
{
    MemoryPaneConfig f;
    CockpitProfileStore profile(f.dir.path());
    // Both optional sources are null, so the pane has to fall back to its texts for a profile not
    // collected and a history not available.
    PersonalizationSettingsView pane(f.config, profile, nullptr, nullptr);
    pane.show();
    EXPECT_TRUE(memoryPaneShows(&pane, "Usando perfil operacional padrão"));
    EXPECT_TRUE(memoryPaneShows(&pane, "Perfil ainda não coletado."));
    EXPECT_TRUE(memoryPaneShows(&pane, "Sem histórico para analisar ainda."));
    EXPECT_FALSE(f.persistence.getConfig("memoryEnabled")) << "showing the pane writes nothing";

    pane.memorySwitch()->setChecked(false);
    // The switch is stored at once, as the text "false", without the pause that typed text gets.
    EXPECT_EQ(f.persistence.getConfig("memoryEnabled"), QString("false"));
    // Turning memory off disables the dependent switch but leaves it checked, so the person's
    // choice is not lost.
    EXPECT_FALSE(pane.autoCaptureSwitch()->isEnabled());
    EXPECT_TRUE(pane.autoCaptureSwitch()->isChecked());

    QTest::keyClicks(pane.instructionsEditor(), "abc");
    // The write comes after a pause in typing, so the test runs the event loop until the value
    // arrives, for up to three seconds. Reading right after the keystrokes would be too early.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.persistence.getConfig("customInstructions") == QString("abc"); }, 3000));
    EXPECT_EQ(pane.instructionsWriter()->writesStarted(), 1) << "three keystrokes, one write";

    QFile file(f.dir.filePath("perfil.md"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Sou dev");
    // Closing flushes the text to disk; the import opens the file by its path and could otherwise
    // find it empty.
    file.close();
    pane.importProfile(f.dir.filePath("perfil.md"));
    EXPECT_EQ(pane.profileMessage(), "Perfil importado.");
    EXPECT_TRUE(memoryPaneShows(&pane, "Perfil importado"));
    EXPECT_TRUE(memoryPaneButton(&pane, "Limpar perfil")->isEnabled());
}

// A source that records what is asked of it.
class AskedProfile final : public SystemProfileSource {
public:
    // The profile is empty and no refresh is ever under way, so the pane has a reason to ask and
    // nothing that holds it back.
    SystemProfile profile() const override { return {}; }
    bool isRefreshing() const override { return false; }
    // Keeps the flag of every call in order, so a test can check how often a refresh was asked for
    // and whether it was forced.
    void refresh(bool force) override { asked.append(force); }
    QList<bool> asked;
};

// The profile is collected when the pane that shows it appears, not before; with the
// profile not sent to the agent, only the button collects.
TEST(PersonalizationSettingsView, ShowingThePaneAsksForAStaleProfile)
{
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "sent" : "not sent");
        MemoryPaneConfig f;
        // Set before the pane is built, so the pane sees the value from the start. Each round has
        // its own folder and configuration, and nothing carries over.
        f.config.set(Settings::systemProfileEnabled, enabled);
        CockpitProfileStore profile(f.dir.path());
        AskedProfile source;
        PersonalizationSettingsView pane(f.config, profile, nullptr, &source);
        EXPECT_TRUE(source.asked.isEmpty()) << "building the pane asks nothing";
        pane.show();
        // A list holding one false means exactly one request, not forced. With sending turned off
        // the list must stay empty.
        EXPECT_EQ(source.asked, enabled ? QList<bool>{false} : QList<bool>{});
    }
}

TEST(LearnedContextSettingsView, RulesFileIsCreatedAtTheRepositoryRootAndOpened)
{
    QTemporaryDir dir;
    const QString repo = dir.filePath("repo");
    // An empty .git folder is enough to mark the repository root. The pane is given the src folder
    // below it, so the root has to be found by going up.
    QDir().mkpath(repo + "/.git");
    QDir().mkpath(repo + "/src");
    StoreWriter writer;
    MemoryStore memories(dir.path(), writer);
    LearningStore learnings(dir.path(), writer);
    ProjectRulesLoader rules(dir.path());
    LearnedContextStore store(memories, learnings, rules, nullptr);
    // Declared before the pane, whose callback writes to it by reference. Recording the path
    // stands in for opening an editor.
    QStringList opened;
    LearnedContextSettingsView pane({store, memories, learnings, rules, [&] { return std::optional(repo + "/src"); },
                                     [&](const QString &path) { opened << path; }});
    pane.show();
    EXPECT_TRUE(pane.recentCaptures().isEmpty());
    EXPECT_FALSE(memoryPaneShows(&pane, "Capturas Recentes (24h)"));
    EXPECT_TRUE(memoryPaneShows(&pane, "Nenhum ORVANE.md encontrado neste projeto."));
    pane.createRulesFile();
    // The path lies in the root and not in src, where the project folder points. The same path is
    // handed to the callback, so the file created is the one opened.
    EXPECT_EQ(opened, QStringList{repo + "/ORVANE.md"});
    EXPECT_TRUE(QFileInfo::exists(repo + "/ORVANE.md"));
    EXPECT_TRUE(memoryPaneShows(&pane, "Itens (0)"));

    // Added straight to the store with the automatic source, which makes it a recent capture. The
    // pane is refreshed by hand before its texts are checked.
    memories.add("usa fish", MemoryCategory::preference, MemorySource::auto_, false, std::nullopt);
    pane.refresh();
    EXPECT_TRUE(memoryPaneShows(&pane, "Capturas Recentes (24h)"));
    EXPECT_TRUE(memoryPaneShows(&pane, "Itens (1)"));
    // The button is found by its text, and click() runs its handler before returning. The check
    // reads the store itself, so the memory must really be gone and not merely hidden from the
    // pane.
    memoryPaneButton(&pane, "Desfazer")->click();
    EXPECT_TRUE(memories.memories().isEmpty());
}
