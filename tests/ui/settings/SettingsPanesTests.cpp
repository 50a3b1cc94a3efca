// The settings panes of the MCP servers, the learned context and personalisation: their
// logic without a window, and what a person sees in the offscreen widgets.
#include "config/ConfigStore.h"
#include "config/McpSettings.h"
#include "config/OrvPersistence.h"
#include "mcp/MCPManager.h"
#include "mcp/MCPServerList.h"
#include "memory/LearnedContextStore.h"
#include "memory/LearningStore.h"
#include "memory/MemoryStore.h"
#include "memory/ProjectRulesLoader.h"
#include "support/InMemorySecretStore.h"
#include "support/QtPrinters.h"
#include "ui/settings/FlowLayout.h"
#include "ui/agent/LearnedContextLogic.h"
#include "ui/agent/LearnedContextSettingsView.h"
#include "ui/settings/MCPServerFormView.h"
#include "ui/settings/MCPSettingsLogic.h"
#include "ui/settings/MCPSettingsView.h"
#include "ui/agent/PersonalizationLogic.h"
#include "ui/agent/PersonalizationSettingsView.h"
#include "ui/settings/SettingsStyle.h"
#include "memory/CockpitProfileStore.h"
#include "memory/PersonalizationSources.h"
#include "config/MemorySettings.h"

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

bool showsText(QWidget *root, const QString &text)
{
    // Widgets added to a shown pane are shown by a queued call.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    for (QLabel *l : root->findChildren<QLabel *>()) {
        if (l->isVisibleTo(root) && l->text() == text)
            return true;
    }
    return false;
}

QPushButton *buttonNamed(QWidget *root, const QString &text)
{
    for (QPushButton *b : root->findChildren<QPushButton *>()) {
        if (b->text() == text || b->toolTip() == text)
            return b;
    }
    return nullptr;
}

struct ConfigFixture {
    QTemporaryDir dir;
    OrvPersistence persistence{dir.path()};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
};

} // namespace

TEST(MCPServerFormLogic, EditingAndSavingUnchangedKeepsEveryArgumentAndSecret)
{
    const MCPServerConfig stored{"srv",
                                 "node",
                                 {"/path with space/main.js", "--name=a,b"},
                                 {{"API_TOKEN", "orv-secret:mcp_env.srv.API_TOKEN"}, {"LIST", "a,b"}},
                                 false};
    const auto fields = MCPServerFormLogic::fill(stored);
    EXPECT_FALSE(fields.envText.contains("orv-secret")) << "the reference is shown as a placeholder";
    const auto built = MCPServerFormLogic::build(fields, stored, {stored});
    EXPECT_EQ(built.config, stored);
    EXPECT_TRUE(built.dropped.isEmpty());
    EXPECT_FALSE(built.error);

    MCPServerFormLogic::Fields fresh{"srv", "npx", "", "A=1,BROKEN"};
    const auto duplicate = MCPServerFormLogic::build(fresh, std::nullopt, {stored});
    EXPECT_EQ(duplicate.error, QString("Já existe um servidor MCP chamado srv."));
    EXPECT_EQ(duplicate.dropped, QStringList{"BROKEN"});
    EXPECT_TRUE(duplicate.config.enabled);
    EXPECT_FALSE(MCPServerFormLogic::canSave({" \t", "node", "", ""}));
    EXPECT_EQ(MCPServerFormLogic::title(stored), "Editar srv");
    EXPECT_EQ(MCPServerFormLogic::title(std::nullopt), "Novo Servidor MCP");
}

TEST(MCPSettingsLogic, RowsFollowTheSwitchAndTheManagersStatus)
{
    using Status = MCPManager::ServerStatus;
    using Tone = MCPSettingsLogic::Tone;
    const MCPServerConfig on{"a", "node", {"x.js"}, {}, true};
    MCPServerConfig off = on;
    off.enabled = false;
    const QMap<QString, Status> statuses{{"a", Status::connected(13)}};
    const auto row = MCPSettingsLogic::row(on, statuses);
    EXPECT_EQ(row.commandLine, "node x.js");
    EXPECT_EQ(row.statusLine, QString("Conectado (13 tools)"));
    EXPECT_EQ(row.dot, Tone::green);
    EXPECT_EQ(MCPSettingsLogic::row(off, statuses).dot, Tone::grey) << "switched off is grey whatever the manager says";
    EXPECT_FALSE(MCPSettingsLogic::row(on, {}).statusLine);
    EXPECT_EQ(MCPSettingsLogic::importNotice(2, MCPImportSource::cursor), "2 servidor(es) importado(s) de Cursor.");
    EXPECT_EQ(MCPSettingsLogic::maskedEnvKeys({"s", "c", {}, {{"B", "2"}, {"A", "1"}}, true}), "A=•••, B=•••");
}

TEST(FlowLayout, ChildrenWrapLikeWords)
{
    const QList<QSizeF> three{{40, 10}, {40, 10}, {40, 10}};
    const auto wrapped = FlowLayout::compute(three, 4, 100);
    EXPECT_EQ(wrapped.positions, (QList<QPointF>{{0, 0}, {44, 0}, {0, 14}}));
    EXPECT_EQ(wrapped.height, 24);
    const auto oneRow = FlowLayout::compute(three, 4, std::numeric_limits<qreal>::infinity());
    EXPECT_EQ(oneRow.width, 132);
    EXPECT_EQ(oneRow.height, 10);
    EXPECT_EQ(FlowLayout::compute({{48, 10}, {48, 10}}, 4, 100).positions.at(1), QPointF(52, 0)) << "equal still fits";
    EXPECT_EQ(FlowLayout::compute({{150, 10}, {10, 20}}, 4, 100).positions.at(1), QPointF(0, 14));
    EXPECT_EQ(FlowLayout::compute({{10, 10}, {10, 20}, {10, 30}}, 4, 0).height, 68) << "width 0: one column";
    EXPECT_EQ(FlowLayout::compute({}, 4, 100).height, 0);
}

TEST(LearnedContextLogic, ThePaneFollowsTheProjectTabNotTheSettingsTab)
{
    const auto tab = [](TabMode mode, const QString &dir) {
        TerminalTab t;
        t.id = QUuid::createUuid();
        t.tabMode = mode;
        t.currentDirectory = dir;
        return t;
    };
    const QList<TerminalTab> tabs{tab(TabMode::terminal, "/repo"), tab(TabMode::cockpit, "/x"),
                                  tab(TabMode::settings, "/home/u"), tab(TabMode::explorer, "/other")};
    EXPECT_EQ(LearnedContextLogic::projectDirectory(tabs, tabs.at(2).id), QString("/repo"));
    EXPECT_EQ(LearnedContextLogic::projectDirectory(tabs, tabs.at(3).id), QString("/other"));
    EXPECT_EQ(LearnedContextLogic::projectDirectory({tabs.at(2)}, tabs.at(2).id), std::nullopt);
    EXPECT_EQ(LearnedContextLogic::projectDirectory(tabs, std::nullopt), std::nullopt);

    LearnedItem item;
    item.title = QString(200, 'x');
    EXPECT_EQ(LearnedContextLogic::deleteMessage(item), "\"" + QString(120, 'x') + "\"");
    EXPECT_EQ(LearnedContextLogic::occurrencesText(1), std::nullopt);
    EXPECT_EQ(LearnedContextLogic::occurrencesText(2), QString("×2"));
    const QDateTime now(QDate(2025, 3, 10), QTime(12, 0));
    EXPECT_EQ(SettingsStyle::shortDate(QDateTime(QDate(2025, 3, 10), QTime(9, 5)), now), "09:05");
    EXPECT_EQ(SettingsStyle::shortDate(QDateTime(QDate(2025, 3, 3), QTime(9, 5)), now), "03/03");
}

TEST(PersonalizationLogic, HealthFiguresVersionsAndStatusLines)
{
    using Tone = PersonalizationLogic::Tone;
    HistoryAnalysisReport report;
    const auto empty = PersonalizationLogic::healthMetrics(report);
    EXPECT_EQ(empty.at(0).value, "—");
    EXPECT_EQ(empty.at(0).tone, Tone::secondary);
    EXPECT_EQ(empty.at(2).tone, Tone::green);
    report.analyzedEntries = 37;
    for (auto [rate, value, tone] : {std::tuple{0.8, "80%", Tone::green}, std::tuple{0.5, "50%", Tone::orange},
                                     std::tuple{0.4999, "49%", Tone::red}, std::tuple{1.0, "100%", Tone::green}}) {
        report.summary.successRate = rate;
        EXPECT_EQ(PersonalizationLogic::healthMetrics(report).at(0).value, value);
        EXPECT_EQ(PersonalizationLogic::healthMetrics(report).at(0).tone, tone);
    }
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
    p.hardware.logicalCores = 8;
    p.os = {"Debian", "12", "", "pt_BR", ""};
    EXPECT_EQ(PersonalizationLogic::hardwareLine(p), "x86_64");
    EXPECT_EQ(PersonalizationLogic::osLine(p), "Debian 12 · ");
}

TEST(MCPSettingsView, ServersAreAddedShownAndAnUnreadableListIsNeverWrittenOver)
{
    ConfigFixture f;
    MCPManager manager(f.secrets);
    MCPSettingsView pane(f.config, manager);
    pane.show();
    EXPECT_TRUE(showsText(&pane, "Nenhum servidor MCP configurado"));
    pane.addServer({"ghost", "orv-no-such-mcp-server", {"--x"}, {{"GITHUB_TOKEN", "ghp_x"}}, true});
    ASSERT_EQ(f.config.get(Settings::mcpServers).size(), 1);
    EXPECT_EQ(f.secrets.items.value("mcp_env.ghost.GITHUB_TOKEN"), "ghp_x");
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return showsText(&pane, "Erro: Servidor MCP 'orv-no-such-mcp-server' não encontrado");
    }, 5000));
    // The trash button used to delete at once; it asks first, and "Cancelar" keeps the server.
    const auto trash = [&] {
        for (QPushButton *b : pane.findChildren<QPushButton *>())
            if (b->accessibleName() == "Excluir" && b->isVisible())
                return b;
        return static_cast<QPushButton *>(nullptr);
    };
    const auto answer = [&](const QString &choice) {
        QMessageBox *box = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (box = pane.findChild<QMessageBox *>("mcpDeleteConfirmation")); }, 2000));
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->text().contains("“ghost”"));
        for (QAbstractButton *b : box->buttons())
            if (b->text() == choice)
                b->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    ASSERT_TRUE(trash());
    trash()->click();
    answer("Cancelar");
    EXPECT_EQ(f.config.get(Settings::mcpServers).size(), 1);
    trash()->click();
    answer("Excluir");
    EXPECT_TRUE(f.config.get(Settings::mcpServers).isEmpty());
    EXPECT_TRUE(f.secrets.items.isEmpty()) << "the deleted server's secret goes too";

    const QString broken = R"([{"name":"a","command":"node"}])";
    f.config.setText(Settings::mcpServers.key, broken);
    EXPECT_FALSE(pane.problemText().isEmpty());
    EXPECT_FALSE(buttonNamed(&pane, "Adicionar")->isEnabled());
    pane.addServer({"b", "node", {}, {}, true});
    EXPECT_EQ(f.persistence.getConfig("mcpServers"), broken);
}

TEST(MCPServerFormView, SaveNeedsANameAndACommandAndNamesIgnoredPairs)
{
    std::optional<MCPServerConfig> saved;
    MCPServerFormView form(std::nullopt, {}, [&](const MCPServerConfig &c) { saved = c; });
    EXPECT_FALSE(form.saveButton()->isEnabled());
    const auto edits = form.findChildren<QLineEdit *>();
    ASSERT_EQ(edits.size(), 4);
    edits.at(0)->setText("srv");
    edits.at(1)->setText("node");
    edits.at(2)->setText("\"/a b/c.js\" --flag");
    edits.at(3)->setText("A=1,oops");
    ASSERT_TRUE(form.saveButton()->isEnabled());
    form.saveButton()->click();
    EXPECT_FALSE(saved) << "an ignored pair is named first";
    EXPECT_TRUE(form.problemText().contains("oops"));
    form.saveButton()->click();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->args, QStringList({"/a b/c.js", "--flag"}));
    EXPECT_EQ(saved->env, (QMap<QString, QString>{{"A", "1"}}));
}

TEST(PersonalizationSettingsView, SwitchesWriteAndTypingIsStoredAfterAPause)
{
    ConfigFixture f;
    CockpitProfileStore profile(f.dir.path());
    PersonalizationSettingsView pane(f.config, profile, nullptr, nullptr);
    pane.show();
    EXPECT_TRUE(showsText(&pane, "Usando perfil operacional padrão"));
    EXPECT_TRUE(showsText(&pane, "Perfil ainda não coletado."));
    EXPECT_TRUE(showsText(&pane, "Sem histórico para analisar ainda."));
    EXPECT_FALSE(f.persistence.getConfig("memoryEnabled")) << "showing the pane writes nothing";

    pane.memorySwitch()->setChecked(false);
    EXPECT_EQ(f.persistence.getConfig("memoryEnabled"), QString("false"));
    EXPECT_FALSE(pane.autoCaptureSwitch()->isEnabled());
    EXPECT_TRUE(pane.autoCaptureSwitch()->isChecked());

    QTest::keyClicks(pane.instructionsEditor(), "abc");
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.persistence.getConfig("customInstructions") == QString("abc"); }, 3000));
    EXPECT_EQ(pane.instructionsWriter()->writesStarted(), 1) << "three keystrokes, one write";

    QFile file(f.dir.filePath("perfil.md"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Sou dev");
    file.close();
    pane.importProfile(f.dir.filePath("perfil.md"));
    EXPECT_EQ(pane.profileMessage(), "Perfil importado.");
    EXPECT_TRUE(showsText(&pane, "Perfil importado"));
    EXPECT_TRUE(buttonNamed(&pane, "Limpar perfil")->isEnabled());
}

// A source that records what is asked of it.
class AskedProfile final : public SystemProfileSource {
public:
    SystemProfile profile() const override { return {}; }
    bool isRefreshing() const override { return false; }
    void refresh(bool force) override { asked.append(force); }
    QList<bool> asked;
};

// The profile is collected when the pane that shows it appears, not before; with the
// profile not sent to the agent, only the button collects.
TEST(PersonalizationSettingsView, ShowingThePaneAsksForAStaleProfile)
{
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "sent" : "not sent");
        ConfigFixture f;
        f.config.set(Settings::systemProfileEnabled, enabled);
        CockpitProfileStore profile(f.dir.path());
        AskedProfile source;
        PersonalizationSettingsView pane(f.config, profile, nullptr, &source);
        EXPECT_TRUE(source.asked.isEmpty()) << "building the pane asks nothing";
        pane.show();
        EXPECT_EQ(source.asked, enabled ? QList<bool>{false} : QList<bool>{});
    }
}

TEST(LearnedContextSettingsView, RulesFileIsCreatedAtTheRepositoryRootAndOpened)
{
    QTemporaryDir dir;
    const QString repo = dir.filePath("repo");
    QDir().mkpath(repo + "/.git");
    QDir().mkpath(repo + "/src");
    MemoryStore memories(dir.path());
    LearningStore learnings(dir.path());
    ProjectRulesLoader rules(dir.path());
    LearnedContextStore store(memories, learnings, rules, nullptr);
    QStringList opened;
    LearnedContextSettingsView pane({store, memories, learnings, rules, [&] { return std::optional(repo + "/src"); },
                                     [&](const QString &path) { opened << path; }});
    pane.show();
    EXPECT_TRUE(pane.recentCaptures().isEmpty());
    EXPECT_FALSE(showsText(&pane, "Capturas Recentes (24h)"));
    EXPECT_TRUE(showsText(&pane, "Nenhum ORVANE.md encontrado neste projeto."));
    pane.createRulesFile();
    EXPECT_EQ(opened, QStringList{repo + "/ORVANE.md"});
    EXPECT_TRUE(QFileInfo::exists(repo + "/ORVANE.md"));
    EXPECT_TRUE(showsText(&pane, "Itens (0)"));

    memories.add("usa fish", MemoryCategory::preference, MemorySource::auto_, false, std::nullopt);
    pane.refresh();
    EXPECT_TRUE(showsText(&pane, "Capturas Recentes (24h)"));
    EXPECT_TRUE(showsText(&pane, "Itens (1)"));
    buttonNamed(&pane, "Desfazer")->click();
    EXPECT_TRUE(memories.memories().isEmpty());
}
