// The store base's rules, once for every store: what happens to a file that cannot be
// read, and how a failed write reaches the user.
#include "config/JsonStore.h"

#include "config/CoalescedSave.h"
#include "config/HistoryStore.h"
#include "config/OrvPersistence.h"
#include "config/WorkspaceStore.h"

#include "models/HistoryEntry.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include <unistd.h>

#include "support/LogCapture.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// A fixed local time makes the backup's name predictable: 10 March 2025, 12:00:05 becomes the
// stamp 20250310-120005.
const QDateTime kLocalNow(QDate(2025, 3, 10), QTime(12, 0, 5));

class StoreBase : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    StoreWriter writer;
    // Initialised from tmp, so it must stay below it. store() reads it at each call, which lets a
    // test point it elsewhere first.
    QString path = tmp.filePath(u"notes.json"_s);

    // Each call builds a fresh store on the same path and writer, which is how a test acts out a
    // restart. The folder is not created on demand (mustExist), and the failed write test depends
    // on that.
    JsonStore store(JsonStore::WhenUnreadable rule)
    {
        return JsonStore(writer, JsonStore::FileOptions{path, u"notas"_s, rule, JsonStore::Format::indented,
                                                 StoreWriter::Folder::mustExist, {}});
    }
    void put(const QByteArray &bytes) { ASSERT_TRUE(writeFileAtomically(path, bytes).has_value()); }
    QByteArray onDisk(const QString &file)
    {
        writer.flush();
        // The fallback text tells a missing file apart from an empty one.
        return readWholeFile(file).value_or("(none)");
    }
    // Takes an array of strings, as a store would take its records.
    static JsonStore::Decode into(QStringList &list)
    {
        // The list is captured by reference, so it must outlive the returned decoder.
        return [&list](const QJsonDocument &doc) -> std::expected<void, QString> {
            if (!doc.isArray())
                return std::unexpected(u"not a list of notes"_s);
            QStringList read;
            for (const QJsonValue &v : doc.array()) {
                if (!v.isString())
                    return std::unexpected(u"a note is not text"_s);
                read.append(v.toString());
            }
            // Assigned after every element has passed, so a refused document leaves the caller's
            // list as it was: [\"a\", 1] fails at the number and the \"a\" already read is thrown
            // away.
            list = read;
            return {};
        };
    }
    static QJsonDocument notes(const QStringList &list) { return QJsonDocument(QJsonArray::fromStringList(list)); }
};

TEST_F(StoreBase, AbsentFileIsCreatedByTheFirstSaveAndReadBackBeforeItLands)
{
    JsonStore file = store(JsonStore::WhenUnreadable::keep);
    // Starts with a value so the test can tell a decoder that never ran from one that read an
    // empty list.
    QStringList list{u"x"_s};
    EXPECT_EQ(file.load(into(list)), JsonStore::State::absent);
    EXPECT_EQ(list, QStringList{u"x"_s}) << "nothing decoded";
    ASSERT_TRUE(file.save(notes({u"a"_s, u"b"_s})).has_value());
    // Nothing has been flushed yet. The new store shares the writer, so it must see the queued
    // document and not the missing file.
    JsonStore again = store(JsonStore::WhenUnreadable::keep);
    EXPECT_EQ(again.load(into(list)), JsonStore::State::loaded) << "a queued write is what the file holds";
    EXPECT_EQ(list, (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(onDisk(path), indentedJson(notes({u"a"_s, u"b"_s})));
}

// Whatever is wrong with the file, it stays byte for byte, and the user hears once
// what is not being saved.
TEST_F(StoreBase, AnUnreadableFileIsKeptNeverWrittenAndToldOnce)
{
    // One way for a file to be unreadable. The same checks run on each: broken JSON, no bytes at
    // all, valid JSON that the decoder refuses, and a file without read permission.
    struct Case {
        std::string_view name;
        QByteArray bytes;
        bool unreadable = false; // no read permission
    };
    const Case cases[] = {
        {"not_json", "[\"a\", "},
        {"empty_file_of_a_cut_write", ""},
        {"refused_by_the_records", "[\"a\", 1]"},
        {"not_readable", "[\"a\"]", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name));
        if (c.unreadable && ::geteuid() == 0)
            continue; // root reads anything
        QFile::remove(path);
        put(c.bytes);
        if (c.unreadable)
            QFile::setPermissions(path, QFileDevice::WriteOwner);
        // A writer of its own for each case keeps the notices apart; with the fixture's writer,
        // those of earlier cases could mix into the count.
        StoreWriter local;
        JsonStore file(local, JsonStore::FileOptions{path, u"notas"_s, JsonStore::WhenUnreadable::keep,
                                              JsonStore::Format::indented, StoreWriter::Folder::mustExist, {}});
        // Connected before the first load, since that load is what raises the notice.
        QSignalSpy kept(&local, &StoreWriter::fileKept);
        test::LogCapture log;
        QStringList list;
        EXPECT_EQ(file.load(into(list)), JsonStore::State::kept);
        EXPECT_TRUE(log.contains(u"config"_s, u"Failed to load notes.json: "_s));
        const Result<void> saved = file.save(notes({u"new"_s}));
        ASSERT_FALSE(saved.has_value());
        EXPECT_TRUE(saved.error().message.startsWith(u"Alteração não salva: notes.json não pôde ser lido"_s));
        // A second load and a second save meet the same file again, giving the notice more chances
        // to be repeated before it is counted.
        EXPECT_EQ(file.load(into(list)), JsonStore::State::kept);
        EXPECT_FALSE(file.save(notes({u"newer"_s})).has_value());

        ASSERT_TRUE(kept.wait(2000));
        // Every notice is posted by now (the loads and saves above ran on this thread).
        QCoreApplication::sendPostedEvents(&local, QEvent::MetaCall);
        ASSERT_EQ(kept.size(), 1) << "once, however often it is met";
        const QString notice = kept.first().value(0).value<Error>().message;
        EXPECT_TRUE(notice.startsWith(u"notes.json não pôde ser lido ("_s)) << notice.toStdString();
        EXPECT_TRUE(notice.endsWith(u"alterações de notas não serão salvas."_s)) << notice.toStdString();
        // Read permission has to come back before the bytes can be compared.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        local.flush();
        EXPECT_EQ(*readWholeFile(path), c.bytes);
        // No backup or temporary file may be left beside the original. Hidden files are listed
        // too, since QDir leaves them out unless asked.
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"notes.json"_s});
    }
}

TEST_F(StoreBase, AnUnreadableFileMovedAsideLetsTheStoreStartAgainElseItIsReadOnly)
{
    const QString aside = tmp.filePath(u"notes.corrupted-20250310-120005.json"_s);
    // Valid JSON, but the element is a number, so it is the decoder that refuses it and not the
    // parser.
    put("[1]");
    {
        JsonStore file = store(JsonStore::WhenUnreadable::moveAside);
        QSignalSpy kept(&writer, &StoreWriter::fileKept);
        QStringList list;
        EXPECT_EQ(file.load(into(list), kLocalNow), JsonStore::State::movedAside);
        EXPECT_EQ(file.movedTo(), u"notes.corrupted-20250310-120005.json"_s);
        EXPECT_EQ(onDisk(aside), "[1]");
        // With the bad file out of the way the store may write again, unlike under the keep rule,
        // where this save fails.
        ASSERT_TRUE(file.save(notes({u"fresh"_s})).has_value());
        EXPECT_EQ(onDisk(path), indentedJson(notes({u"fresh"_s})));
        ASSERT_TRUE(kept.wait(2000));
        EXPECT_TRUE(kept.first().value(0).value<Error>().message.contains(u"renomeado para notes.corrupted-"_s));
    }
    // The same stamp again: the move would replace the first backup, so it is refused.
    QFile::remove(path);
    // Different content from the first file, so the checks at the end can tell which of the two is
    // where: [2] must stay at the path and [1] in the backup.
    put("[2]");
    test::LogCapture log;
    JsonStore file = store(JsonStore::WhenUnreadable::moveAside);
    QStringList list;
    EXPECT_EQ(file.load(into(list), kLocalNow), JsonStore::State::readOnly);
    EXPECT_FALSE(file.save(notes({u"lost"_s})).has_value());
    EXPECT_TRUE(log.contains(u"config"_s, u"notes.json em modo somente-leitura; gravação ignorada."_s));
    EXPECT_EQ(onDisk(path), "[2]");
    EXPECT_EQ(onDisk(aside), "[1]");
}

// A write the disk refuses is heard by the store and shown through the writer (what
// stays on disk is the atomic write's business).
// The notice used to carry English inside its Portuguese sentence: Qt's parser text with
// "at offset 51", and the stores' own reasons ("the data is not in the expected format").
TEST(StoreNotices, ACorruptFileIsToldWhollyInPortuguese)
{
    using Open = std::function<void(const QString &folder, StoreWriter &writer)>;
    // OrvPersistence and WorkspaceStore read their files while being constructed, so building one
    // is enough to raise the notice. HistoryStore reads nothing until load() is called.
    const Open persistence = [](const QString &folder, StoreWriter &writer) { OrvPersistence store(folder, writer); };
    const Open history = [](const QString &folder, StoreWriter &writer) { HistoryStore(folder, writer).load(); };
    const Open workspace = [](const QString &folder, StoreWriter &writer) { WorkspaceStore store(folder, writer); };
    struct Case {
        const char *name;
        QString file;
        QByteArray bytes; // empty: a folder stands in the file's place
        Open open;
        QString reason;
    };
    // A record left open just before the value of its type, so a case can add a bad word and close
    // it. The other fields are filled in so that the word is the fault reported.
    const QByteArray entry = R"({"id": "0A1B2C3D-0000-4000-8000-00000000000A", "timestamp": 1, "userInput": "x",
                                 "commands": [], "type": )";
    // The positions can be checked by counting. The first text is 17 characters long and breaks
    // off at its end, hence 17. In the second, the quote that opens \"light\" is the ninth
    // character, hence 9.
    const Case cases[] = {
        {"an object cut short", u"config.json"_s, R"({"theme": "dark",)", persistence,
         u"objeto não terminado na posição 17"_s},
        {"no comma", u"config.json"_s, R"(["dark" "light"])", persistence,
         u"falta o separador \",\" entre valores na posição 9"_s},
        {"a member of the wrong type", u"config.json"_s, R"({"theme": 3})", persistence,
         u"os dados não estão no formato esperado"_s},
        {"a folder in its place", u"config.json"_s, {}, persistence, u"É uma pasta"_s},
        {"a word outside the list", u"history.json"_s, "[" + entry + R"("sideways"}])", history,
         u"valor inválido em '0.type'"_s},
        {"a field missing", u"history.json"_s, R"([{"timestamp": 1}])", history,
         u"falta o campo obrigatório 'id' em '0'"_s},
        {"a nested record", u"workspace.json"_s, R"([{"group": "", "name": 3}])", workspace,
         u"entrada 0: \"name\" falta ou tem o tipo errado"_s},
    };
    // Whole words only, so formato passes although it contains format. The Unicode option makes
    // accented letters count as parts of a word; without it, a fragment next to one could be taken
    // for an English word.
    static const QRegularExpression english(
        uR"(\b(the|is|not|at|expected|format|offset|missing|lacks|wrong|array|object|entry|record|field|value)\b)"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(c.file);
        // A folder with the file's name exists but cannot be read as a file, which brings the
        // operating system's kind of reason into the notice instead of a parser's.
        if (c.bytes.isEmpty())
            ASSERT_TRUE(QDir().mkdir(path));
        else
            ASSERT_TRUE(writeFileAtomically(path, c.bytes).has_value());
        StoreWriter writer;
        c.open(tmp.path(), writer);
        // The writer keeps the notices in a list as well as signalling them, so no event loop has
        // to run here.
        const QList<Error> notices = writer.keptNotices();
        ASSERT_EQ(notices.size(), 1);
        const QString notice = notices.first().message;
        EXPECT_TRUE(notice.startsWith(c.file + u" não pôde ser lido ("_s + c.reason + u") e foi mantido"_s))
            << notice.toStdString();
        EXPECT_FALSE(english.match(notice).hasMatch()) << notice.toStdString();
    }
}

TEST_F(StoreBase, AFailedWriteReachesTheStoreAndTheWriter)
{
    const QString folder = tmp.filePath(u"gone"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    path = folder + u"/notes.json"_s;
    JsonStore file = store(JsonStore::WhenUnreadable::keep);
    QStringList list;
    // Loaded while the folder still exists, so the file is merely absent and saving is allowed.
    // The folder is removed afterwards, which makes the disk write fail and not the save() call.
    file.load(into(list));
    QDir(folder).removeRecursively();

    QSignalSpy failed(&writer, &StoreWriter::writeFailed);
    // Empty until the callback runs, which separates \"not answered yet\" from an answer that
    // carries an error.
    std::optional<Result<void>> heard;
    QObject context;
    ASSERT_TRUE(file.save(notes({u"a"_s}), &context, [&](const Result<void> &r) { heard = r; }).has_value())
        << "queued: the disk answers later";
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.has_value(); }, 5000));
    ASSERT_FALSE(heard->has_value());
    EXPECT_TRUE(heard->error().message.startsWith(u"Não foi possível salvar notes.json: "_s));
    EXPECT_TRUE(heard->error().message.contains(u"O arquivo anterior foi mantido"_s));
    // The signal may already have arrived while the callback was awaited. QSignalSpy::wait() waits
    // for a further emission, so the spy's contents are checked first.
    ASSERT_TRUE(!failed.isEmpty() || failed.wait(5000));
    EXPECT_EQ(failed.first().value(0).value<Error>().message, heard->error().message);
}

} // namespace

namespace {

// The coalesced save: a burst of requests before the event loop turns is one
// document, the newest, encoded off the calling thread.
TEST_F(StoreBase, ABurstOfSaveRequestsWritesOnceTheNewestDocument)
{
    JsonStore file = store(JsonStore::WhenUnreadable::keep);
    (void)file.load([](const QJsonDocument &) -> std::expected<void, QString> { return {}; });
    CoalescedSave save(file, u"save failed: %1"_s);
    const Qt::HANDLE gui = QThread::currentThreadId();
    // Atomic because the builder may write it from another thread.
    std::atomic<bool> builtOnGui = false;
    // The loop never returns to the event loop, so all 20 requests belong to one burst. Each
    // builder captures its own i, which makes the newest document [19].
    for (int i = 0; i < 20; ++i) {
        save.request([i, gui, &builtOnGui] {
            builtOnGui = builtOnGui || QThread::currentThreadId() == gui;
            return QJsonDocument(QJsonArray{i});
        });
    }
    save.flush();
    // Counts the saves begun, not the requests: 20 requests, one save.
    EXPECT_EQ(save.savesStarted(), 1);
    EXPECT_FALSE(builtOnGui);
    // Opened directly, without onDisk() and its writer flush, so this also checks that
    // CoalescedSave::flush() returns with the document already on disk.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(f.readAll()).array(), QJsonArray{19});
}

} // namespace
