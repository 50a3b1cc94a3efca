/*
 * Checks the store that keeps a cleaned-up title per tab and saves them all to one JSON file. A
 * raw title passes through sanitize, is published on a later turn of the event loop and is then
 * written to disk, so the tests settle the store before looking at either. A new store on the same
 * folder reads the file back. If that file can't be read, the store starts empty, raises a notice,
 * logs the failure and leaves the file as it was while titles still work in memory.
 */
#include "ai/ConversationTitleStore.h"
#include "config/StoreWriter.h"

#include "platform/AtomicFile.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <string_view>

using namespace orv;
using namespace orv::test;

namespace {

struct SanitizeCase {
    std::string_view name;
    QString raw;
    QString title;
    friend void PrintTo(const SanitizeCase &c, std::ostream *os) { *os << c.name; }
};

class TitleCleanUp : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(TitleCleanUp, GivesTheTitle)
{
    EXPECT_EQ(ConversationTitleStore::sanitize(GetParam().raw), GetParam().title);
}

// Serves as both input and expected title, so it must stay exactly at the limit: a shorter text
// would no longer test the boundary, and a longer one would be cut and fail.
const QString k60 = QStringLiteral("Análise de uso de memória e CPU no servidor de produção ágil"); // 60 characters

// The rows depend on the order of the clean-up steps. Labels are tried once each in a fixed order,
// so "Title: Resposta:" loses both while "Resposta: Título:" loses only the first. Fences go
// before labels, or "```Title: Backup```" would keep its label. Quotes go before closing
// punctuation, which is how "...." in quotes ends up empty. At the limit, 59 letters and a space
// are kept from the longer text, and the space is then trimmed.
INSTANTIATE_TEST_SUITE_P(
    Replies, TitleCleanUp,
    ::testing::Values(
        SanitizeCase{"label_and_full_stop", "Título: Diagnóstico de uso de CPU.", "Diagnóstico de uso de CPU"},
        SanitizeCase{"two_labels_and_marks", "Title: Resposta: Sobre arquivos!!!", "Sobre arquivos"},
        SanitizeCase{"label_only_in_its_turn", "Resposta: Título: X", "Título: X"},
        SanitizeCase{"curly_quotes", "\u201CConfiguração do Ollama\u201D", "Configuração do Ollama"},
        SanitizeCase{"guillemets", "«Análise da pasta Downloads»", "Análise da pasta Downloads"},
        // Only the first trim comes before the fences go; the breaks they leave become spaces.
        SanitizeCase{"code_fence_and_blank_lines", "\n```\nLimpeza de temporários\n```\n", " Limpeza de temporários "},
        SanitizeCase{"fence_then_label", "```Title: Backup```", "Backup"},
        SanitizeCase{"inner_break_and_tab_collapse", "Conversão de\n PDFs\tem HTML", "Conversão de PDFs em HTML"},
        SanitizeCase{"only_dots_in_quotes_is_empty", "\"....\"", ""},
        SanitizeCase{"ellipsis_removed", "Backup do banco…", "Backup do banco"},
        SanitizeCase{"quotes_removed_then_nothing_trimmed", "\" Títulos \"", " Títulos "},
        SanitizeCase{"exactly_sixty_kept", k60, k60},
        SanitizeCase{"cut_at_sixty_then_trimmed", QString(59, u'a') + QStringLiteral("  bbbb"), QString(59, u'a')},
        SanitizeCase{"accents_count_once", QString(59, u'á') + QStringLiteral("éz"), QString(59, u'á') + u'é'}),
    [](const auto &info) { return std::string(info.param.name); });

class TitleStoreTest : public ::testing::Test {
protected:
    // Declared before the writer and so destroyed after it: the folder is removed only once the
    // writer is gone.
    QTemporaryDir dir;
    StoreWriter writer;
    QString path() const { return dir.path() + QStringLiteral("/conversation_titles.json"); }
    // A failed ASSERT leaves only this function, not the calling test, and it requires the void
    // return type.
    void write(const QByteArray &bytes) { ASSERT_TRUE(writeFileAtomically(path(), bytes)); }
    static void settle(ConversationTitleStore &store)
    {
        // Pending events come first because publication waits for the loop; the wait after it
        // makes the file ready to read. Skipping either step would let a test look at a state that
        // is not there yet.
        QCoreApplication::processEvents();
        store.waitForPendingWrites();
    }
};

TEST_F(TitleStoreTest, TitlesArePublishedLaterAndSurviveARestart)
{
    const QUuid tab = QUuid::createUuid();
    {
        ConversationTitleStore store(dir.path(), writer);
        QSignalSpy changed(&store, &ConversationTitleStore::titlesChanged);
        store.setTitle(QStringLiteral("Título: Primeiro."), tab, 3);
        EXPECT_TRUE(store.titles().isEmpty()); // shows on a later turn of the loop
        EXPECT_EQ(changed.count(), 0);
        settle(store);
        EXPECT_EQ(changed.count(), 1);
        store.setTitle(QStringLiteral("Segundo"), tab, 9);
        store.setTitle(QStringLiteral("\"...\""), tab, 12); // cleans to nothing: ignored
        settle(store);
        ASSERT_TRUE(store.title(tab));
        EXPECT_EQ(store.title(tab)->title, QStringLiteral("Segundo"));
        // The ignored title must not leave its count behind either: 9 stays, not 12.
        EXPECT_EQ(store.title(tab)->entriesAtGeneration, 9);
        EXPECT_LE(store.title(tab)->generatedAt.secsTo(QDateTime::currentDateTimeUtc()), 5);
    }

    const QJsonObject file = QJsonDocument::fromJson(*readWholeFile(path())).object();
    // Members are named by the tab's UUID without braces and in upper case, while Qt's toString
    // gives lower case.
    const QString key = tab.toString(QUuid::WithoutBraces).toUpper();
    ASSERT_EQ(file.keys(), QStringList{key});
    EXPECT_EQ(file.value(key).toObject().keys(),
              (QStringList{QStringLiteral("entriesAtGeneration"), QStringLiteral("generatedAt"), QStringLiteral("title")}));
    EXPECT_TRUE(readWholeFile(path())->contains("\n    ")); // pretty-printed

    ConversationTitleStore reopened(dir.path(), writer);
    ASSERT_TRUE(reopened.title(tab));
    EXPECT_EQ(reopened.title(tab)->title, QStringLiteral("Segundo"));
    // Times are saved in whole seconds, so a reloaded record can differ from the one held in
    // memory by a fraction of a second.
    EXPECT_EQ(reopened.title(tab)->generatedAt.time().msec(), 0);
}

// A title the model wrote from a conversation with a credential in it was stored as given.
TEST_F(TitleStoreTest, ACredentialInATitleIsMaskedBeforeItIsKept)
{
    const QUuid tab = QUuid::createUuid();
    ConversationTitleStore store(dir.path(), writer);
    store.setTitle(QStringLiteral("Login com GH_TOKEN=tok-title-1"), tab, 1);
    settle(store);
    ASSERT_TRUE(store.title(tab));
    // Only the value is replaced; the variable name and the words around it stay. Memory and file
    // are checked separately, since the raw text must reach neither.
    EXPECT_EQ(store.title(tab)->title, QStringLiteral("Login com GH_TOKEN=[oculto]"));
    EXPECT_FALSE(readWholeFile(path()).value_or(QByteArray()).contains("tok-title-1"));
}

TEST_F(TitleStoreTest, MemberNamesAreReadLenientlyAndWrittenUpperCase)
{
    // One member name is no UUID, and the other is in lower case with an unknown extra field. The
    // first is skipped without failing the load, and the second is accepted with the extra field
    // ignored.
    write(R"({
        "not-a-uuid": {"entriesAtGeneration": 1, "generatedAt": "2024-05-01T14:03:27Z", "title": "Lixo"},
        "0f8fad5b-d9cb-469f-a165-70867728950e": {"entriesAtGeneration": 4, "generatedAt": "2024-05-01T14:03:27Z",
                                                 "title": "Antigo", "extra": true}
    })");
    ConversationTitleStore store(dir.path(), writer);
    const QUuid known(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    ASSERT_EQ(store.titles().size(), 1);
    EXPECT_EQ(store.title(known),
              (ConversationTitleStore::Record{QStringLiteral("Antigo"),
                                              QDateTime::fromString(QStringLiteral("2024-05-01T14:03:27Z"), Qt::ISODate),
                                              4}));

    // Any new title rewrites the whole file from memory. That is why the old record returns under
    // an upper-case name, the skipped member disappears, and the count is 1 loaded + 1 new = 2.
    store.setTitle(QStringLiteral("Novo"), QUuid::createUuid(), 1);
    settle(store);
    const QJsonObject file = QJsonDocument::fromJson(*readWholeFile(path())).object();
    EXPECT_TRUE(file.contains(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")));
    EXPECT_FALSE(file.contains(QStringLiteral("not-a-uuid")));
    EXPECT_EQ(file.size(), 2);
}

TEST_F(TitleStoreTest, AnUnreadableFileIsToldLoggedAndNeverWrittenOver)
{
    // In turn: a record without its count, a date that doesn't parse, an array in place of the
    // object, and text that is not JSON. Unlike a bad member name, a single bad record makes the
    // whole file count as unreadable.
    const QByteArray broken[] = {
        R"({"0F8FAD5B-D9CB-469F-A165-70867728950E": {"generatedAt": "2024-05-01T14:03:27Z", "title": "Sem contagem"}})",
        R"({"0F8FAD5B-D9CB-469F-A165-70867728950E": {"entriesAtGeneration": 1, "generatedAt": "ontem", "title": "X"}})",
        R"([1, 2, 3])",
        "{ not json",
    };
    for (const QByteArray &bytes : broken) {
        SCOPED_TRACE(bytes.toStdString());
        write(bytes);
        // Must exist before the store, because loading and its log messages happen in the
        // constructor.
        LogCapture log;
        // A fresh writer for each round, so that exactly one notice can be expected; the fixture's
        // own would collect them across rounds.
        StoreWriter notices;
        ConversationTitleStore store(dir.path(), notices);
        EXPECT_TRUE(store.titles().isEmpty());
        ASSERT_EQ(notices.keptNotices().size(), 1); // the window says so, as for every store
        EXPECT_TRUE(notices.keptNotices().first().message.startsWith(QStringLiteral("conversation_titles.json não pôde ser lido (")));
        EXPECT_TRUE(notices.keptNotices().first().message.endsWith(
            QStringLiteral("Até fechar o OrvaneTerm, alterações de títulos de conversa não serão salvas.")));
        EXPECT_TRUE(log.contains(QStringLiteral("config"), QStringLiteral("Failed to load conversation_titles.json: ")));
        EXPECT_TRUE(log.contains(QStringLiteral("config"),
                                 QStringLiteral("Títulos de conversa: arquivo ilegível, preservado sem reescrita")));

        const QUuid tab = QUuid::createUuid();
        store.setTitle(QStringLiteral("Novo título"), tab, 2);
        settle(store);
        EXPECT_EQ(store.title(tab)->title, QStringLiteral("Novo título")); // still shown in this run
        // Byte for byte the same, even after a title was set and pending writes were waited for,
        // so the user can still recover the file by hand.
        EXPECT_EQ(*readWholeFile(path()), bytes);
    }
}

} // namespace
