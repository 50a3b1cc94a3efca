/*
 * Checks how open tabs and recent folders are published as members of one defaults.json that other
 * writers use too. Each update has to replace its own member and leave the rest alone, skip the
 * write when the content is already there, and never touch a file it cannot read. The tests plant
 * bytes with put(), run the updates through a shared StoreWriter, and read the result back with
 * onDisk() or stored(), which flush that writer first.
 */
#include "config/SharedDefaults.h"

#include "config/StoreWriter.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;

namespace {

// The folder is not created in advance, so a test without put() also covers the first publication
// into a missing folder.
class WidgetData : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    StoreWriter writer;
    QString dir() const { return tmp.filePath(QStringLiteral("group")); }
    QString path() const { return dir() + u"/defaults.json"; }
    // A file that cannot be read gives empty bytes, which stored() in turn shows as an empty
    // object.
    QByteArray onDisk()
    {
        writer.flush();
        return readWholeFile(path()).value_or(QByteArray());
    }
    QJsonObject stored() { return QJsonDocument::fromJson(onDisk()).object(); }
    // Flushes before writing, so that an update still in the queue cannot land later on top of the
    // planted bytes.
    void put(const QByteArray &bytes)
    {
        writer.flush();
        QDir().mkpath(dir());
        ASSERT_TRUE(writeFileAtomically(path(), bytes).has_value());
    }
};

TerminalTab tab(const char *title, const char *directory, TabMode mode)
{
    TerminalTab t;
    t.id = QUuid::createUuid();
    t.title = QString::fromUtf8(title);
    t.currentDirectory = QString::fromUtf8(directory);
    t.tabMode = mode;
    return t;
}

// Builds the expected JSON by hand, with the mode as literal text, so a changed mode name in the
// published data makes the tests fail.
QJsonObject widgetTab(const char *title, const char *directory, const char *mode, bool active)
{
    return QJsonObject{{QStringLiteral("title"), QString::fromUtf8(title)},
                       {QStringLiteral("directory"), QString::fromUtf8(directory)},
                       {QStringLiteral("mode"), QString::fromUtf8(mode)},
                       {QStringLiteral("isActive"), active}};
}

TEST_F(WidgetData, TabsArePublishedInOrderBesideOtherMembers)
{
    put(R"({"otherApp": {"keep": true}})");
    const QList<TerminalTab> tabs = {tab("zsh", "/home/ana", TabMode::terminal),
                                     tab("Repos", "/home/ana/src", TabMode::remoteRepos),
                                     tab("Arquivos", "/tmp", TabMode::explorer)};
    SharedDefaults defaults(dir(), writer);
    defaults.updateActiveTabs(tabs, tabs[1].id);
    // Comparing the whole object shows that otherApp survived and that nothing else was added.
    // Member order does not matter in a QJsonObject, but array order does, so the tab order is
    // checked as well.
    EXPECT_EQ(stored(),
              (QJsonObject{{QStringLiteral("otherApp"), QJsonObject{{QStringLiteral("keep"), true}}},
                           {QStringLiteral("widget_activeTabs"),
                            QJsonArray{widgetTab("zsh", "/home/ana", "terminal", false),
                                       widgetTab("Repos", "/home/ana/src", "remoteRepos", true),
                                       widgetTab("Arquivos", "/tmp", "explorer", false)}}}));

    // No active tab, or one that is not open: nothing is active.
    defaults.updateActiveTabs(tabs, std::nullopt);
    for (const QJsonValue &v : stored().value(QStringLiteral("widget_activeTabs")).toArray())
        EXPECT_FALSE(v[QStringLiteral("isActive")].toBool());
    // A fresh id matches none of the tabs; it must not make the first tab active, for example.
    defaults.updateActiveTabs(tabs, QUuid::createUuid());
    for (const QJsonValue &v : stored().value(QStringLiteral("widget_activeTabs")).toArray())
        EXPECT_FALSE(v[QStringLiteral("isActive")].toBool());

    defaults.updateActiveTabs({}, std::nullopt);
    // No tabs means an empty array and not a missing member, so an old list does not linger for
    // readers.
    EXPECT_EQ(stored().value(QStringLiteral("widget_activeTabs")), QJsonArray{});
    EXPECT_TRUE(stored().contains(QStringLiteral("otherApp")));
}

TEST_F(WidgetData, OnlyTheTenMostRecentFoldersArePublished)
{
    QList<RecentDirectory> recent;
    QJsonArray expected;
    // Twelve folders go in and pasta0 to pasta9 are expected. The head of the list counts as the
    // most recent, so pasta10 and pasta11 are dropped and the order is kept.
    for (int i = 0; i < 12; ++i) {
        const QString name = u"pasta" + QString::number(i);
        recent.append(RecentDirectory{u"/home/ana/" + name, name, {}});
        if (i < 10)
            expected.append(QJsonObject{{QStringLiteral("path"), QString(u"/home/ana/" + name)}, {QStringLiteral("name"), name}});
    }
    SharedDefaults defaults(dir(), writer);
    defaults.updateRecentDirectories(recent);
    EXPECT_EQ(stored(), (QJsonObject{{QStringLiteral("widget_recentDirectories"), expected}}));
    // Publishing created the folder here, and neither its group nor others may be able to read it.
    EXPECT_EQ(QFile::permissions(dir()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions{});
}

TEST_F(WidgetData, PublishingWhatIsAlreadyThereLeavesTheFileAlone)
{
    const QList<TerminalTab> tabs = {tab("zsh", "/home/ana", TabMode::terminal)};
    SharedDefaults defaults(dir(), writer);
    defaults.updateActiveTabs(tabs, tabs[0].id);
    // The same member, laid out as another writer might: a rewrite would make it compact.
    const QByteArray laidOut = QJsonDocument(stored()).toJson(QJsonDocument::Indented);
    put(laidOut);
    // The comparison has to be by content and not by bytes, as the indented file holds the same
    // member in another layout.
    defaults.updateActiveTabs(tabs, tabs[0].id);
    EXPECT_EQ(onDisk(), laidOut);

    // A real change must still be written after the skipped one, to the file that was replaced
    // from outside.
    defaults.updateActiveTabs(tabs, std::nullopt);
    EXPECT_FALSE(stored().value(QStringLiteral("widget_activeTabs"))[0][QStringLiteral("isActive")].toBool());
}

class UnreadableDefaults : public WidgetData, public ::testing::WithParamInterface<QByteArray> {};

TEST_P(UnreadableDefaults, AreLeftUntouched)
{
    put(GetParam());
    SharedDefaults defaults(dir(), writer);
    defaults.updateActiveTabs({tab("zsh", "/", TabMode::terminal)}, std::nullopt);
    defaults.updateRecentDirectories({RecentDirectory{QStringLiteral("/tmp"), QStringLiteral("tmp"), {}}});
    // Both kinds of update were made, so a write by either one would show here after the flush.
    EXPECT_EQ(onDisk(), GetParam());
}

// The three contents are JSON that breaks off, valid JSON whose root is an array and so has no
// members, and an object after bytes that are not UTF-8.
INSTANTIATE_TEST_SUITE_P(SharedDefaults, UnreadableDefaults,
                         ::testing::Values(QByteArray(R"({"widget_activeTabs": [)"), QByteArray("[1, 2]"),
                                           QByteArray("\xff\xfe{}")));

} // namespace
