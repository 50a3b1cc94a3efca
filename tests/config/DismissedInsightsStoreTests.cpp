// The dismissed history insights on real files: keys by stable identity, a set that only
// grows, and a file that cannot be read kept byte for byte.
#include "config/DismissedInsightsStore.h"

#include "config/StoreWriter.h"
#include "models/HistoryInsight.h"
#include "platform/AtomicFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Each call makes a new random id, so two insights with the same kind and title can match only
// through the key built from those two.
HistoryInsight insight(HistoryInsight::Kind kind, const QString &title)
{
    HistoryInsight i;
    i.id = QUuid::createUuid();
    i.kind = kind;
    i.title = title;
    return i;
}

class DismissedInsights : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    StoreWriter writer;
    QString path() const { return tmp.filePath(u"dismissed_insights.json"_s); }
    QByteArray onDisk()
    {
        writer.flush();
        return readWholeFile(path()).value_or("(none)");
    }
    QStringList keysOnDisk()
    {
        QStringList keys;
        for (const QJsonValue &v : QJsonDocument::fromJson(onDisk()).array())
            keys.append(v.toString());
        // The store keeps its keys in a set, which has no fixed order, so they are sorted before
        // they are compared.
        keys.sort();
        return keys;
    }
};

} // namespace

TEST_F(DismissedInsights, KeysFollowKindAndTitleAndReachTheFileOnce)
{
    using K = HistoryInsight::Kind;
    {
        // The inner scope ends this store before the file is examined, so the later checks rest on
        // what was saved.
        DismissedInsightsStore store(tmp.path(), writer);
        store.dismiss(insight(K::repeatedFailure, u"Comando `npm` falhou 2x"_s));
        store.dismiss(insight(K::repeatedFailure, u"Comando `npm` falhou 2x"_s));
        // Letter case and white space make no new key; another kind does.
        store.dismiss(insight(K::repeatedFailure, u"  comando\t`NPM`\n falhou   2X "_s));
        store.dismiss(insight(K::toolMissing, u"Comando `npm` falhou 2x"_s));
        EXPECT_TRUE(store.isDismissed(insight(K::repeatedFailure, u"COMANDO `npm` FALHOU 2x"_s)));
        // The number is part of the title and so of the key: dismissing the insight at 2x does not
        // hide it at 3x.
        EXPECT_FALSE(store.isDismissed(insight(K::repeatedFailure, u"Comando `npm` falhou 3x"_s)));
        // Four dismissals leave two keys. The first three share one, since the title is trimmed,
        // put in lower case and has its runs of white space reduced to one blank.
        EXPECT_EQ(store.keys().size(), 2);
    }
    EXPECT_EQ(keysOnDisk(), QStringList({u"repeatedFailure|comando `npm` falhou 2x"_s,
                                         u"toolMissing|comando `npm` falhou 2x"_s}));
    EXPECT_FALSE(onDisk().contains('\n')) << "a compact array";

    DismissedInsightsStore again(tmp.path(), writer);
    EXPECT_EQ(again.keys().size(), 2);
}

TEST_F(DismissedInsights, RepeatedKeysInTheFileCollapse)
{
    // Written directly to the file, because a store that holds a set could not produce the
    // repeated entry.
    ASSERT_TRUE(writeFileAtomically(path(), R"(["truncatedReply|1 x","truncatedReply|1 x"])").has_value());
    DismissedInsightsStore store(tmp.path(), writer);
    EXPECT_EQ(store.keys(), QSet<QString>({u"truncatedReply|1 x"_s}));
}

TEST_F(DismissedInsights, AnUnreadableFileIsKeptAndDismissalsLastTheRun)
{
    // An object instead of an array, an array with an element that is not text, and an array cut
    // short. In the second case the good entry is not rescued: the whole file is refused and the
    // set starts empty.
    for (const QByteArray &bytes : {QByteArray(R"({"a":1})"), QByteArray("[\"ok\", 3]"), QByteArray("[\"half")}) {
        SCOPED_TRACE(bytes.toStdString());
        ASSERT_TRUE(writeFileAtomically(path(), bytes).has_value());
        DismissedInsightsStore store(tmp.path(), writer);
        EXPECT_TRUE(store.keys().isEmpty());
        EXPECT_TRUE(store.fileIsUnreadable());
        const HistoryInsight i = insight(HistoryInsight::Kind::missingContext, u"2 turno(s)"_s);
        // After a failed load the dismissal is held in memory only, which hides the insight for
        // this run and leaves the file as it was.
        store.dismiss(i);
        EXPECT_TRUE(store.isDismissed(i));
        EXPECT_EQ(onDisk(), bytes);
    }
}
