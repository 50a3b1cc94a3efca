// The clipboard history store on real files and the application's own (offscreen)
// clipboard: the capture rules, trimming and retention, the file and its refusal, the
// search, the poll with its own writes, pause and concealed content.
#include "config/ClipboardSettings.h"
#include "config/JsonStore.h"
#include "platform/AtomicFile.h"
#include "tools/ClipboardHistoryStore.h"
#include "tools/SnippetStore.h"

#include "support/SettingPins.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QTimeZone>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace orv::test {
namespace {

const QDateTime kNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0), Qt::UTC);

struct ClipboardWorld {
    SettingsWorld settings;
    QString path = settings.tmp.filePath(u"clipboard-history.json"_s);
    std::optional<QString> source;
    QDateTime now = kNow;
    std::optional<QUuid> workspace;

    ClipboardWorld() { QGuiApplication::clipboard()->clear(); }

    std::unique_ptr<ClipboardHistoryStore> open()
    {
        auto store = std::make_unique<ClipboardHistoryStore>(
            path, ClipboardHistoryStore::Services{settings.config, settings.writer, QGuiApplication::clipboard(),
                                                  [this] { return source; }, [this] { return now; }, true});
        store->setWorkspaceProvider([this] { return workspace; });
        return store;
    }
    void write(const QByteArray &bytes)
    {
        ASSERT_TRUE(writeFileAtomically(path, bytes).has_value());
    }
    QByteArray onDisk()
    {
        settings.writer.flush();
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

QStringList texts(const QList<ClipboardEntry> &entries)
{
    QStringList out;
    for (const ClipboardEntry &e : entries)
        out << e.text;
    return out;
}

struct CaptureCase {
    const char *name;
    QStringList before; // copied first, oldest first
    QString text;
    std::optional<QString> source;
    std::optional<QString> excludedSetting; // stored text of "clipboardExcludedApps"
    QStringList expected;                   // the list afterwards, newest first
};

class CaptureRules : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(CaptureRules, DecideWhatEntersTheHistory)
{
    const CaptureCase &c = GetParam();
    ClipboardWorld world;
    if (c.excludedSetting)
        world.settings.config.setText("clipboardExcludedApps", *c.excludedSetting);
    auto store = world.open();
    for (const QString &t : c.before)
        ASSERT_TRUE(store->capture(t, std::nullopt, kNow));
    (void)store->capture(c.text, c.source, kNow);
    EXPECT_EQ(texts(store->entries()), c.expected);
}

const QString k20000 = QString(20000, u'x');
const QString k20001 = QString(20001, u'y');

INSTANTIATE_TEST_SUITE_P(
    Clipboard, CaptureRules,
    ::testing::Values(
        CaptureCase{"trimmed_before_recording", {}, u"  hello\n"_s, {}, {}, {u"hello"_s}},
        CaptureCase{"only_spaces_is_nothing", {}, u"   \n\t"_s, {}, {}, {}},
        CaptureCase{"exactly_the_limit_is_recorded", {}, k20000, {}, {}, {k20000}},
        CaptureCase{"one_over_the_limit_is_not_cut_but_dropped", {}, k20001, {}, {}, {}},
        CaptureCase{"a_default_password_manager_by_bundle_id", {}, u"x"_s, u"com.bitwarden.desktop"_s, {}, {}},
        CaptureCase{"the_same_manager_by_its_linux_window_class", {}, u"x"_s, u"Bitwarden"_s, {}, {}},
        CaptureCase{"keychain_access_stands_for_the_keyring_manager", {}, u"x"_s, u"org.gnome.seahorse.Application"_s,
                    {}, {}},
        CaptureCase{"an_empty_exclusion_list_excludes_nothing", {}, u"x"_s, u"Bitwarden"_s, u"[]"_s, {u"x"_s}},
        CaptureCase{"no_source_is_never_excluded", {}, u"x"_s, {}, {}, {u"x"_s}},
        CaptureCase{"an_access_key_is_not_kept_in_any_form", {}, u"key AKIAIOSFODNN7EXAMPLE"_s, {}, {}, {}},
        CaptureCase{"a_repeat_of_the_newest_is_ignored", {u"a"_s}, u" a "_s, {}, {}, {u"a"_s}},
        CaptureCase{"a_b_a_gives_three", {u"a"_s, u"b"_s}, u"a"_s, {}, {}, {u"a"_s, u"b"_s, u"a"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ClipboardHistory, ARepeatOfAPinnedTextIsANewEntryAndPinsAreNeverTrimmed)
{
    ClipboardWorld world;
    auto store = world.open();
    const auto pinned = store->capture(u"keep"_s, std::nullopt, kNow);
    store->togglePin(pinned->id);
    (void)store->capture(u"other"_s, std::nullopt, kNow);
    ASSERT_TRUE(store->capture(u"keep"_s, std::nullopt, kNow)); // the newest unpinned differs
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(store->capture(u"t%1"_s.arg(i), std::nullopt, kNow));
    const QList<ClipboardEntry> &list = store->entries();
    EXPECT_EQ(list.size(), 301);
    EXPECT_EQ(list.first().text, u"t299"_s);
    EXPECT_TRUE(list.last().isPinned); // pinning does not move an entry; the two older unpinned went
    EXPECT_EQ(list.last().text, u"keep"_s);
    EXPECT_FALSE(texts(list).contains(u"other"_s));
}

TEST(ClipboardHistory, RetentionAtLoadKeepsTheCutoffAndPinsAndClampsItsHours)
{
    struct Case {
        const char *name;
        std::optional<QString> hours;
        qint64 ageSeconds;
        bool pinned;
        bool kept;
    };
    const Case cases[] = {
        {"one_second_past_12_hours_goes", {}, 12 * 3600 + 1, false, false},
        {"exactly_at_the_cutoff_stays", {}, 12 * 3600, false, true},
        {"pinned_never_expire", {}, 900 * 3600, true, true},
        {"zero_hours_act_as_one", u"0"_s, 3601, false, false},
        {"negative_hours_act_as_one", u"-5"_s, 3599, false, true},
        // Used to overflow the cutoff and keep everything.
        {"huge_hours_are_clamped_to_a_week", u"9223372036854775807"_s, 169 * 3600, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardWorld world;
        if (c.hours)
            world.settings.config.setText("clipboardRetentionHours", *c.hours);
        const QJsonObject entry{{u"text"_s, u"old"_s},
                                {u"copiedAt"_s, kNow.addSecs(-c.ageSeconds).toString(Qt::ISODate)},
                                {u"isPinned"_s, c.pinned}};
        world.write(QJsonDocument(QJsonArray{entry}).toJson());
        auto store = world.open();
        EXPECT_EQ(store->entries().size(), c.kept ? 1 : 0);
    }
}

TEST(ClipboardHistory, TheFileKeepsEveryFieldPrivatelyAndReadsBackTheSame)
{
    ClipboardWorld world;
    world.workspace = QUuid::createUuid();
    world.source = u"org.gnome.TextEditor"_s;
    QList<ClipboardEntry> before;
    {
        auto store = world.open();
        const auto first = store->capture(u"Ação"_s, u"org.gnome.TextEditor"_s, kNow);
        store->togglePin(first->id);
        world.workspace.reset();
        (void)store->capture(u"plain"_s, std::nullopt, kNow.addSecs(5));
        before = store->entries();
    }
    const QByteArray bytes = world.onDisk();
    const QJsonArray array = QJsonDocument::fromJson(bytes).array();
    ASSERT_EQ(array.size(), 2);
    const QJsonObject plain = array.at(0).toObject();
    EXPECT_FALSE(plain.contains(u"sourceApp"_s));
    EXPECT_FALSE(plain.contains(u"workspaceId"_s));
    EXPECT_EQ(plain.value(u"copiedAt"_s).toString(), u"2026-03-01T12:00:05Z"_s);
    const QString id = array.at(1).toObject().value(u"id"_s).toString();
    EXPECT_EQ(id, id.toUpper());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(world.path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto again = world.open();
    EXPECT_EQ(again->entries(), before);
}

TEST(ClipboardHistory, AnUnreadableFileIsKeptUntouchedAndTheUserIsTold)
{
    ClipboardWorld world;
    const QByteArray broken = R"([{"id": "not-a-uuid-at-all", "copiedAt": "2026-03-01T12:00:00Z"}])";
    world.write(broken);
    auto store = world.open();
    EXPECT_TRUE(store->entries().isEmpty());
    EXPECT_TRUE(store->fileIsUnreadable());
    ASSERT_TRUE(store->capture(u"lives in memory"_s, std::nullopt, kNow));
    store->clearUnpinned();
    store->flush();
    EXPECT_EQ(world.onDisk(), broken);
    const QList<Error> notices = world.settings.writer.keptNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().message.contains(u"não serão salvas"_s)) << notices.first().message.toStdString();
}

TEST(ClipboardHistory, MissingOptionalKeysTakeTheirDefaults)
{
    ClipboardWorld world;
    world.write(R"([{"text": "a"}])");
    auto store = world.open();
    ASSERT_EQ(store->entries().size(), 1);
    const ClipboardEntry &e = store->entries().first();
    EXPECT_FALSE(e.id.isNull());
    EXPECT_EQ(e.copiedAt, kNow);
    EXPECT_FALSE(e.isPinned);
}

TEST(ClipboardHistory, SearchFoldsCaseAndAccentsAndFiltersByWorkspace)
{
    ClipboardWorld world;
    auto store = world.open();
    const QUuid mine = QUuid::createUuid();
    world.workspace = QUuid::createUuid();
    (void)store->capture(u"outro espaço"_s, std::nullopt, kNow);
    world.workspace = mine;
    (void)store->capture(u"Ação rápida"_s, std::nullopt, kNow);
    world.workspace.reset();
    const auto pinned = store->capture(u"fixado sem espaço"_s, std::nullopt, kNow);
    store->togglePin(pinned->id);
    (void)store->capture(u"solto"_s, std::nullopt, kNow);

    EXPECT_EQ(texts(store->search(u"ACAO"_s)), QStringList{u"Ação rápida"_s});
    EXPECT_EQ(store->search(u"   "_s).size(), 4);
    EXPECT_EQ(texts(store->search(QString(), mine)), (QStringList{u"fixado sem espaço"_s, u"Ação rápida"_s}));
    // The cache of folded texts follows removals.
    store->remove(pinned->id);
    EXPECT_EQ(texts(store->search(u"espaco"_s)), QStringList{u"outro espaço"_s});
}

TEST(ClipboardHistory, PollRecordsOtherCopiesOnlyAndNeverItsOwnWrites)
{
    ClipboardWorld world;
    world.source = u"xterm"_s;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(u"there before"_s);
    world.settings.config.set(Settings::clipboardHistoryEnabled, true);
    auto store = world.open();
    store->startIfEnabled();
    EXPECT_TRUE(store->isPolling());
    store->poll();
    EXPECT_TRUE(store->entries().isEmpty()) << "what was there at the start is not recorded";

    clipboard->setText(u"copied"_s);
    store->poll();
    ASSERT_EQ(store->entries().size(), 1);
    EXPECT_EQ(store->entries().first().sourceApp, u"xterm"_s);

    store->copyText(u"own"_s);
    store->poll();
    SnippetStore snippets(world.settings.tmp.filePath(u"snippets.json"_s), world.settings.writer, *store);
    const auto snippet = snippets.add(u"t"_s, u"snippet body"_s, std::nullopt);
    snippets.copyToClipboard(snippet->id);
    store->poll();
    EXPECT_EQ(clipboard->text(), u"snippet body"_s);
    EXPECT_EQ(store->entries().size(), 1);

    store->setPaused(true);
    clipboard->setText(u"while paused"_s);
    store->poll();
    EXPECT_EQ(store->entries().size(), 1);
    store->setPaused(false);
    store->poll();
    EXPECT_EQ(store->entries().first().text, u"while paused"_s);

    world.settings.config.set(Settings::clipboardHistoryEnabled, false);
    store->startIfEnabled();
    EXPECT_FALSE(store->isPolling());
    EXPECT_EQ(store->entries().size(), 2) << "switching off keeps the entries";
}

TEST(ClipboardHistory, ConcealedContentIsNotRecorded)
{
    struct Case {
        const char *name;
        QString type;
        QByteArray value;
        bool recorded;
    };
    const Case cases[] = {
        {"macos_concealed_type", u"org.nspasteboard.ConcealedType"_s, "", false},
        {"kde_password_hint_secret", u"x-kde-passwordManagerHint"_s, "secret", false},
        {"kde_hint_of_another_value", u"x-kde-passwordManagerHint"_s, "public", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardWorld world;
        world.settings.config.set(Settings::clipboardHistoryEnabled, true);
        auto store = world.open();
        store->startIfEnabled();
        auto *data = new QMimeData;
        data->setText(u"hunter2 password"_s);
        data->setData(c.type, c.value);
        QGuiApplication::clipboard()->setMimeData(data);
        store->poll();
        EXPECT_EQ(store->entries().size(), c.recorded ? 1 : 0);
    }
}

TEST(ClipboardHistory, ABurstOfChangesIsSavedFewTimesAndTheLastOneLands)
{
    ClipboardWorld world;
    auto store = world.open();
    for (int i = 0; i < 50; ++i)
        (void)store->capture(u"burst %1"_s.arg(i), std::nullopt, kNow);
    store->flush();
    const QJsonArray array = QJsonDocument::fromJson(world.onDisk()).array();
    ASSERT_EQ(array.size(), 50);
    EXPECT_EQ(array.first().toObject().value(u"text"_s).toString(), u"burst 49"_s);
}

} // namespace
} // namespace orv::test
