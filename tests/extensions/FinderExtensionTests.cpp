/*
 * Tests the file manager side of the application: a JSON snapshot of repository states is parsed
 * as a whole or refused, flattened into one table by path, and held by a reader that replaces it
 * only with a newer generation. Badges and menu actions are checked separately, from state to
 * label and drawing and from selected item to application address. A lower state value means a
 * more severe state, and this order decides both which state wins for a repeated path and the
 * order of the badges.
 */
#include "FinderBadges.h"
#include "FinderMenuActions.h"
#include "FinderSnapshotReader.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>

namespace orv::finder {
namespace {

namespace fs = std::filesystem;

// Read in binary so the bytes reach the parser unchanged. A missing file gives an empty string
// here, not an error.
std::string fixture()
{
    std::ifstream in(ORV_FINDER_FIXTURES "/finder-status.json", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The repositories are inserted as raw JSON, so a caller can plant escapes or faults in them.
std::string document(std::uint64_t generation, const std::string &repos = "[]")
{
    return "{\"format\":1,\"generation\":" + std::to_string(generation) +
           ",\"publishedAt\":1.5,\"badgesEnabled\":true,\"repos\":" + repos + "}";
}

// The process id keeps parallel test processes apart. Two instances within one process would share
// the folder, and the first destroyed would remove it for both.
struct TempFile {
    fs::path dir = fs::temp_directory_path() / ("orv-finder-" + std::to_string(::getpid()));
    // Initialised from dir, which must therefore stay declared before it.
    fs::path path = dir / "finder-status.json";
    TempFile() { fs::create_directories(dir); }
    ~TempFile() { fs::remove_all(dir); }
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a reader opens it.
    void write(const std::string &bytes) const { std::ofstream(path, std::ios::binary) << bytes; }
};

// The application's encoder writes this fixture byte for byte (tests/integration).
TEST(FinderSnapshotReader, ReadsTheApplicationsSnapshot)
{
    const std::optional<Snapshot> snapshot = parseSnapshot(fixture());
    ASSERT_TRUE(snapshot);
    // The largest 64-bit value does not fit a double exactly, so this fails if the generation is
    // ever parsed as a floating-point number.
    EXPECT_EQ(snapshot->generation, std::numeric_limits<std::uint64_t>::max());
    EXPECT_DOUBLE_EQ(snapshot->publishedAt, 1766030400.25);
    EXPECT_TRUE(snapshot->badgesEnabled);
    EXPECT_EQ(snapshot->rootPaths(), (std::vector<std::string>{"/r", "/r/sub"}));
    const StateTable states = snapshot->flattenedStates();
    EXPECT_EQ(states.size(), 6u);
    EXPECT_EQ(states.find("/r/a \"quoted\".txt"), FileState::modified);
    EXPECT_EQ(states.find("/r/ç.md"), FileState::untracked);
    EXPECT_EQ(states.find("/r/sub/x"), FileState::staged);
    EXPECT_EQ(snapshot->repos[1].branch, "feature/x");
}

TEST(FinderSnapshotReader, AnyFaultDiscardsTheWholeDocument)
{
    const std::string good = fixture();
    // Changes the first occurrence only. If the fixture no longer holds the searched text,
    // replace() throws instead of quietly testing the good document.
    const auto replaced = [&good](const std::string &from, const std::string &to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case { const char *name; std::string text; };
    // Each text differs from the good one by a single fault. The generation pair marks the upper
    // bound: 18446744073709551615 is accepted and one more is refused, not wrapped to 0.
    const Case cases[] = {
        {"another format", replaced("\"format\":1", "\"format\":2")},
        {"format missing", replaced("\"format\":1,", "")},
        {"state with a capital", replaced("\"untracked\"", "\"Untracked\"")},
        {"date as text", replaced("1766030400.250", "\"2025-12-18\"")},
        {"negative generation", replaced("18446744073709551615", "-1")},
        {"generation past 64 bits", replaced("18446744073709551615", "18446744073709551616")},
        {"branch missing", replaced("\"branch\":\"main\",", "")},
        {"cut short", good.substr(0, good.size() - 2)},
        {"trailing garbage", good + "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(parseSnapshot(c.text));
    }
    // The added member holds an object with an array and a null, so skipping has to cope with
    // nested values. This lets the application add members without breaking an older reader.
    EXPECT_TRUE(parseSnapshot(replaced("\"format\":1,", "\"format\":1,\"later\":{\"x\":[1,null]},")))
        << "unknown members are ignored";
}

// Strings are decoded inside the file's own buffer; an escape must not leave bytes of the
// escaped form behind or shift the paths after it.
TEST(FinderSnapshotReader, EscapedPathsDecodeInPlace)
{
    const std::optional<Snapshot> snapshot = parseSnapshot(document(
        1, R"([{"root":"\/r","branch":"f\u00e9ature","states":{"\/r\/\u00e7a\\b\"c":"modified",)"
           R"("\/r\/smile \ud83d\ude00\n":"staged","\/r\/plain":"conflicted","\/r\/t\u0009ab":"untracked"}}])"));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->repos[0].root, "/r");
    // The literal is split because a C++ hex escape takes every hex digit after it, and the "a" of
    // "ature" is one.
    EXPECT_EQ(snapshot->repos[0].branch, "f\xc3\xa9" "ature");
    const StateTable states = snapshot->flattenedStates();
    struct Case { std::string path; std::optional<FileState> state; };
    // The last entry spells the escape out; finding it would mean the undecoded form had been kept
    // as a key.
    const Case cases[] = {
        {"/r/\xc3\xa7" "a\\b\"c", FileState::modified},
        {"/r/smile \xf0\x9f\x98\x80\n", FileState::staged},
        {"/r/plain", FileState::conflicted},
        {"/r/t\tab", FileState::untracked},
        {"/r/\\u00e7a", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(states.find(c.path), c.state);
    }
    EXPECT_FALSE(parseSnapshot(document(1, R"([{"root":"/r","branch":"\ud83d","states":{}}])")))
        << "a lone high surrogate";
}

// The table is built in batches with its slots fetched ahead; paths repeated across
// repositories, at any distance, must still keep their most severe state.
TEST(FinderSnapshotReader, FlatTableMatchesAPlainMapOfTheMostSevereStates)
{
    // The fixed seed makes every run build the same document. 1600 draws from 600 names guarantee
    // repeats, both across repositories and possibly inside one states object.
    std::mt19937 rng(7);
    std::map<std::string, FileState> oracle;
    std::string repos;
    for (int repo = 0; repo < 4; ++repo) {
        std::string states;
        for (int i = 0; i < 400; ++i) {
            const std::string path = "/w/p" + std::to_string(rng() % 600);
            const auto state = FileState(rng() % 6);
            const auto [held, fresh] = oracle.emplace(path, state);
            // Keeps the lower value, the same rule the table must follow whatever order the states
            // arrive in.
            if (!fresh && std::uint8_t(state) < std::uint8_t(held->second))
                held->second = state;
            states += (states.empty() ? "\"" : ",\"") + path + "\":\"" + std::string(rawName(state)) + "\"";
        }
        repos += std::string(repo ? "," : "") + "{\"root\":\"/w\",\"branch\":\"b\",\"states\":{" + states + "}}";
    }
    const std::optional<Snapshot> snapshot = parseSnapshot(document(1, "[" + repos + "]"));
    ASSERT_TRUE(snapshot);
    const StateTable table = snapshot->flattenedStates();
    EXPECT_EQ(table.size(), oracle.size());
    // Names from 600 to 699 are never generated, so these lookups check that absent paths are not
    // found.
    for (int i = 0; i < 700; ++i) {
        const std::string path = "/w/p" + std::to_string(i);
        const auto expected = oracle.find(path);
        SCOPED_TRACE(path);
        EXPECT_EQ(table.find(path), expected == oracle.end() ? std::nullopt : std::optional(expected->second));
    }
}

// The file manager runs in the user's locale: strtod read "1766030400.250" as 1766030400
// under pt_BR's decimal comma and every snapshot was dropped.
TEST(FinderSnapshotReader, ReadsTheDateInADecimalCommaLocale)
{
    // Copied into a string because a later setlocale call may overwrite the returned buffer.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "pt_BR.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    const std::optional<Snapshot> snapshot = parseSnapshot(fixture());
    // Restored before the assertions, so a failure does not leave the changed locale to later
    // tests.
    std::setlocale(LC_NUMERIC, previous.c_str());
    ASSERT_TRUE(snapshot);
    EXPECT_DOUBLE_EQ(snapshot->publishedAt, 1766030400.25);
}

TEST(FinderSnapshotReader, AdoptsOnlyNewerGenerations)
{
    TempFile file;
    SnapshotReader reader(file.path.string());
    int changes = 0;
    reader.setOnChange([&](const Snapshot &) { ++changes; });
    EXPECT_FALSE(reader.reload()) << "no file yet";
    file.write(document(0));
    // Having no snapshot yet is different from holding generation 0; otherwise this first document
    // would look already adopted.
    EXPECT_TRUE(reader.reload()) << "generation 0 over the empty snapshot";
    file.write(document(7));
    EXPECT_TRUE(reader.reload());
    // An equal generation is refused like an older one, so 7 does not replace 7.
    for (const std::uint64_t older : {5, 7}) {
        file.write(document(older));
        EXPECT_FALSE(reader.reload());
    }
    // A damaged file leaves the adopted snapshot in place, and the next good one is still
    // accepted.
    file.write("{broken");
    EXPECT_FALSE(reader.reload());
    file.write(document(8));
    EXPECT_TRUE(reader.reload());
    EXPECT_EQ(reader.generation(), 8u);
    // One call for each adopted generation: 0, 7 and 8.
    EXPECT_EQ(changes, 3);
}

TEST(FinderSnapshotReader, AnswersStatesAndBranchesByStandardPath)
{
    TempFile file;
    // The roots nest and one is repeated, and /a/b/f occurs in two repositories with different
    // states.
    file.write(document(3, R"([{"root":"/a/b","branch":"main","states":{"/a/b/f":"modified","/a/b":"modified"}},
                               {"root":"/a/b/c","branch":"inner","states":{"/a/b/c/d":"conflicted"}},
                               {"root":"/a/b/c","branch":"second","states":{"/a/b/f":"staged"}}])"));
    SnapshotReader reader(file.path.string());
    ASSERT_TRUE(reader.reload());
    EXPECT_EQ(reader.stateFor("/a/b/"), FileState::modified);
    // The path is normalised as text to /a/b/f; the folder x does not have to exist.
    EXPECT_EQ(reader.stateFor("/a/b/./x/../f"), FileState::staged) << "the more severe of two repositories";
    EXPECT_EQ(reader.stateFor("/a/b/clean.txt"), std::nullopt);
    struct Case { const char *path; std::optional<std::string> branch; };
    // The deepest enclosing root wins, and of two equal roots the first listed, hence "inner".
    // /a/bc shares characters with /a/b but is not below it, so a match has to end at a path
    // separator.
    const Case cases[] = {{"/a/b/c/d", "inner"}, {"/a/b", "main"}, {"/a/bc", std::nullopt}, {"/a/b/c", "inner"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(reader.branchForRootOf(c.path), c.branch);
    }
    // Roots keep the order of the document, and the repeated one is not merged.
    EXPECT_EQ(reader.watchedRoots(), (std::vector<std::string>{"/a/b", "/a/b/c", "/a/b/c"}));
}

TEST(FinderBadges, FourBadgesInSeverityOrderAndNoneForQuietStates)
{
    const std::vector<BadgeDescriptor> badges = Badges::all();
    ASSERT_EQ(badges.size(), 4u);
    const std::vector<std::string> labels{"Conflito", "No stage", "Modificado", "Não rastreado"};
    for (std::size_t i = 0; i < badges.size(); ++i) {
        // Ties the badge order to the enumeration: inserting or moving a state there breaks this
        // check.
        EXPECT_EQ(badges[i].state, FileState(i));
        EXPECT_EQ(badges[i].label, labels[i]);
        EXPECT_TRUE(Badges::svg(badges[i].state));
    }
    EXPECT_FALSE(Badges::emblemFor(FileState::ignored));
    EXPECT_FALSE(Badges::svg(FileState::clean));
    // The tick: its middle point below the centre, its end above it (y grows upwards).
    const auto tick = Badges::glyph(FileState::staged).at(0);
    EXPECT_LT(tick[1].y, 8.0);
    EXPECT_GT(tick[2].y, 8.0);
}

TEST(FinderMenuActions, AddressesCarryTheItemWhole)
{
    // The name collects characters that would damage a query if left raw: "&" ends a parameter,
    // "#" starts a fragment and "%" starts an escape.
    const MenuTarget file{"/x/dir one/notes & #1 %ç.md", false};
    const MenuTarget folder{"/x/b", true};
    using A = MenuAction;
    struct Case { const char *name; A action; MenuTarget target; std::optional<std::string> url; };
    // Slashes are encoded as %2F as well, and "ç" becomes its two UTF-8 bytes %C3%A7. A terminal
    // cannot open a file, so that case gets the parent folder. The agent's prompt mentions just
    // the last path component, while the path parameter carries the full location.
    const Case cases[] = {
        {"terminal on a file opens its folder", A::openTerminal, file, "orvaneterm://open?path=%2Fx%2Fdir%20one&newTab=true"},
        {"terminal on a folder opens it", A::openTerminal, folder, "orvaneterm://open?path=%2Fx%2Fb&newTab=true"},
        {"git tab", A::openGit, folder, "orvaneterm://newTab?type=git&path=%2Fx%2Fb"},
        {"editor on a folder is an explorer", A::openEditor, folder, "orvaneterm://newTab?type=explorer&path=%2Fx%2Fb"},
        {"editor on a file", A::openEditor, file,
         "orvaneterm://editor?path=%2Fx%2Fdir%20one%2Fnotes%20%26%20%231%20%25%C3%A7.md"},
        {"agent names the folder alone", A::askAgent, folder,
         "orvaneterm://agent?prompt=Analise%20a%20pasta%20b%20e%20me%20diga%20o%20que%20ela%20cont%C3%A9m.&path=%2Fx%2Fb"},
        {"copying has no address", A::copyPath, file, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MenuActions::url(c.action, c.target), c.url);
    }
    // Paths are joined by line feeds with none after the last, so pasting a single path adds no
    // line break.
    EXPECT_EQ(MenuActions::copiedText({{"/x/a.txt", false}, folder}), "/x/a.txt\n/x/b");
}

TEST(FinderMenuActions, OnlySelectedItemsOfferTheEditorAndTheBranchLineNeedsAName)
{
    using A = MenuAction;
    // The comparison includes the order in which the actions are returned. The folder background
    // has the same list without the editor.
    EXPECT_EQ(MenuActions::forKind(MenuKind::selectedItems),
              (std::vector{A::openTerminal, A::openExplorer, A::openEditor, A::openGit, A::askAgent, A::copyPath}));
    EXPECT_EQ(MenuActions::forKind(MenuKind::folderBackground),
              (std::vector{A::openTerminal, A::openExplorer, A::openGit, A::askAgent, A::copyPath}));
    // An empty name is treated like a missing one; otherwise the line would read "Branch: " with
    // nothing after it.
    EXPECT_EQ(MenuActions::branchLine(std::string()), std::nullopt);
    EXPECT_EQ(MenuActions::branchLine(std::nullopt), std::nullopt);
    EXPECT_EQ(MenuActions::branchLine(std::string("main")), "Branch: main");
}

} // namespace
} // namespace orv::finder
