/*
 * Checks how a mosaic layout becomes a reusable preset and how presets are kept on disk.
 * LayoutTemplate reduces a layout to its shape and can build new layouts from it,
 * MosaicPreset::capture() joins such a shape with a name and a date, and MosaicPresetStore keeps
 * the list in a JSON file through a queued writer. The first tests need no file; those using the
 * fixture flush the writer before they read the file or replace it. An unreadable file blocks
 * writing but not changes in memory.
 */
#include "config/MosaicPresetStore.h"
#include "config/StoreWriter.h"
#include "platform/AtomicFile.h"
#include "platform/DateCoding.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

class PresetStore : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    StoreWriter writer;
    QString base() const { return tmp.filePath(u"OrvOperator"_s); }
    QString file() const { return base() + u"/mosaic_presets.json"_s; }
    void put(const QByteArray &bytes)
    {
        // Without this, a write still in the queue could land after the test's bytes and replace
        // them.
        writer.flush();
        QDir().mkpath(base());
        ASSERT_TRUE(writeFileAtomically(file(), bytes).has_value());
    }
    QByteArray bytes()
    {
        writer.flush();
        return readWholeFile(file()).value_or(QByteArray());
    }
};

MosaicPreset presetOf(const QString &name, const MosaicNode &layout)
{
    // The date is fixed so that the saved text can be compared exactly. capture() gives no value
    // for a blank name, so the dereference needs a name with visible characters.
    return *MosaicPreset::capture(name, layout, *parseIso8601(u"2025-03-01T14:05:09Z"_s));
}

TEST(LayoutTemplate, KeepsOnlyTheShapeOfALayout)
{
    const LayoutTemplate t = LayoutTemplate::from(MosaicNode::terminalAndExplorer(u"/srv/old"_s));
    // The folder /srv/old has no place in the expected value: a template holds axis, ratio and
    // pane kinds, but no paths.
    EXPECT_EQ(t,
              LayoutTemplate::split(MosaicAxis::horizontal, 0.6, LayoutTemplate::pane(PaneTemplate::terminal),
                                    LayoutTemplate::pane(PaneTemplate::explorer)));
    // The exact text pins the file format. QJsonObject writes its keys in sorted order, which is
    // why axis comes first and type last.
    EXPECT_EQ(QJsonDocument(t.toJson()).toJson(QJsonDocument::Compact),
              R"({"axis":"horizontal","first":{"paneType":"terminal","type":"pane"},"ratio":0.6,)"
              R"("second":{"paneType":"explorer","type":"pane"},"type":"split"})");
}

// Two tabs opened from one preset must never share a pane or a shell.
TEST(LayoutTemplate, EveryInstanceGetsItsOwnPanesAndSessions)
{
    const LayoutTemplate t = LayoutTemplate::from(MosaicNode::grid2x2(u"/srv/old"_s));
    const MosaicNode a = t.instantiate(u"/home/u"_s);
    const MosaicNode b = t.instantiate(u"/home/u"_s);
    // Fresh ids do not change the shape: reducing an instance again gives back the template it
    // came from.
    EXPECT_EQ(LayoutTemplate::from(a), t);
    // The lower level of the tree gets the folder passed to instantiate(), not the one the
    // template was made from.
    EXPECT_EQ(a.second().second().content(), PaneContent::explorer(u"/home/u"_s));

    QSet<QUuid> ids;
    for (const MosaicNode &tree : {a, b}) {
        ids.insert(tree.id());
        ids.insert(tree.first().id());
        ids.insert(tree.second().id());
        for (const QUuid &id : tree.allPaneIds() + tree.allTerminalSessionIds())
            ids.insert(id);
    }
    // Each tree adds 3 ids for the root and its two children, 4 for panes and 3 for terminal
    // sessions, the fourth pane being an explorer. That makes 10 a tree and 20 for both; a single
    // shared id would make the set smaller.
    EXPECT_EQ(ids.size(), 2 * (3 + 4 + 3));
    EXPECT_FALSE(ids.contains(QUuid()));
}

TEST(LayoutTemplate, MalformedNodesAreRejected)
{
    // Each text has one fault: no pane type, an unknown pane type, an unknown node type, an
    // unknown axis, a ratio given as text, and a split without its second child.
    for (
        const char *json :
        {R"({"type":"pane"})", R"({"type":"pane","paneType":"browser"})",
         R"({"type":"leaf","paneType":"terminal"})",
         R"({"type":"split","axis":"diagonal","ratio":0.5,"first":{"type":"pane","paneType":"terminal"},"second":{"type":"pane","paneType":"terminal"}})",
         R"({"type":"split","axis":"vertical","ratio":"0.5","first":{"type":"pane","paneType":"terminal"},"second":{"type":"pane","paneType":"terminal"}})",
         R"({"type":"split","axis":"vertical","ratio":0.5,"first":{"type":"pane","paneType":"terminal"}})"})
        EXPECT_FALSE(LayoutTemplate::fromJson(QJsonDocument::fromJson(json).object())) << json;
}

TEST(MosaicPresetCapture, NameIsTrimmedAndABlankNameSavesNothing)
{
    const MosaicNode layout = MosaicNode::threePane(u"/"_s);
    EXPECT_FALSE(MosaicPreset::capture(u"  \n\t"_s, layout, QDateTime::currentDateTimeUtc()));
    const auto p = MosaicPreset::capture(u"  Dev \n"_s, layout, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, u"Dev"_s);
    // capture() takes no icon, so this is the default it fills in.
    EXPECT_EQ(p->icon, u"rectangle.split.2x2"_s);
    EXPECT_EQ(p->layout, LayoutTemplate::from(layout));
    EXPECT_FALSE(p->id.isNull());
}

TEST_F(PresetStore, PresetsSurviveARestartInTheOrderTheyWereAdded)
{
    QList<MosaicPreset> added;
    {
        MosaicPresetStore store(base(), writer);
        EXPECT_TRUE(store.presets().isEmpty());
        EXPECT_FALSE(QFile::exists(file())); // nothing written before the first preset
        // Two presets share the name A, so names need not be unique, and the removal below has to
        // go by id: it takes out the first A and leaves the second.
        added = {presetOf(u"B"_s, MosaicNode::grid2x2(u"/"_s)),
                 presetOf(u"A"_s, MosaicNode::twoColumns(u"/"_s)),
                 presetOf(u"A"_s, MosaicNode::threePane(u"/"_s))};
        for (const MosaicPreset &p : added)
            store.add(p);
        store.remove(added[1].id);
        added.removeAt(1);
        EXPECT_EQ(store.presets(), added);
    }
    const QJsonArray array = QJsonDocument::fromJson(bytes()).array();
    ASSERT_EQ(array.size(), 2);
    EXPECT_EQ(array[0].toObject().value(u"createdAt"), u"2025-03-01T14:05:09Z"_s);
    EXPECT_EQ(array[0].toObject().keys(),
              (QStringList{u"createdAt"_s, u"icon"_s, u"id"_s, u"layout"_s, u"name"_s}));
    EXPECT_EQ(MosaicPresetStore(base(), writer).presets(), added);

    // Removing an id that is not there still writes the file.
    QFile::remove(file());
    (void)MosaicPresetStore(base(), writer).remove(QUuid::createUuid());
    writer.flush();
    EXPECT_TRUE(QFile::exists(file()));
}

// One bad preset makes the whole file unreadable; it must outlive every change of
// that run so the user can still mend it.
TEST_F(PresetStore, UnreadableFileIsLoggedAndNeverWrittenOver)
{
    // A complete preset on its own. Each text below wraps it with a different fault, so the
    // rejection is never due to this record.
    const QByteArray good =
        R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","name":"Dev","icon":"x",)"
        R"("createdAt":"2025-03-01T14:05:09Z","layout":{"type":"pane","paneType":"terminal"}})";
    const QByteArray contents[] = {
        "[" + good +
            R"(,{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3302","name":"Bad","createdAt":"2025-03-01T14:05:09Z",)"
            R"("layout":{"type":"pane","paneType":"terminal"}}])", // no icon
        "[" + good + "]]",                                         // not JSON
        "{\"presets\": [" + good + "]}",                           // not a list
    };
    for (const QByteArray &original : contents) {
        put(original);
        test::LogCapture log;
        MosaicPresetStore store(base(), writer);
        EXPECT_TRUE(store.presets().isEmpty());
        EXPECT_TRUE(store.fileIsUnreadable());
        EXPECT_TRUE(log.contains(u"config"_s, u"Failed to load mosaic presets: "_s)) << original.constData();

        // Saving used to look successful while the preset was gone at the next start.
        const MosaicPreset p = presetOf(u"Novo"_s, MosaicNode::twoColumns(u"/"_s));
        const Result<void> saved = store.add(p);
        ASSERT_FALSE(saved.has_value());
        EXPECT_TRUE(saved.error().message.contains(u"mosaic_presets.json"_s)) << saved.error().message.toStdString();
        EXPECT_TRUE(saved.error().message.contains(saved.error().detail)) << "the reason is part of the message";
        EXPECT_FALSE(store.add(presetOf(u"Outro"_s, MosaicNode::twoColumns(u"/"_s))).has_value());
        EXPECT_FALSE(store.remove(p.id).has_value());
        // Two presets were added and one removed, all three calls reporting failure, yet the list
        // followed each of them: Outro is the one left.
        EXPECT_EQ(store.presets().size(), 1); // the run goes on in memory
        EXPECT_EQ(bytes(), original);
    }
}

} // namespace
