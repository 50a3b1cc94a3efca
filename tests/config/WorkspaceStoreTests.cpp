/*
 * Exercises saved workspaces from their JSON form up to the store that keeps them in one file. The
 * first tests decode and encode single workspaces: missing values get defaults, a bad value
 * rejects the whole object, and labels and subtitles are derived from the content. The fixture
 * tests then run the store over a real file through a queued writer, so each look at the disk
 * flushes first. They follow the path from change to new timestamp to front of the list to file,
 * and check that an unreadable file stops the writing but not the work in memory.
 */
#include "config/OrvWorkspaceStore.h"
#include "config/StoreWriter.h"
#include "platform/AtomicFile.h"
#include "platform/DateCoding.h"
#include "platform/Uuid.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// The result is dereferenced unchecked, so pass only valid ISO 8601 text.
QDateTime at(const char *iso)
{
    return *parseIso8601(QString::fromLatin1(iso));
}

// Text that is not valid JSON parses to an empty object here, which decodes successfully with
// every default. Inputs meant to fail must therefore be well-formed JSON with a bad value in them.
std::optional<OrvWorkspace> decode(const char *json)
{
    return OrvWorkspace::fromJson(QJsonDocument::fromJson(json).object());
}

// True when `t` lies within the test's own run, to the millisecond.
struct Window {
    // Taken when the Window is constructed, so create it just before the action being timed; the
    // upper bound is read at each contains() call.
    QDateTime from = QDateTime::currentDateTimeUtc();
    bool contains(const QDateTime &t) const { return t >= from && t <= QDateTime::currentDateTimeUtc(); }
};

// Every call makes a new id, so two samples with the same name are still two workspaces to the
// store.
OrvWorkspace sample(const QString &name, const char *updatedAt)
{
    OrvWorkspace w;
    w.id = QUuid::createUuid();
    w.name = name;
    w.icon = QString::fromLatin1(OrvWorkspace::kDefaultIcon);
    w.updatedAt = at(updatedAt);
    w.continuity.updatedAt = w.updatedAt;
    return w;
}

TEST(OrvWorkspaceJson, AnEmptyObjectGetsEveryDefault)
{
    const Window window;
    const auto w = decode("{}");
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->id.isNull());
    EXPECT_EQ(w->name, u"Workspace"_s);
    EXPECT_EQ(w->icon, u"square.stack.3d.up"_s);
    EXPECT_TRUE(w->resources.isEmpty());
    EXPECT_TRUE(w->tabs.isEmpty());
    EXPECT_FALSE(w->activeTabId);
    EXPECT_TRUE(w->continuity.isEmpty());
    EXPECT_TRUE(window.contains(w->updatedAt));
    EXPECT_TRUE(window.contains(w->continuity.updatedAt));
    // null reads as missing
    EXPECT_EQ(decode(R"({"name":null,"activeTabId":null,"tabs":null})")->name, u"Workspace"_s);

    // With just a target, the kind falls back to folder and the label is the last path component,
    // site, despite the trailing slash.
    const auto r = OrvWorkspaceResource::fromJson(QJsonObject{{u"target"_s, u"/tmp/projetos/site/"_s}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, OrvWorkspaceResource::Kind::folder);
    EXPECT_EQ(r->label, u"site"_s);
    EXPECT_FALSE(r->id.isNull());
}

TEST(OrvWorkspaceJson, AnyBadValueFailsTheWholeWorkspace)
{
    // Each entry has one fault, at varying depth: an unknown kind, a missing target, a value of
    // the wrong type. The activeTabId is a valid UUID apart from its braces, which QUuid itself
    // would accept, so the decoder must be stricter than that. The last entry fills in the fields
    // around the layout to put the fault inside the nested pane.
    const char *bad[] = {
        R"({"resources":[{"kind":"link","target":"/a"}]})",
        R"({"resources":[{"kind":"folder"}]})",
        R"({"resources":[{"target":"/a","label":7}]})",
        R"({"name":42})",
        R"({"id":"not-a-uuid"})",
        R"({"activeTabId":"{3f2504e0-4f89-11d3-9a0c-0305e82c3301}"})",
        R"({"updatedAt":"01/03/2025"})",
        R"({"continuity":{"nextStep":["x"]}})",
        R"({"tabs":[{"title":"T"}]})",
        (R"({"tabs":[{"title":"T","currentDirectory":"/","provider":"ollama","model":"m","approvalMode":"autoAll",)"
         R"("tabMode":"mosaic","isPinned":false,"mosaicLayout":{"type":"pane","id":"x"}}]})"),
    };
    for (const char *json : bad)
        EXPECT_FALSE(decode(json)) << json;
}

TEST(OrvWorkspaceJson, EveryFieldSurvivesARoundTrip)
{
    OrvWorkspace w = sample(u"Projeto"_s, "2025-03-01T14:05:09Z");
    w.resources = {{QUuid::createUuid(), OrvWorkspaceResource::Kind::repository, u"repo"_s, u"/srv/repo"_s},
                   {QUuid::createUuid(), OrvWorkspaceResource::Kind::url, u"x.org"_s, u"https://x.org/a"_s}};
    SavedTab tab;
    tab.id = QUuid::createUuid();
    tab.title = u"Mosaico"_s;
    tab.currentDirectory = u"/srv/repo"_s;
    tab.provider = u"gemini"_s;
    tab.approvalMode = u"autoAll"_s;
    tab.tabMode = u"mosaic"_s;
    tab.mosaicLayout = MosaicNode::threePane(u"/srv/repo"_s);
    w.tabs = {tab};
    // The single space must come back untrimmed, since notes are kept exactly as typed.
    w.continuity = {u"objetivo"_s, u" "_s, u"publicar"_s, at("2025-02-01T00:00:00Z")};

    const QJsonObject json = w.toJson();
    // An unset active tab is left out of the object rather than written as null.
    EXPECT_FALSE(json.contains(u"activeTabId"));
    auto back = OrvWorkspace::fromJson(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, w.id);
    EXPECT_EQ(back->name, w.name);
    EXPECT_EQ(back->resources, w.resources);
    EXPECT_EQ(back->continuity, w.continuity);
    EXPECT_EQ(back->updatedAt, w.updatedAt);
    EXPECT_FALSE(back->activeTabId);
    ASSERT_EQ(back->tabs.size(), 1);
    // Tabs are compared through their JSON, so a field that toJson() does not write would go
    // unnoticed here.
    EXPECT_EQ(back->tabs[0].toJson(), tab.toJson());

    w.activeTabId = tab.id;
    EXPECT_EQ(w.toJson().value(u"activeTabId"), uuidText(*tab.id));
    EXPECT_EQ(OrvWorkspace::fromJson(w.toJson())->activeTabId, tab.id);
}

TEST(OrvWorkspaceResource, DefaultLabels)
{
    using Kind = OrvWorkspaceResource::Kind;
    // A URL is labelled by its host, without path or query; if it does not parse or has no host,
    // the whole target is the label. Paths use their last component, so /a/b/ gives b, while / has
    // none and stands for itself.
    const struct {
        Kind kind;
        QString target, label;
    } cases[] = {
        {Kind::url, u"https://github.com/vorda/orv?tab=readme"_s, u"github.com"_s},
        {Kind::url, u"https://exa mple.com/"_s, u"https://exa mple.com/"_s}, // does not parse
        {Kind::url, u"mailto:ana@x.org"_s, u"mailto:ana@x.org"_s},           // no host
        {Kind::folder, u"/a/b/"_s, u"b"_s},
        {Kind::file, u"/home/u/notas.md"_s, u"notas.md"_s},
        {Kind::repository, u"/"_s, u"/"_s},
        {Kind::folder, u""_s, u""_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OrvWorkspaceResource::defaultLabel(c.kind, c.target), c.label) << c.target.toStdString();
}

TEST(OrvWorkspace, SubtitleAndEmptyNotes)
{
    OrvWorkspace w;
    EXPECT_EQ(w.subtitle(), u"0 aba(s)"_s);
    w.tabs = {SavedTab{}, SavedTab{}, SavedTab{}};
    EXPECT_EQ(w.subtitle(), u"3 aba(s)"_s);
    w.tabs.removeLast();
    w.resources = {{QUuid::createUuid(), OrvWorkspaceResource::Kind::folder, u"a"_s, u"/a"_s}};
    w.continuity.nextStep = u"publicar versão"_s;
    // The tab count is shown even at zero, whereas the pinned count and next step appear only when
    // there is something to show.
    EXPECT_EQ(w.subtitle(), u"2 aba(s) · 1 fixado(s) · próximo: publicar versão"_s);
    w.continuity.nextStep = u"  "_s;
    // Blank notes are not treated as empty, neither in the subtitle nor by isEmpty() below; only a
    // zero-length text is.
    EXPECT_EQ(w.subtitle(), u"2 aba(s) · 1 fixado(s) · próximo:   "_s);

    EXPECT_TRUE(OrvWorkspaceContinuity{}.isEmpty());
    EXPECT_FALSE((OrvWorkspaceContinuity{u" "_s, {}, {}, {}}.isEmpty()));
}

// tmp outlives writer because it is declared first, and the stores, being locals of each test, are
// gone before either.
class WorkspaceStore : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    StoreWriter writer;
    QString base() const { return tmp.filePath(u"OrvOperator"_s); }
    QString file() const { return base() + u"/orv-workspaces.json"_s; }
    // The flush comes first so that a write still queued by an earlier store cannot land on top of
    // these bytes.
    void put(const QByteArray &bytes)
    {
        writer.flush();
        QDir().mkpath(base());
        ASSERT_TRUE(writeFileAtomically(file(), bytes).has_value());
    }
    QByteArray bytes()
    {
        writer.flush();
        return readWholeFile(file()).value_or(QByteArray());
    }
    // Without the flush, a write that is merely queued would look like no write at all.
    bool fileExists()
    {
        writer.flush();
        return QFile::exists(file());
    }
    // Content that is not a JSON array also gives an empty array, so a size of 0 does not by
    // itself prove that the file holds [].
    QJsonArray fileArray() { return QJsonDocument::fromJson(bytes()).array(); }
    static QStringList names(const OrvWorkspaceStore &store)
    {
        QStringList out;
        for (const OrvWorkspace &w : store.workspaces())
            out.append(w.name);
        return out;
    }
};

TEST_F(WorkspaceStore, FirstUpsertCreatesTheFileAndTheNextStartReadsIt)
{
    OrvWorkspaceStore store(base(), writer);
    EXPECT_TRUE(store.workspaces().isEmpty());
    EXPECT_FALSE(fileExists());

    QSignalSpy changed(&store, &OrvWorkspaceStore::workspacesChanged);
    const Window window;
    // upsert() replaces the 2020 time with the current one and returns the workspace as stored,
    // which is why the checks use the returned copy.
    const OrvWorkspace stored = store.upsert(sample(u"Site"_s, "2020-01-01T00:00:00Z"));
    EXPECT_TRUE(window.contains(stored.updatedAt));
    EXPECT_EQ(changed.size(), 1);
    ASSERT_EQ(fileArray().size(), 1);
    EXPECT_EQ(fileArray()[0].toObject().value(u"name"), u"Site"_s);

    const OrvWorkspaceStore again(base(), writer);
    ASSERT_EQ(again.workspaces().size(), 1);
    EXPECT_EQ(again.workspaces()[0].id, stored.id);
    // The file keeps whole seconds while memory keeps milliseconds: a time ending in 09.437 is
    // read back as 09.000, hence the subtraction.
    EXPECT_EQ(again.workspaces()[0].updatedAt, stored.updatedAt.addMSecs(-stored.updatedAt.time().msec()));

    put("[]");
    OrvWorkspaceStore empty(base(), writer);
    EXPECT_TRUE(empty.workspaces().isEmpty());
    empty.upsert(sample(u"Novo"_s, "2020-01-01T00:00:00Z"));
    EXPECT_EQ(fileArray().size(), 1);
}

TEST_F(WorkspaceStore, ListIsNewestFirstAndTheLastChangedMovesToTheFront)
{
    QJsonArray array;
    // Written in the order B, C, A, so the sorted list below can only come from the store ordering
    // by updatedAt as it loads.
    for (const OrvWorkspace &w :
         {sample(u"B"_s, "2025-02-01T00:00:00Z"), sample(u"C"_s, "2025-01-01T00:00:00Z"),
          sample(u"A"_s, "2025-03-01T00:00:00Z")})
        array.append(w.toJson());
    put(QJsonDocument(array).toJson());

    OrvWorkspaceStore store(base(), writer);
    EXPECT_EQ(names(store), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    // The ids are taken now because every change below moves its workspace to the front and makes
    // these positions stale.
    const QUuid a = store.workspaces()[0].id, b = store.workspaces()[1].id, c = store.workspaces()[2].id;

    store.rename(c, u"  Projeto X \n"_s);
    EXPECT_EQ(names(store), (QStringList{u"Projeto X"_s, u"A"_s, u"B"_s}));
    EXPECT_EQ(fileArray()[0].toObject().value(u"name"), u"Projeto X"_s);

    // Several changes inside one clock tick still put the last one first.
    store.updateTabs(b, {SavedTab{}}, std::nullopt);
    store.removeResource(QUuid::createUuid(), a); // no such resource: still stamped
    // From Projeto X, A, B, the tab update brings B forward and the resource call then brings A:
    // A, B, Projeto X. Sorting by time alone could not settle this when both stamps are equal.
    EXPECT_EQ(names(store), (QStringList{u"A"_s, u"B"_s, u"Projeto X"_s}));
    EXPECT_EQ(store.workspace(b)->tabs.size(), 1);

    OrvWorkspace renamed = *store.workspace(b);
    renamed.name = u"B2"_s;
    // The id is already known, so this replaces the entry and moves it forward instead of adding a
    // fourth.
    const OrvWorkspace stored = store.upsert(renamed);
    EXPECT_EQ(names(store), (QStringList{u"B2"_s, u"A"_s, u"Projeto X"_s}));
    EXPECT_EQ(store.workspaces()[0].updatedAt, stored.updatedAt);

    const QStringList onDisk = {fileArray()[0].toObject().value(u"name").toString(),
                                fileArray()[1].toObject().value(u"name").toString(),
                                fileArray()[2].toObject().value(u"name").toString()};
    EXPECT_EQ(onDisk, names(store));
}

// Operations that change nothing write nothing: the file is removed first, and only
// a write brings it back.
TEST_F(WorkspaceStore, OnlyRealChangesAndDeletesWrite)
{
    OrvWorkspaceStore store(base(), writer);
    const QUuid id = store.upsert(sample(u"W"_s, "2025-01-01T00:00:00Z")).id;

    store.addResource({QUuid::createUuid(), OrvWorkspaceResource::Kind::folder, u"a"_s, u"/srv/a"_s}, id);
    // The write from addResource() has to land before the file is removed, or it would bring the
    // file back and look like a write from the calls below.
    writer.flush();
    QFile::remove(file());
    // The same target counts as the same resource even with another kind and label; the first one
    // stays as it was.
    store.addResource({QUuid::createUuid(), OrvWorkspaceResource::Kind::repository, u"other"_s, u"/srv/a"_s},
                      id);
    store.rename(id, u" \n\t"_s);
    store.rename(QUuid::createUuid(), u"X"_s);
    store.updateTabs(QUuid::createUuid(), {}, std::nullopt);
    EXPECT_FALSE(fileExists());
    ASSERT_EQ(store.workspace(id)->resources.size(), 1);
    EXPECT_EQ(store.workspace(id)->resources[0].label, u"a"_s);
    EXPECT_EQ(store.workspace(id)->name, u"W"_s);

    // Deleting writes even when the id is unknown, so the file returns with W still in it.
    store.deleteWorkspace(QUuid::createUuid());
    EXPECT_EQ(fileArray().size(), 1);
    store.deleteWorkspace(id);
    EXPECT_TRUE(store.workspaces().isEmpty());
    EXPECT_EQ(fileArray().size(), 0);
}

TEST_F(WorkspaceStore, ContinuityIsStampedWithNowWhateverItCarried)
{
    OrvWorkspaceStore store(base(), writer);
    const QUuid id = store.upsert(sample(u"W"_s, "2025-01-01T00:00:00Z")).id;
    // Opened after the upsert, so updatedAt can pass only if updateContinuity() stamps the
    // workspace again.
    const Window window;
    store.updateContinuity(id, {u"o"_s, u"r"_s, u"n"_s, at("2001-01-01T00:00:00Z")});
    const OrvWorkspace w = *store.workspace(id);
    EXPECT_EQ(w.continuity.nextStep, u"n"_s);
    EXPECT_TRUE(window.contains(w.continuity.updatedAt));
    EXPECT_TRUE(window.contains(w.updatedAt));
}

// A file the store cannot read holds the user's workspaces: it is logged once, left
// byte for byte as it was, and the run goes on in memory.
TEST_F(WorkspaceStore, UnreadableFileIsLoggedAndNeverWrittenOver)
{
    const QByteArray valid = QJsonDocument(sample(u"Ok"_s, "2025-01-01T00:00:00Z").toJson()).toJson();
    // Three ways to be unreadable: one bad entry beside a good one, text that is not JSON, and
    // valid JSON that is an object instead of an array. In the first, the good entry is not loaded
    // either, since a partial list could later be saved over the full one.
    const QByteArray contents[] = {
        "[" + valid + R"(, {"name":"Bad","resources":[{"kind":"link","target":"/a"}]}])",
        "isto não é JSON",
        "{\"workspaces\": []}",
    };
    for (const QByteArray &original : contents) {
        put(original);
        // The message is logged while the store loads, so the capture must exist before the store
        // does.
        test::LogCapture log;
        OrvWorkspaceStore store(base(), writer);
        EXPECT_TRUE(store.workspaces().isEmpty());
        EXPECT_TRUE(store.fileIsUnreadable());
        EXPECT_EQ(log.messages(u"config"_s),
                  QStringList{u"Workspaces: arquivo ilegível, preservado sem reescrita"_s});

        EXPECT_FALSE(store.writable().has_value()) << "the panel shows why";
        const QUuid id = store.upsert(sample(u"Novo"_s, "2025-01-01T00:00:00Z")).id;
        store.rename(id, u"Renomeado"_s);
        // On a readable file this call would write even for an unknown id, as shown above; here it
        // must leave the bytes alone.
        store.deleteWorkspace(QUuid::createUuid());
        EXPECT_EQ(names(store), QStringList{u"Renomeado"_s});
        EXPECT_EQ(bytes(), original);
    }

    // A file that exists but cannot be opened counts the same.
    QFile::remove(file());
    // A folder in the file's place exists but cannot be read as a file, and that holds for root
    // too, unlike removed permissions.
    QDir().mkpath(file());
    test::LogCapture log;
    OrvWorkspaceStore store(base(), writer);
    EXPECT_TRUE(store.fileIsUnreadable());
    EXPECT_TRUE(log.contains(u"config"_s, u"arquivo ilegível, preservado sem reescrita"_s));
    store.upsert(sample(u"Novo"_s, "2025-01-01T00:00:00Z"));
    EXPECT_TRUE(QFileInfo(file()).isDir());
}

} // namespace
