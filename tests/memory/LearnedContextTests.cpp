// The learned-context facade over real stores and a recorded insights source.
#include "memory/LearnedContextStore.h"
#include "config/StoreWriter.h"
#include "memory/MemoryStore.h"
#include "memory/PersonalizationSources.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace orv;

namespace {

// Tests set the report directly and read the dismissed keys back. Dismissing records the key but
// leaves the report alone, so a dismissed insight disappears only if the store under test filters
// it out.
class RecordedInsights : public HistoryInsightsSource {
public:
    HistoryAnalysisReport reportValue;
    QSet<QString> dismissed;
    HistoryAnalysisReport report() const override { return reportValue; }
    bool isAnalyzing() const override { return false; }
    QList<HistoryInsight> topActionable(int) const override { return {}; }
    QSet<QString> dismissedKeys() const override { return dismissed; }
    void dismiss(const HistoryInsight &i) override { dismissed.insert(i.stableKey()); }
    bool historyIsEmpty() const override { return false; }
    void analyze() override {}
    void scheduleAnalysis(int) override {}
};

// Member order matters: the stores take the directory and the writer, and the facade takes the
// stores. The clocks capture `this`, so a test moves time for all of them by changing `now`, and a
// fixture must not be copied or moved.
struct Fixture {
    QTemporaryDir dir;
    QDateTime now = QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC);
    StoreWriter writer;
    MemoryStore memories{dir.path(), writer, [this] { return now; }};
    LearningStore learnings{dir.path(), writer, [this] { return now; }};
    ProjectRulesLoader rules{dir.path()};
    RecordedInsights insights;
    LearnedContextStore store{memories, learnings, rules, &insights, [this] { return now; }};
};

QStringList titles(const QList<LearnedItem> &items)
{
    QStringList t;
    for (const LearnedItem &i : items)
        t << i.title;
    return t;
}

HistoryInsight insight(const QString &title, const QDateTime &lastSeen)
{
    HistoryInsight i;
    i.id = QUuid::createUuid();
    i.kind = HistoryInsight::Kind::repeatedFailure;
    i.title = title;
    // The detail is fixed because a promoted insight becomes a memory that joins title and detail.
    i.detail = "detalhe";
    i.lastSeen = lastSeen;
    return i;
}

} // namespace

TEST(LearnedContextStore, RowsAreFilteredByOriginScopeAndText)
{
    Fixture f;
    f.memories.add("Global", MemoryCategory::fact, MemorySource::manual, false, std::nullopt);
    // The trailing slash is deliberate: the path must still match the folder "/work/app".
    f.memories.add("Do app", MemoryCategory::project, MemorySource::manual, false, QString("/work/app/"));
    // An empty path is not the same as no path. This row is missing from the global scope and
    // shows up under the project "".
    f.memories.add("Vazio", MemoryCategory::fact, MemorySource::manual, false, QString(""));
    // The lesson comes 10 seconds after the memories and the insight 5 seconds after that, which
    // gives the newest-first order expected below. The memories share one time and appear in the
    // order they were added.
    f.now = f.now.addSecs(10);
    f.learnings.learn("make", "erro de Lição", "rode make clean");
    f.insights.reportValue.insights = {insight("Falhas de push", f.now.addSecs(5))};

    const auto scoped = [&](const LearnedScopeFilter &scope) { return titles(f.store.all(std::nullopt, scope, "")); };
    EXPECT_EQ(scoped(LearnedScopeFilter::allScopes()),
              QStringList({"Falhas de push", "rode make clean", "Global", "Do app", "Vazio"}));
    // Lessons and insights carry no project here, so they count as global.
    EXPECT_EQ(scoped(LearnedScopeFilter::globalOnly()), QStringList({"Falhas de push", "rode make clean", "Global"}));
    for (const char *folder : {"/work/app", "/work/app/sub"})
        EXPECT_TRUE(scoped(LearnedScopeFilter::project(folder)).contains("Do app")) << folder;
    // A parent folder does not match, and neither does "/work/application", which shares the
    // leading text but is a different folder.
    for (const char *folder : {"/work", "/work/application", ""})
        EXPECT_FALSE(scoped(LearnedScopeFilter::project(folder)).contains("Do app")) << folder;
    EXPECT_TRUE(scoped(LearnedScopeFilter::project("")).contains("Vazio"));

    // The match is found in the lesson's error text, not in its title, and ignores case for
    // accented letters too. Accents themselves count, so "licao" finds nothing.
    EXPECT_EQ(titles(f.store.all(std::nullopt, LearnedScopeFilter::allScopes(), "LIÇÃO")), QStringList{"rode make clean"});
    EXPECT_TRUE(f.store.all(std::nullopt, LearnedScopeFilter::allScopes(), "licao").isEmpty());
    EXPECT_TRUE(f.store.all(LearnedItem::Origin::projectRules, LearnedScopeFilter::allScopes(), "").isEmpty());
    // value(0) gives a default item if the list is empty, so a missing row fails the check below
    // instead of reading out of range.
    const auto learningRow = f.store.all(LearnedItem::Origin::learning, LearnedScopeFilter::allScopes(), "").value(0);
    EXPECT_TRUE(learningRow.canEdit && learningRow.canDelete && learningRow.canPromote);
}

TEST(LearnedContextStore, RecentCapturesAndTheRulesRow)
{
    Fixture f;
    f.memories.add("antiga", MemoryCategory::fact, MemorySource::auto_, false, std::nullopt);
    f.now = f.now.addSecs(3600);
    f.memories.add("recente", MemoryCategory::fact, MemorySource::auto_, false, std::nullopt);
    f.memories.add("manual", MemoryCategory::fact, MemorySource::manual, false, std::nullopt);
    // The clock is now 24 hours past "antiga" and 23 past the other two. "manual" is recent enough
    // but was not captured automatically.
    f.now = f.now.addSecs(23 * 3600);
    EXPECT_EQ(titles(f.store.recentAutoCaptures(24)), QStringList{"recente"}) << "exactly 24 hours ago is out";

    EXPECT_FALSE(f.store.projectRulesItem(std::nullopt));
    QDir().mkpath(f.dir.filePath("x/.git"));
    QFile rules(f.dir.filePath("x/ORVANE.md"));
    ASSERT_TRUE(rules.open(QIODevice::WriteOnly));
    // At 201 characters the text is one over the limit, the shortest that must be cut to 200 and
    // given the dots.
    rules.write(QByteArray(201, 'r'));
    // Closing writes out the buffered bytes, which the loader would otherwise not find in the
    // file.
    rules.close();
    const auto row = f.store.projectRulesItem(f.dir.filePath("x"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->detail, QString(200, 'r') + "...");
    EXPECT_EQ(row->projectPath, f.dir.filePath("x"));
    EXPECT_TRUE(row->pinned && !row->canDelete && !row->canEdit && !row->canPromote);
}

TEST(LearnedContextStore, PromotionsAndDeletionsReachTheOwningStores)
{
    Fixture f;
    f.memories.add("Rode make clean", MemoryCategory::fact, MemorySource::auto_, false, QString("/p"));
    // This differs from the memory above only in case, so promoting it into the same project must
    // pin that memory and not add a second one.
    f.learnings.learn("make", "falhou", "rode MAKE clean");
    f.learnings.learn("ls", "x", "   ");
    f.insights.reportValue.insights = {insight("Falhas de push", f.now)};

    const auto rows = [&](LearnedItem::Origin o) { return f.store.all(o, LearnedScopeFilter::allScopes(), ""); };
    // The rows are a list of their own, so promoting one may remove its lesson from the store
    // without disturbing the loop.
    for (const LearnedItem &l : rows(LearnedItem::Origin::learning))
        f.store.promote(l, PinScope::project, QString("/p"));
    ASSERT_EQ(f.memories.memories().size(), 1) << "the same text in the same project is counted, not added";
    EXPECT_TRUE(f.memories.memories().at(0).pinned);
    EXPECT_EQ(titles(rows(LearnedItem::Origin::learning)), QStringList{"   "}) << "a blank lesson is not promoted";

    f.store.promote(rows(LearnedItem::Origin::insight).at(0), PinScope::global, std::nullopt);
    EXPECT_TRUE(rows(LearnedItem::Origin::insight).isEmpty()) << "a promoted insight is dismissed";
    // Promotion turns the insight into a global preference whose text is title and detail joined
    // by a dash.
    EXPECT_TRUE(std::any_of(f.memories.memories().cbegin(), f.memories.memories().cend(), [](const UserMemory &m) {
        return m.content == "Falhas de push — detalhe" && m.category == MemoryCategory::preference && !m.projectPath;
    }));

    LearnedItem unknownInsight = LearnedItem::fromInsight(insight("x", f.now));
    unknownInsight.category = "nope";
    f.store.remove(unknownInsight);
    // The single key comes from the promotion above; removing an insight with an unknown category
    // dismisses nothing.
    EXPECT_EQ(f.insights.dismissed.size(), 1);
    f.store.remove(rows(LearnedItem::Origin::memory).at(0));
    // There were two memories, the pinned lesson and the promoted insight, and removing one row
    // deletes exactly one.
    EXPECT_EQ(f.memories.memories().size(), 1);
}
