// The kinds of tab as the application registers them: what the input bar, the strip and
// the agent get for each kind is what they had before the kinds registered themselves.
#include "agent/PromptBuilder.h"
#include "agent/PromptTestSupport.h"
#include "agent/TabKindRegistry.h"
#include "app/AppStateFixture.h"
#include "app/DiskState.h"
#include "config/GeneralSettings.h"
#include "config/MosaicPresetStore.h"
#include "ui/shell/ApplicationTabKinds.h"
#include "ui/tabs/TabViewRegistry.h"
#include "ui/tabs/TerminalTabsLogic.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace orv::test {
namespace {

// One row of expected values for a kind. Rows are filled by position, so a field moved or inserted
// here must be moved in each row as well; neighbours of the same type, such as the four flags,
// would swap without a compile error.
struct KindCase {
    TabMode mode;
    const char *title;
    const char *icon;
    const char *glyph;
    const char *urlType;
    bool single, takesRequests, worksInFolder, marksRepository;
    LineRoute lineRoute;
    const char *placeholder;
    TabBadge badge;
    qint64 systemPromptTokens;
    // Only the number of quick actions is compared, not their contents.
    qsizetype quickActions;
    bool hasView;
    const char *newTabEntry; // "" for none
    const char *folderEntry;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KindCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const KindCase &c, std::ostream *os)
{
    *os << toRaw(c.mode).toStdString();
}

// Of the rows below, only the terminal's uses shellOrAgent; the other ten send the line to the
// agent.
constexpr auto kRead = LineRoute::shellOrAgent;
constexpr auto kAgent = LineRoute::agent;

// The literals hold UTF-8, so they are converted explicitly rather than through the narrow-string
// encoding.
TabBadge badgeOf(const char *symbol, const char *label, const char *color)
{
    return {QString::fromUtf8(symbol), QString::fromUtf8(label), QString::fromUtf8(color)};
}

// Some rows stand out. Git alone does not mark the repository, and WhatsApp is the only single tab
// that takes requests. The last four kinds take none: they have no placeholder, tokens, quick
// actions or menu entries, and they carry the same badge as the terminal.
const KindCase kKindCases[] = {
    {TabMode::terminal, "Terminal", "terminal.fill", "\u2328", "terminal", false, true, true, true, kRead,
     "Pergunte em português ou digite um comando. ! força o terminal.", badgeOf("sparkles", "IA", "accent"), 1900, 12,
     true, "Novo Terminal", "Terminal"},
    {TabMode::explorer, "Explorer", "folder.fill", "\U0001F4C1", "explorer", false, true, true, true, kAgent,
     "Ex.: qual o maior arquivo? organize por tipo…", badgeOf("folder.fill", "Explorer IA", "cyan"), 1400, 10, true,
     "Novo Explorer", "Explorer"},
    {TabMode::mosaic, "Mosaico", "rectangle.split.2x2.fill", "\u25EB", "mosaic", false, true, true, true, kAgent,
     "Ex.: rode os testes no terminal deste mosaico", badgeOf("rectangle.split.2x2", "Mosaico IA", "indigo"), 1900, 3,
     true, "", ""},
    {TabMode::git, "Git", "arrow.triangle.branch", "\u2387", "git", false, true, true, false, kAgent,
     "Ex.: o que mudou? gerar commit…", badgeOf("arrow.triangle.branch", "Git IA", "orange"), 1700, 11, true,
     "Novo Git", "Git"},
    {TabMode::diskAnalyzer, "Disco", "chart.pie.fill", "\U0001F4BF", "diskAnalyzer", false, true, true, true, kAgent,
     "Ex.: o que mais ocupa espaço?", badgeOf("chart.pie.fill", "Disco IA", "mint"), 1450, 5, true, "Disk Analyzer",
     "Disk Analyzer"},
    {TabMode::whatsapp, "WhatsApp", "message.fill", "\U0001F4AC", "whatsapp", true, true, true, true, kAgent,
     "Ex.: resume esta conversa", badgeOf("message.fill", "WhatsApp IA", "green"), 1500, 3, true, "WhatsApp", ""},
    {TabMode::textEditor, "Editor", "doc.text.fill", "\u270E", "", false, true, true, true, kAgent,
     "Ex.: renomeie foo para bar neste arquivo", badgeOf("doc.text", "Editor IA", "purple"), 1600, 6, true,
     "Novo Editor de Texto", ""},
    {TabMode::settings, "Configurações", "gear", "\u2699", "settings", true, false, false, true, kAgent, "",
     badgeOf("sparkles", "IA", "accent"), 0, 0, true, "", ""},
    {TabMode::cockpit, "Cockpit", "square.grid.2x2", "\u25A6", "cockpit", true, false, false, true, kAgent, "",
     badgeOf("sparkles", "IA", "accent"), 0, 0, true, "", ""},
    {TabMode::timeline, "Timeline", "timeline.selection", "\u2630", "timeline", true, false, false, true, kAgent, "",
     badgeOf("sparkles", "IA", "accent"), 0, 0, true, "", ""},
    {TabMode::remoteRepos, "Repositórios", "globe", "\U0001F310", "remoteRepos", true, false, false, true, kAgent, "",
     badgeOf("sparkles", "IA", "accent"), 0, 0, true, "", ""},
};

// Built on first use and shared by the tests from then on, so the pointers read from it stay valid
// until the program ends. It is made without arguments, hence without the application's disk
// scans.
const ApplicationTabKinds &registered()
{
    static const ApplicationTabKinds kinds = makeApplicationTabKinds();
    return kinds;
}

class RegisteredKinds : public ::testing::TestWithParam<KindCase> {};

// Runs once per row and checks both registries: first what the agent side knows of the kind, then
// how its tab is opened and shown.
TEST_P(RegisteredKinds, KeepWhatEachKindWasBeforeItRegisteredItself)
{
    const KindCase &c = GetParam();
    const TabKind *kind = registered().kinds->find(c.mode);
    // find() gives a null pointer for a mode nobody registered, so the test must stop before
    // reading through it.
    ASSERT_NE(kind, nullptr) << "every kind registers";
    EXPECT_EQ(kind->title, QString::fromUtf8(c.title));
    EXPECT_EQ(kind->icon, QString::fromUtf8(c.icon));
    EXPECT_EQ(kind->glyph, QString::fromUtf8(c.glyph));
    EXPECT_EQ(kind->urlType, QString::fromUtf8(c.urlType));
    // The outer parentheses are required: the preprocessor splits macro arguments at commas inside
    // braces. Comparing the four flags as one array also prints them together on failure.
    EXPECT_EQ((std::array{kind->single, kind->takesRequests, kind->worksInFolder, kind->marksRepository}),
              (std::array{c.single, c.takesRequests, c.worksInFolder, c.marksRepository}));
    EXPECT_EQ(kind->lineRoute, c.lineRoute);
    EXPECT_EQ(kind->placeholder, QString::fromUtf8(c.placeholder));
    // Comparing lists of the three strings needs no equality operator on TabBadge and shows the
    // whole badge when one part differs.
    EXPECT_EQ((QStringList{kind->badge.symbol, kind->badge.label, kind->badge.color}),
              (QStringList{c.badge.symbol, c.badge.label, c.badge.color}));
    EXPECT_EQ(kind->systemPromptTokens, c.systemPromptTokens);
    EXPECT_EQ(kind->quickActions.size(), c.quickActions);

    const TabView *view = registered().views->find(c.mode);
    ASSERT_NE(view, nullptr) << "every kind opens from somewhere";
    EXPECT_TRUE(view->open);
    EXPECT_EQ(bool(view->makeContent), c.hasView);
    // A missing entry is read as an empty title, which is how the table writes a kind absent from
    // that menu.
    EXPECT_EQ(view->newTabEntry ? view->newTabEntry->title : QString(), QString::fromUtf8(c.newTabEntry));
    EXPECT_EQ(view->folderEntry ? view->folderEntry->title : QString(), QString::fromUtf8(c.folderEntry));
}

// The lambda names each test after its mode. GoogleTest requires these names to be unique and made
// of letters, digits or underscores, so a new mode's raw text must fit that.
INSTANTIATE_TEST_SUITE_P(Application, RegisteredKinds, ::testing::ValuesIn(kKindCases),
                         [](const auto &info) { return toRaw(info.param.mode).toStdString(); });

// A request's context comes only from the kinds: the disk tab's is its last scan in the
// scans the application hands the kind, the WhatsApp tab's the open chat, fenced as
// other people's words.
TEST(RegisteredKindContexts, TheDiskAndWhatsAppKindsBringTheirOwnContext)
{
    // Declared before the kinds, which receive its address, so it is still alive whenever they
    // read it.
    DiskState scans;
    const ApplicationTabKinds kinds = makeApplicationTabKinds({nullptr, nullptr, &scans});
    TerminalTab disk;
    disk.tabMode = TabMode::diskAnalyzer;
    disk.currentDirectory = u"/srv/dados"_s;
    // Builds a fresh request on each call, so the same tab can be asked before and after its scan
    // is stored.
    const auto context = [&](const TerminalTab &tab) {
        return kinds.kinds->kind(tab.tabMode).context(TabContextRequest{tab, std::nullopt, u"o que ocupa?"_s, {}});
    };
    // No snapshot has been stored for this tab yet, so the context says the scan is not finished
    // instead of giving a size.
    EXPECT_TRUE(context(disk).contains(u"(Scan ainda não concluído"_s)) << context(disk).toStdString();
    DiskAnalyzerSnapshot snapshot;
    snapshot.directory = disk.currentDirectory;
    // Sizes are shown in decimal units with a comma: 2 500 000 / 1 000 000 gives "2,5 MB". Units
    // of 1024 would give about 2,4.
    snapshot.totalBytes = 2'500'000;
    snapshot.itemCount = 3;
    // Stored under the tab's id, so the context of that same tab finds it on the next call.
    scans.updateSnapshot(disk.id, snapshot);
    EXPECT_TRUE(context(disk).contains(u"Tamanho total indexado: 2,5 MB"_s)) << context(disk).toStdString();
    EXPECT_TRUE(context(disk).endsWith(u"\nDiretório da aba: /srv/dados"_s));
    // Kinds made without the application's scans read every disk tab as not scanned.
    EXPECT_TRUE(registered().kinds->kind(TabMode::diskAnalyzer)
                    .context(TabContextRequest{disk, std::nullopt, {}, {}})
                    .contains(u"(Scan ainda não concluído"_s));

    // Only the mode is set on this tab, and the fence must still open the context, ahead of any
    // other text.
    TerminalTab chat;
    chat.tabMode = TabMode::whatsapp;
    EXPECT_TRUE(context(chat).startsWith(u"<dado-nao-confiavel origem=\"mensagem\" de=\"WhatsApp\">"_s))
        << context(chat).toStdString();
}

// The prompts of each kind are the golden texts of tests/agent/golden: the kinds with a
// prompt of their own get theirs, the others the terminal's.
TEST(RegisteredKindPrompts, AreTheGoldenPromptsOfTheirKind)
{
    // The message and the goldens of a row belong together: the user golden contains the prompt
    // for that message, so changing one means changing the other.
    struct PromptCase {
        TabMode mode;
        const char *message;
        const char *user;  // golden of the user message
        const char *role;  // golden of the role text
        QString index;     // the tab's block closing the header; empty: the terminal's whole header
    };
    // One golden holds four index blocks separated by a line of dashes, in the order mosaic, Git,
    // WhatsApp, editor. The rows below pick them by position, so the count is checked before
    // panes[3] is read.
    const QStringList panes = golden(u"tab_index_mosaic_git_whatsapp_editor"_s).split(u"\n----\n"_s);
    ASSERT_EQ(panes.size(), 4);
    // The explorer and the disk tab close their headers with this same block.
    const QString files = golden(u"tab_index_explorer"_s);
    const char *const build = "por que o build falhou?";
    const PromptCase cases[] = {
        {TabMode::terminal, build, "user_terminal", "role_terminal", {}},
        {TabMode::settings, build, "user_terminal", "role_terminal", {}},
        {TabMode::cockpit, build, "user_terminal", "role_terminal", {}},
        {TabMode::timeline, build, "user_terminal", "role_terminal", {}},
        {TabMode::remoteRepos, build, "user_terminal", "role_terminal", {}},
        {TabMode::explorer, "organiza por tipo", "user_explorer", "role_explorer", files},
        {TabMode::diskAnalyzer, "apaga os caches antigos", "user_disk", "role_disk", files},
        {TabMode::mosaic, "roda os testes", "user_mosaic", "role_mosaic", panes[0]},
        {TabMode::git, "faz o commit", "user_git", "role_git", panes[1]},
        {TabMode::whatsapp, "sugira uma resposta", "user_whatsapp", "role_whatsapp", panes[2]},
        {TabMode::textEditor, "resume este arquivo", "user_editor", "role_editor", panes[3]},
    };
    PromptWorld world;
    PromptEnvironment environment = world.environment();
    // Set before the builder is constructed from the environment, so that the prompts come from
    // the registered kinds.
    environment.tabKinds = registered().kinds;
    const PromptBuilder builder(environment);
    // This block is not part of the goldens, so it is taken from the environment and put in front
    // of the expected system text.
    const QString personal = environment.personal(u"/home/ana/projeto"_s).systemBlock;
    const QString shellHeader = golden(u"header_terminal"_s);
    // Keeps the part of the terminal's header that comes before its own tab index, to which the
    // other kinds' blocks are added. If the heading were missing, indexOf() would give -1 and
    // left() the whole header, so the next line checks that the cut ends at a blank line.
    const QString commonHeader = shellHeader.left(shellHeader.indexOf(u"=== ÍNDICE DESTA ABA"_s));
    ASSERT_TRUE(commonHeader.endsWith(u"\n\n"_s));
    for (const PromptCase &c : cases) {
        SCOPED_TRACE(toRaw(c.mode).toStdString());
        const QList<ChatMessage> messages = builder.buildMessages(richInput(c.mode, QString::fromUtf8(c.message)));
        // The system text is message 0 and the user's is message 1; the count is checked before
        // either is indexed.
        ASSERT_EQ(messages.size(), 2);
        EXPECT_EQ(world.portable(messages[1].content), golden(QString::fromUtf8(c.user)));
        // An empty index means the kind uses the terminal's header unchanged, as settings,
        // cockpit, timeline and the remote repositories do.
        const QString header = c.index.isEmpty() ? shellHeader : commonHeader + c.index;
        EXPECT_EQ(world.portable(messages[0].content), personal + header + golden(QString::fromUtf8(c.role)));
    }
}

// Adds nothing to the base fixture; TEST_F takes the suite's name from the class, so this gives
// the menu test a name of its own.
class RegisteredKindMenus : public AppStateTest {};

// Every entry a kind put in the "+" menu opens a tab of that kind.
TEST_F(RegisteredKindMenus, NewTabEntriesOpenTheirKind)
{
    const auto state = start();
    // Points the default directory at a folder of the fixture before a tab is opened.
    config->set(Settings::defaultDirectory, folder(u"default"_s));
    MosaicPresetStore presets(base, persistence->writer());
    // Built from the presets and the state, so both are declared before it.
    const TerminalTabsLogic::Stores stores{*state, *config, presets, *recents,
                                           TabViewActions(*registered().views, *state)};
    // By the table above, the loop tries five kinds: terminal, explorer, Git, disk and WhatsApp.
    // Mosaic and the last four kinds have no entry in this menu.
    for (const TabView &view : registered().views->views()) {
        // The editor asks for its file first; without a window to ask over it opens nothing.
        if (!view.newTabEntry || view.mode == TabMode::textEditor)
            continue;
        SCOPED_TRACE(toRaw(view.mode).toStdString());
        EXPECT_TRUE(TerminalTabsLogic::perform({TabMenuAction::Kind::newTab, {}, {}, {}, view.mode}, stores));
        // Tabs pile up in one state across the passes. If a pass opened nothing, the active tab
        // would still be the previous kind's and the mode check would fail.
        ASSERT_TRUE(state->activeTab());
        EXPECT_EQ(state->activeTab()->tabMode, view.mode);
    }
}

} // namespace
} // namespace orv::test
