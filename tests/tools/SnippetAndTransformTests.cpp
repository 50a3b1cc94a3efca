// The snippet store on real files, and the text transforms as a table.
#include "config/ClipboardSettings.h"
#include "platform/AtomicFile.h"
#include "tools/ClipboardHistoryStore.h"
#include "tools/SnippetStore.h"
#include "tools/TextTransforms.h"

#include "support/SettingPins.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace orv::test {
namespace {

// settings comes first because members are built in order of declaration: path and clipboard both
// take their file names from its temporary folder, and clipboard also takes its writer.
struct SnippetWorld {
    SettingsWorld settings;
    QString path = settings.tmp.filePath(u"snippets.json"_s);
    ClipboardHistoryStore clipboard{settings.tmp.filePath(u"clipboard-history.json"_s),
                                    ClipboardHistoryStore::Services{settings.config, settings.writer,
                                                                    QGuiApplication::clipboard()}};

    // Tests that need existing records write the file before calling this, so that the new store
    // finds them.
    std::unique_ptr<SnippetStore> open()
    {
        return std::make_unique<SnippetStore>(path, settings.writer, clipboard);
    }
    QByteArray onDisk()
    {
        // Tests call the store's own flush() first; flushing the writer here then lets the read
        // see what was handed to it. A file that cannot be opened gives empty bytes, just as an
        // empty file does.
        settings.writer.flush();
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST(Snippets, AddingTrimsAndTitlesByTheBodyAndPutsTheNewestFirst)
{
    SnippetWorld world;
    auto store = world.open();
    const auto first = store->add(QString(), u"  ls -la\n"_s, std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->body, u"ls -la"_s);
    EXPECT_EQ(first->title, u"ls -la"_s);
    const QUuid workspace = QUuid::createUuid();
    // A title of blanks counts as no title, so it is taken from the body and cut: 100 characters
    // become 40.
    const auto second = store->add(u"   "_s, QString(100, u'é'), workspace);
    EXPECT_EQ(second->title, QString(40, u'é'));
    // A body that trims to nothing gives no snippet, which is why the array below holds two
    // records and not three.
    EXPECT_FALSE(store->add(u"x"_s, u" \t\n "_s, std::nullopt));
    store->flush();
    const QJsonArray array = QJsonDocument::fromJson(world.onDisk()).array();
    ASSERT_EQ(array.size(), 2);
    // Index 0 is the snippet added last. Its workspace id is stored in capitals and without
    // braces; a snippet without a workspace has no such key.
    EXPECT_EQ(array.at(0).toObject().value(u"workspaceId"_s).toString(), workspace.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_FALSE(array.at(1).toObject().contains(u"workspaceId"_s));
    EXPECT_EQ(array.at(1).toObject().value(u"tags"_s).toArray().size(), 0);
}

TEST(Snippets, ABlankBodyTouchesNoFile)
{
    SnippetWorld world;
    auto store = world.open();
    EXPECT_FALSE(store->add(u"x"_s, u"  \n"_s, std::nullopt));
    store->flush();
    // Existence is checked directly, since onDisk() would return the same empty bytes for a
    // missing file and for an empty one.
    EXPECT_FALSE(QFile::exists(world.path));
}

TEST(Snippets, ARecordWithOnlyABodyLoadsWithDefaults)
{
    SnippetWorld world;
    ASSERT_TRUE(writeFileAtomically(world.path, R"([{"body": "echo oi"}])").has_value());
    auto store = world.open();
    ASSERT_EQ(store->snippets().size(), 1);
    const Snippet &s = store->snippets().first();
    // A loaded record without a title gets this fixed word, whereas add() builds the title from
    // the body.
    EXPECT_EQ(s.title, u"Trecho"_s);
    EXPECT_TRUE(s.tags.isEmpty());
    EXPECT_FALSE(s.workspaceId);
    EXPECT_TRUE(s.createdAt.isValid());
    EXPECT_EQ(s.createdAt, s.updatedAt);
}

TEST(Snippets, SearchJoinsTitleBodyAndTagsAndFoldsAccents)
{
    SnippetWorld world;
    const QByteArray file = R"([
        {"title": "Ação rápida", "body": "x"},
        {"title": "Nota a", "body": "b c"},
        {"title": "t", "body": "kubectl apply", "tags": ["deploy"]}])";
    ASSERT_TRUE(writeFileAtomically(world.path, file).has_value());
    auto store = world.open();
    auto titles = [&](const QString &q) {
        QStringList out;
        for (const Snippet &s : store->search(q))
            out << s.title;
        return out;
    };
    // Case and accents are both ignored, so ACAO finds "Ação".
    EXPECT_EQ(titles(u"ACAO"_s), QStringList{u"Ação rápida"_s});
    // The match spans two fields: title "Nota a" and body "b c" join with a space into "Nota a b
    // c", which contains "a b".
    EXPECT_EQ(titles(u"a b"_s), QStringList{u"Nota a"_s});
    EXPECT_EQ(titles(u"deploy"_s), QStringList{u"t"_s});
    // A query of blanks filters nothing and returns the three records.
    EXPECT_EQ(titles(u"   "_s).size(), 3);
}

TEST(Snippets, AnUnreadableFileStaysByteForByte)
{
    SnippetWorld world;
    // This is valid JSON, but a record without a body makes the whole file count as unreadable.
    const QByteArray broken = R"([{"title": "no body"}])";
    ASSERT_TRUE(writeFileAtomically(world.path, broken).has_value());
    auto store = world.open();
    EXPECT_TRUE(store->fileIsUnreadable());
    // Adding still works in memory and returns an id. Were saving not held back, the flush after
    // add and remove would replace the file with an empty list.
    const auto added = store->add(QString(), u"memory only"_s, std::nullopt);
    store->remove(added->id);
    store->flush();
    EXPECT_EQ(world.onDisk(), broken);
}

// Each row carries the function it exercises. The name becomes part of the test's name, where
// GoogleTest accepts letters, digits and underscores.
struct TransformCase {
    const char *name;
    QString (*transform)(const QString &);
    QString input;
    QString expected;
};

class Transforms : public ::testing::TestWithParam<TransformCase> {};

TEST_P(Transforms, GiveTheExpectedText)
{
    EXPECT_EQ(GetParam().transform(GetParam().input), GetParam().expected);
}

// Cleaning squeezes "a  \t b" to "a b" and three line breaks to two, but leaves a lone carriage
// return. Unwrapping joins the lines of a paragraph with a space and keeps the blank line between
// paragraphs. The list transform skips blank lines and lines that start with "- " or "* "; "-item"
// has no space after its hyphen, so it becomes "- -item".
INSTANTIATE_TEST_SUITE_P(
    Text, Transforms,
    ::testing::Values(
        TransformCase{"plain_quotes_and_dashes", &TextTransforms::plainText,
                      u"\u201COlá\u201D \u2014 \u2018mundo\u2019"_s, u"\"Olá\" - 'mundo'"_s},
        TransformCase{"plain_keeps_ellipsis_and_minus", &TextTransforms::plainText, u"a\u2026\u2212b"_s,
                      u"a\u2026\u2212b"_s},
        TransformCase{"plain_no_break_and_zero_width", &TextTransforms::plainText, u"a\u00A0b\u200Bc"_s, u"a bc"_s},
        TransformCase{"clean_spacing_and_blank_runs", &TextTransforms::cleaned, u"a  \t b\r\n\r\n\r\nc  "_s,
                      u"a b\n\nc"_s},
        TransformCase{"clean_leading_breaks", &TextTransforms::cleaned, u"\n\n  x"_s, u"x"_s},
        TransformCase{"clean_only_blanks", &TextTransforms::cleaned, u"  \n \n"_s, QString()},
        TransformCase{"clean_lone_cr_stays", &TextTransforms::cleaned, u"a\rb"_s, u"a\rb"_s},
        TransformCase{"unwrap_paragraphs", &TextTransforms::unwrapped, u"linha um\nlinha dois\n\nnovo\n"_s,
                      u"linha um linha dois\n\nnovo"_s},
        TransformCase{"unwrap_keeps_inner_spaces", &TextTransforms::unwrapped, u"  a  b \n c"_s, u"a  b c"_s},
        TransformCase{"unwrap_blank_only", &TextTransforms::unwrapped, u"\n \n"_s, QString()},
        TransformCase{"markdown_lines", &TextTransforms::asMarkdownList, u"a\n- b\n* c\n\n  d"_s,
                      u"- a\n- b\n* c\n\n- d"_s},
        TransformCase{"markdown_numbered_and_bare_hyphen", &TextTransforms::asMarkdownList, u"1. item\n-item\n"_s,
                      u"- 1. item\n- -item\n"_s}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace orv::test
