// The routine and skill stores over real files: first-run seeding, the file forms,
// and a file that cannot be read staying exactly as it was.
#include "config/RoutineStore.h"
#include "config/SkillStore.h"
#include "config/StoreWriter.h"
#include "platform/AtomicFile.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Nothing creates the base folder up front, so a store built before any put() meets the first-run
// state. Tests with several stores pass them the same writer, unless they need a fresh one.
class StoreFiles : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    StoreWriter writer;
    QString base() const { return tmp.filePath(u"OrvOperator"_s); }
    QString path(const QString &name) const { return base() + u'/' + name; }
    void put(const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(base());
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Flushing first makes the result include changes that are still queued. A missing file reads
    // as empty bytes.
    QByteArray bytes(const QString &name)
    {
        writer.flush();
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Bytes that do not parse give a null document, whose object() and array() are empty, so a
    // broken file shows up as failed value checks and not as a crash.
    QJsonDocument json(const QString &name) { return QJsonDocument::fromJson(bytes(name)); }
    static QStringList names(const QList<Routine> &routines)
    {
        QStringList out;
        for (const Routine &r : routines)
            out.append(r.name);
        return out;
    }
    static QStringList names(const QList<Skill> &skills)
    {
        QStringList out;
        for (const Skill &s : skills)
            out.append(s.name);
        return out;
    }
    // Kept in seeding order, because the tests compare whole lists against it and also pick single
    // names by index.
    const QStringList seedNames{u"Preparar projeto para trabalhar"_s, u"Diagnosticar projeto que não sobe"_s,
                                u"Preparar entrega para revisão"_s};
};

TEST_F(StoreFiles, TheFirstRunWritesTheStarterRoutinesOnce)
{
    {
        RoutineStore store(base(), writer);
        EXPECT_EQ(names(store.routines()), seedNames);
    }
    const QJsonObject file = json(u"routines.json"_s).object();
    EXPECT_TRUE(file.value(u"seeded").toBool());
    EXPECT_EQ(file.value(u"routines").toArray().size(), 3);
    // Pins the layout: four spaces of indent and no space before the colon, unlike the form of
    // workspace.json.
    EXPECT_TRUE(bytes(u"routines.json"_s).contains("\n    \"routines\": ["));
    // The mask 0777 drops the file type bits from st_mode, leaving the permissions. 0600 means
    // that only the owner can read or write the file.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path(u"routines.json"_s)).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    {
        RoutineStore store(base(), writer);
        const QUuid first = store.routines().first().id;
        // Loops over a copy of the list, because remove() changes the store's own list while the
        // loop is running.
        for (const Routine &r : QList<Routine>(store.routines()))
            store.remove(r.id);
        EXPECT_FALSE(store.routine(first));
    }
    // The list is now as empty as on a first run, so only the "seeded" flag in the file can keep
    // the starter routines from coming back.
    RoutineStore again(base(), writer);
    EXPECT_TRUE(again.routines().isEmpty()) << "a list emptied by the user stays empty";
}

TEST_F(StoreFiles, TheSeededFlagDecidesWhetherStarterRoutinesJoin)
{
    const QByteArray one = R"({"id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "name": "Minha", "steps": []})";
    struct Case {
        const char *name;
        QByteArray file;
        QStringList expected;
    };
    // The middle case guards files that have no flag: they must not suddenly gain starter
    // routines. Only an explicit false adds them, after the entries already there.
    const Case cases[] = {
        {"seeded and empty", R"({"routines": [], "seeded": true})", {}},
        {"no flag counts as seeded", "{\"routines\": [" + one + "]}", {u"Minha"_s}},
        {"not seeded yet", "{\"routines\": [" + one + "], \"seeded\": false}", QStringList{u"Minha"_s} + seedNames},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        put(u"routines.json"_s, c.file);
        RoutineStore store(base(), writer);
        EXPECT_EQ(names(store.routines()), c.expected);
        // Only the unseeded case expects more than one name (1 + 3 = 4), and it must have saved
        // the flag as true, or the next start would seed again. In the other cases, loading alone
        // must not touch the file.
        if (c.expected.size() > 1)
            EXPECT_TRUE(json(u"routines.json"_s).object().value(u"seeded").toBool());
        else
            EXPECT_EQ(bytes(u"routines.json"_s), c.file) << "not rewritten at start";
    }
}

TEST_F(StoreFiles, UpsertAndRestoreKeepTheUsersOrderAndNames)
{
    RoutineStore store(base(), writer);
    // Index 1 is the second starter routine. The copy keeps its id, which is what makes upsert()
    // replace the entry and not append it.
    Routine renamed = store.routines().at(1);
    renamed.name = u"Diagnóstico"_s;
    // Moved back an hour so that the later check can tell a time stamped by upsert() from one
    // merely copied from the caller.
    renamed.updatedAt = renamed.updatedAt.addSecs(-3600);
    store.upsert(renamed);
    EXPECT_EQ(store.routines().at(1).name, u"Diagnóstico"_s) << "replaced in place";
    EXPECT_GT(store.routines().at(1).updatedAt, renamed.updatedAt);

    Routine lower = Routine::fresh();
    // Differs from the first starter name only in case, and must survive as a routine of its own.
    lower.name = u"preparar projeto para trabalhar"_s;
    store.upsert(lower);
    EXPECT_EQ(store.routines().size(), 4) << "an unknown id is appended";

    store.restoreSeeds();
    // The rename left no routine called seedNames[1], so that one is added again at the end: 4 + 1
    // = 5. The renamed routine keeps its place, and the other starters are not doubled.
    EXPECT_EQ(names(store.routines()),
              (QStringList{seedNames[0], u"Diagnóstico"_s, seedNames[2], lower.name, seedNames[1]}));
    const QByteArray before = bytes(u"routines.json"_s);
    // All the starter names are present now, so a second restore adds nothing.
    store.restoreSeeds();
    EXPECT_EQ(store.routines().size(), 5);

    // Dates come back from the file to the second.
    RoutineStore reread(base(), writer);
    // The file drops the milliseconds, so a reread time equals the one in memory only when
    // compared in whole seconds.
    EXPECT_EQ(reread.routines().at(1).updatedAt.time().msec(), 0);
    EXPECT_EQ(reread.routines().at(1).updatedAt.toSecsSinceEpoch(), store.routines().at(1).updatedAt.toSecsSinceEpoch());
    // Also shows that loading the file did not rewrite it.
    EXPECT_EQ(bytes(u"routines.json"_s), before);
}

TEST_F(StoreFiles, AnUnreadableFileIsKeptAndTheUserIsTold)
{
    // The cases cover text that is not JSON, valid JSON with a routine that cannot be decoded, and
    // a skill entry without the "icon" member that saved skills carry.
    const struct {
        QString file;
        QByteArray bytes;
    } cases[] = {{u"routines.json"_s, "oops"},
                 {u"routines.json"_s, R"({"routines": [{"steps": [{"doneWhen": "x"}]}]})"},
                 {u"skills.json"_s, R"([{"id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "name": "a",
                     "instruction": "b", "parameters": [], "createdAt": 1, "updatedAt": 1}])"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        put(c.file, c.bytes);
        StoreWriter local; // each announces a kept file once
        // The spy and the log capture are set up before the store, because the file is read, and
        // the trouble logged, during its construction.
        QSignalSpy kept(&local, &StoreWriter::fileKept);
        test::LogCapture log;
        if (c.file == u"routines.json"_s) {
            RoutineStore store(base(), local);
            EXPECT_TRUE(store.routines().isEmpty());
            EXPECT_TRUE(log.contains(u"config"_s, u"Rotinas: arquivo ilegível, preservado sem reescrita"_s));
            // Counting from the empty list: upsert() makes 1, restoreSeeds() adds 3 for a total of
            // 4, and remove() leaves the 3 checked below.
            store.upsert(Routine::fresh());
            store.restoreSeeds();
            store.remove(store.routines().first().id);
            EXPECT_EQ(store.routines().size(), 3) << "the changes hold in memory";
        } else {
            SkillStore store(base(), local);
            EXPECT_TRUE(store.skills().isEmpty());
            // The skill does join the list, but the result is an error whose message says that it
            // lasts only until the program closes. A caller must not read this failure as "not
            // added".
            const Result<void> added = store.add(Skill::create(u"x"_s, u"y"_s, u"bolt.fill"_s));
            ASSERT_FALSE(added);
            EXPECT_TRUE(added.error().message.contains(u"só até fechar o OrvaneTerm"_s));
            EXPECT_EQ(store.skills().size(), 1);
        }
        // Forces out any write that was queued by mistake, so the byte comparison below would
        // catch it.
        local.flush();
        EXPECT_EQ(bytes(c.file), c.bytes);
        // The signal may arrive only once the event loop runs, so the test spins it for up to two
        // seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return kept.size() == 1; }, 2000));
        EXPECT_TRUE(kept.at(0).at(0).value<Error>().message.contains(u"não serão salvas"_s));
    }
}

TEST_F(StoreFiles, SkillsStaySortedReplaceByNameAndKeepOneEntryPerId)
{
    // With no skills.json the list starts empty; unlike routines, skills have no starter entries.
    SkillStore store(base(), writer);
    EXPECT_TRUE(store.search({}).isEmpty());
    ASSERT_TRUE(store.add(Skill::create(u"Beta"_s, u"b"_s, u"bolt.fill"_s)));
    ASSERT_TRUE(store.add(Skill::create(u"alpha"_s, u"a"_s, u"bolt.fill"_s)));
    const Skill deploy = Skill::create(u"deploy"_s, u"Suba {{ambiente}}"_s, u"cloud.fill"_s);
    ASSERT_TRUE(store.add(deploy));
    ASSERT_TRUE(store.add(Skill::create(u"redeploy"_s, u"r"_s, u"bolt.fill"_s)));
    // Added as Beta, alpha, deploy, redeploy: the list is sorted by name, and "Beta" is held in
    // lower case.
    EXPECT_EQ(names(store.skills()), (QStringList{u"alpha"_s, u"beta"_s, u"deploy"_s, u"redeploy"_s}));

    // The same name replaces, new id and all.
    const Skill newer = Skill::create(u"deploy"_s, u"Outra"_s, u"gear"_s);
    ASSERT_TRUE(store.add(newer));
    EXPECT_EQ(store.skills().size(), 4);
    // find() trims the text and ignores case, but needs the whole name, so "dep" finds nothing.
    EXPECT_EQ(store.find(u"  DEPLOY "_s)->id, newer.id);
    EXPECT_FALSE(store.find(u"dep"_s));
    // search() matches any part of a name without regard to case, hence both deploy and redeploy.
    // It does not trim: the leading blank in " dep" is part of the text sought and no name
    // contains it.
    EXPECT_EQ(names(store.search(u"DEP"_s)), (QStringList{u"deploy"_s, u"redeploy"_s}));
    EXPECT_TRUE(store.search(u" dep"_s).isEmpty());

    // A rename keeps one entry for its id (the old name goes).
    Skill renamed = newer;
    // The copy still carries the id of newer, so add() has to drop the old "deploy" entry along
    // with any of the same name; otherwise two entries would share one id.
    renamed.name = u"publicar"_s;
    ASSERT_TRUE(store.add(renamed));
    EXPECT_EQ(names(store.skills()), (QStringList{u"alpha"_s, u"beta"_s, u"publicar"_s, u"redeploy"_s}));

    // Duplicating twice leaves one copy, with the original's parameters.
    Skill original = *store.find(u"publicar"_s);
    // Changed only on this local copy and never added back, so finding "kept" on the duplicate
    // shows that duplicate() works from the object it is given and not from the stored entry.
    original.parameters = {u"kept"_s};
    ASSERT_TRUE(store.duplicate(original));
    ASSERT_TRUE(store.duplicate(original));
    const auto copy = store.find(u"publicar-copy"_s);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->parameters, QStringList{u"kept"_s});
    EXPECT_NE(copy->id, original.id);
    // Four skills plus one copy. The second duplicate took the same "publicar-copy" name and so
    // replaced the first.
    EXPECT_EQ(store.skills().size(), 5);

    ASSERT_TRUE(store.remove(copy->id));
    const QJsonArray file = json(u"skills.json"_s).array();
    ASSERT_EQ(file.size(), 4);
    // QJsonObject returns its keys sorted, so this checks which members are written, not their
    // order in the file.
    EXPECT_EQ(file.at(0).toObject().keys(), (QStringList{u"createdAt"_s, u"icon"_s, u"id"_s, u"instruction"_s,
                                                        u"name"_s, u"parameters"_s, u"updatedAt"_s}));
    SkillStore reread(base(), writer);
    EXPECT_EQ(names(reread.skills()), (QStringList{u"alpha"_s, u"beta"_s, u"publicar"_s, u"redeploy"_s}));
    // Skill dates keep more than whole seconds, unlike routine dates. One millisecond of rounding
    // is allowed for.
    EXPECT_NEAR(double(reread.find(u"alpha"_s)->createdAt.msecsTo(store.find(u"alpha"_s)->createdAt)), 0.0, 1.0);
}

} // namespace
