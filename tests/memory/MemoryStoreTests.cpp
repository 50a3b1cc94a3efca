// The memory and learning stores, the stable profile and the project rules loader, on
// real files in temporary folders.
#include "config/StoreWriter.h"
#include "memory/CockpitProfileStore.h"
#include "memory/LearningStore.h"
#include "memory/MemoryStore.h"
#include "memory/ProjectRulesLoader.h"
#include "platform/Uuid.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace orv;

namespace {

struct Clock {
    QDateTime now = QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC);
    MemoryStore::Clock fn()
    {
        return [this] { return now; };
    }
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A later modification time, as an edit a while after the last one gives.
void touchLater(const QString &path, int seconds)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTime().addSecs(seconds), QFileDevice::FileModificationTime);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

std::optional<UserMemory> addFact(MemoryStore &s, const QString &text, MemorySource source = MemorySource::manual,
                                  bool pinned = false, std::optional<QString> project = std::nullopt)
{
    return s.add(text, MemoryCategory::fact, source, pinned, project);
}

} // namespace

TEST(MemoryStore, RepeatsAreCountedAndTheFileReadsBackUnchanged)
{
    QTemporaryDir dir;
    StoreWriter writer;
    Clock clock;
    MemoryStore store(dir.path(), writer, clock.fn());
    const auto first = addFact(store, "  Usa Fish shell  ");
    clock.now = clock.now.addSecs(60);
    const auto again = addFact(store, "usa fish SHELL", MemorySource::explicit_);
    ASSERT_TRUE(first && again);
    EXPECT_EQ(again->id, first->id);
    EXPECT_EQ(again->content, "Usa Fish shell");
    EXPECT_EQ(again->hitCount, 1);
    EXPECT_EQ(again->source, MemorySource::explicit_);
    EXPECT_TRUE(addFact(store, "usa fish shell", MemorySource::auto_, false, QString("/p")).has_value());
    EXPECT_EQ(store.memories().size(), 2) << "another project is another memory";
    EXPECT_FALSE(addFact(store, " \n "));
    EXPECT_EQ(addFact(store, QString(700, 'x'))->content.size(), 600);

    store.flush();
    const QJsonArray onDisk = QJsonDocument::fromJson(readFile(store.filePath())).array();
    ASSERT_EQ(onDisk.size(), 3);
    EXPECT_EQ(onDisk.at(0).toObject().value("createdAt").toString(), "2025-03-10T12:00:00Z");
    EXPECT_EQ(onDisk.at(0).toObject().value("id").toString(), uuidText(first->id));
    EXPECT_FALSE(onDisk.at(0).toObject().contains("projectPath"));
    MemoryStore reread(dir.path(), writer, clock.fn());
    EXPECT_EQ(reread.memories(), store.memories());
}

TEST(MemoryStore, ModelUpdatesRemoveOnlyByIdOrExactText)
{
    QTemporaryDir dir;
    StoreWriter writer;
    MemoryStore store(dir.path(), writer);
    const auto python = addFact(store, "Prefere Python");
    addFact(store, "Py");
    addFact(store, "Usa   python 3.12");
    const auto a = addFact(store, "a");
    const auto update = [](MemoryUpdate::Action action, std::optional<QString> id, std::optional<QString> category,
                           std::optional<QString> content) { return MemoryUpdate{action, id, category, content}; };
    using A = MemoryUpdate::Action;
    // A reply saying "remove a" used to wipe every memory holding the letter a.
    EXPECT_EQ(store.applyUpdates({update(A::remove, std::nullopt, std::nullopt, QString("a"))}), 1);
    EXPECT_EQ(store.memories().size(), 3);
    EXPECT_EQ(store.applyUpdates({update(A::remove, std::nullopt, std::nullopt, QString("usa python 3.12"))}), 1);
    EXPECT_EQ(store.applyUpdates({update(A::remove, uuidText(a->id), {}, {})}), 0) << "already gone";
    EXPECT_EQ(store.applyUpdates({update(A::update, uuidText(QUuid::createUuid()), {}, QString("x"))}), 0)
        << "an unknown id is not counted";
    EXPECT_EQ(store.applyUpdates({update(A::update, uuidText(python->id), QString("skill"), QString("Prefere Rust"))}), 1);
    EXPECT_EQ(store.applyUpdates({update(A::add, {}, QString("Preference"), QString("Mora em Recife")),
                                  update(A::add, {}, {}, QString("  ")),
                                  update(A::add, {}, QString("identity"), QString("Mora em Recife"))}),
              2);
    const auto all = store.memories();
    const auto recife = std::find_if(all.cbegin(), all.cend(), [](const UserMemory &m) { return m.content == "Mora em Recife"; });
    ASSERT_NE(recife, all.cend());
    EXPECT_EQ(recife->category, MemoryCategory::fact) << "an unknown category becomes fact";
    EXPECT_EQ(recife->source, MemorySource::auto_);
    EXPECT_EQ(recife->hitCount, 1);
    const auto rust = std::find_if(all.cbegin(), all.cend(), [&](const UserMemory &m) { return m.id == python->id; });
    EXPECT_EQ(rust->content, "Prefere Rust");
    EXPECT_EQ(rust->category, MemoryCategory::skill);
}

TEST(MemoryStore, TheTwoHundredAndFirstEvictsTheWeakest)
{
    QTemporaryDir dir;
    StoreWriter writer;
    Clock clock;
    MemoryStore store(dir.path(), writer, clock.fn());
    const auto stale = addFact(store, "velha automática", MemorySource::auto_);
    const auto pinned = addFact(store, "fixada", MemorySource::auto_, true);
    clock.now = clock.now.addDays(61);
    for (int i = 0; i < 198; ++i)
        addFact(store, QStringLiteral("manual %1").arg(i));
    ASSERT_EQ(store.memories().size(), 200);
    addFact(store, "nova");
    const auto all = store.memories();
    EXPECT_EQ(all.size(), 200);
    EXPECT_FALSE(std::any_of(all.cbegin(), all.cend(), [&](const UserMemory &m) { return m.id == stale->id; }));
    EXPECT_TRUE(std::any_of(all.cbegin(), all.cend(), [&](const UserMemory &m) { return m.id == pinned->id; }));
    EXPECT_TRUE(all.at(0).pinned) << "the list stays in score order";
}

TEST(MemoryStore, ACorruptFileIsMovedAsideOrMakesTheStoreReadOnly)
{
    QTemporaryDir dir;
    StoreWriter writer;
    Clock clock;
    const QString path = dir.filePath("memories.json");
    const QString backup = dir.filePath("memories.corrupted-" + clock.now.toLocalTime().toString("yyyyMMdd-HHmmss") + ".json");
    writeFile(path, "[{\"id\": 1}");
    {
        test::LogCapture log;
        MemoryStore store(dir.path(), writer, clock.fn());
        QSignalSpy alerts(&store, &MemoryStore::alertRequested);
        EXPECT_TRUE(alerts.wait(2000));
        EXPECT_EQ(alerts.at(0).at(0).toString(), "Memórias não puderam ser lidas");
        EXPECT_EQ(readFile(backup), "[{\"id\": 1}");
        EXPECT_FALSE(store.isReadOnly());
        EXPECT_TRUE(log.contains("config", "memories.json corrompido movido para"));
    }
    // The same stamp is taken: the move would replace the first backup, so it is refused.
    QFile::remove(path);
    writeFile(path, "not json");
    test::LogCapture log;
    MemoryStore store(dir.path(), writer, clock.fn());
    QSignalSpy alerts(&store, &MemoryStore::alertRequested);
    EXPECT_TRUE(alerts.wait(2000));
    EXPECT_EQ(alerts.at(0).at(0).toString(), "Memórias em modo somente leitura");
    EXPECT_TRUE(store.isReadOnly());
    addFact(store, "só na memória");
    store.flush();
    EXPECT_EQ(readFile(path), "not json");
    EXPECT_EQ(readFile(backup), "[{\"id\": 1}");
    EXPECT_EQ(store.memories().size(), 1);
    EXPECT_TRUE(log.contains("config", "memories.json em modo somente-leitura; gravação ignorada."));
}

// Plan generations on the pool read the stores while the GUI thread may be waiting for
// something else: a store hopping to its owner's event loop hung them for ever.
TEST(MemoryStore, WorkerThreadsUseTheStoresWhileTheOwnerThreadIsBlocked)
{
    QTemporaryDir dir;
    StoreWriter writer;
    MemoryStore memories(dir.path(), writer);
    LearningStore learnings(dir.path(), writer);
    QSignalSpy changed(&memories, &MemoryStore::changed);
    std::atomic<int> applied = 0;
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < 10; ++i) {
                applied += memories.applyUpdates(
                    {MemoryUpdate{MemoryUpdate::Action::add, {}, {}, QStringLiteral("fato %1-%2").arg(w).arg(i)}});
                learnings.learn(QStringLiteral("cmd%1").arg(w), QStringLiteral("erro %1").arg(i), QStringLiteral("lição"));
                (void)memories.all();
                (void)learnings.relevantLearnings(QStringLiteral("cmd0 erro"), 3);
            }
        });
    }
    // The owner thread runs no event loop meanwhile.
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_EQ(applied.load(), 20);
    EXPECT_EQ(memories.memories().size(), 20);
    EXPECT_EQ(learnings.allLearnings().size(), 20);
    // Each change is announced, reaching the owner's thread once it turns again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.size() == 20; }, 5000)) << changed.size();
}

TEST(LearningStore, RepeatsRankingAndAFullStore)
{
    QTemporaryDir dir;
    StoreWriter writer;
    Clock clock;
    LearningStore store(dir.path(), writer, clock.fn());
    store.learn("git push origin main", "rejected: non-fast-forward", "faça pull antes");
    store.learn("GIT status", "REJECTED: non-fast-forward", "outra");
    ASSERT_EQ(store.allLearnings().size(), 1);
    EXPECT_EQ(store.allLearnings().at(0).hitCount, 2);
    EXPECT_EQ(store.allLearnings().at(0).command, "git push origin main");

    // Secrets in a failed command never reach the file.
    store.learn("curl -H 'Authorization: Bearer abcdefghijklmnopqrstuvwxyz123456' x", "401", "token expirado");
    store.flush();
    EXPECT_TRUE(readFile(store.filePath()).contains("token expirado"));
    EXPECT_FALSE(readFile(store.filePath()).contains("abcdefghijklmnopqrstuvwxyz123456"));

    clock.now = clock.now.addDays(8);
    store.learn("npm ci", "ENOENT", "rode na raiz");
    const auto ranked = store.relevantLearnings("npm install", 5);
    ASSERT_EQ(ranked.size(), 3);
    EXPECT_EQ(ranked.at(0).command, "npm ci") << "a shared word and this week's +2 beat two old hits";

    // A full store used to drop every newcomer; now the weakest old lesson goes.
    for (int i = 0; i < 100; ++i) {
        clock.now = clock.now.addSecs(1);
        store.learn(QStringLiteral("cmd%1").arg(i), "e", "l");
    }
    const auto all = store.allLearnings();
    EXPECT_EQ(all.size(), 100);
    EXPECT_EQ(all.at(0).command, "cmd99");
    EXPECT_TRUE(std::any_of(all.cbegin(), all.cend(), [](const Learning &l) { return l.hitCount == 2; }));

    store.flush();
    const QJsonArray onDisk = QJsonDocument::fromJson(readFile(store.filePath())).array();
    EXPECT_EQ(onDisk.size(), 100);
    EXPECT_TRUE(onDisk.at(0).toObject().value("timestamp").isDouble());
    LearningStore reread(dir.path(), writer, clock.fn());
    EXPECT_EQ(reread.allLearnings(), store.allLearnings());
}

TEST(LearningStore, AMissingFieldMakesTheFileCorrupt)
{
    QTemporaryDir dir;
    StoreWriter writer;
    writeFile(dir.filePath("learnings.json"),
              R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","timestamp":1,"command":"a","error":"b","lesson":"c"}])");
    LearningStore store(dir.path(), writer);
    QSignalSpy alerts(&store, &LearningStore::alertRequested);
    EXPECT_TRUE(alerts.wait(2000));
    EXPECT_EQ(alerts.at(0).at(0).toString(), "Aprendizados não puderam ser lidos");
    EXPECT_TRUE(store.allLearnings().isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList({"learnings.corrupted-*.json"}).size(), 1);
}

TEST(CockpitProfileStore, DefaultImportAndClear)
{
    QTemporaryDir dir;
    CockpitProfileStore store(dir.path());
    EXPECT_EQ(store.stableText(), CockpitProfileStore::defaultText());
    writeFile(dir.filePath("long.md"), "\n\n" + QByteArray(7000, 'p'));
    ASSERT_TRUE(store.importFromUserFile(dir.filePath("long.md")));
    EXPECT_EQ(store.stableText(), QString(5998, 'p')) << "6,000 imported with their blank lines, which are not sent";
    writeFile(dir.filePath("bad.md"), "\xff\xfe\x00");
    EXPECT_FALSE(store.importFromUserFile(dir.filePath("bad.md")));
    EXPECT_EQ(store.stableText(), QString(5998, 'p'));
    EXPECT_TRUE(store.clear());
    EXPECT_TRUE(store.clear()) << "no file is no failure";
    EXPECT_EQ(store.stableText(), CockpitProfileStore::defaultText());
}

TEST(ProjectRulesLoader, WalksUpToTheRepositoryRootAndCaches)
{
    QTemporaryDir home;
    const QString repo = home.filePath("dev/repo");
    QDir().mkpath(repo + "/.git");
    QDir().mkpath(repo + "/src/deep");
    writeFile(home.filePath("dev/ORVANE.md"), "acima do repositório");
    ProjectRulesLoader loader(home.path());
    EXPECT_FALSE(loader.rules(repo + "/src/deep")) << "the walk stops at the repository root";
    writeFile(repo + "/ORVANE.md", "  regras  \n");
    const auto rules = loader.rules(repo + "/src/deep");
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->content, "regras");
    EXPECT_EQ(ProjectRulesLoader::repositoryRoot(repo + "/src/deep"), repo);
    EXPECT_EQ(loader.rules(home.filePath("dev"))->content, "acima do repositório");

    writeFile(repo + "/ORVANE.md", QByteArray(8001, 'r'));
    touchLater(repo + "/ORVANE.md", 10);
    const auto cut = loader.rules(repo);
    EXPECT_TRUE(cut->truncated);
    EXPECT_EQ(cut->content.size(), 8000);
    writeFile(repo + "/ORVANE.md", " \n ");
    touchLater(repo + "/ORVANE.md", 20);
    EXPECT_FALSE(loader.rules(repo));
    EXPECT_FALSE(loader.rules(""));
}

TEST(ProjectRulesLoader, TheTemplateNeverReplacesAFile)
{
    QTemporaryDir dir;
    ProjectRulesLoader loader(dir.path());
    const auto created = loader.createTemplate(dir.path());
    ASSERT_TRUE(created);
    EXPECT_EQ(readFile(*created), ProjectRulesLoader::templateText().toUtf8());
    EXPECT_EQ(ProjectRulesLoader::templateText().count('\n'), 12);
    writeFile(*created, "minhas regras");
    EXPECT_EQ(loader.createTemplate(dir.path()).error(),
              "Já existe um ORVANE.md em " + *created + ". Edite o arquivo existente em vez de sobrescrevê-lo.");
    EXPECT_EQ(readFile(*created), "minhas regras");
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).filter(".orv-").isEmpty());
}
