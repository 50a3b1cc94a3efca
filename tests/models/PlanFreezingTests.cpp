/*
 * Follows an approved plan from its bytes to the check made before it runs. CanonicalJson gives
 * one byte form for equal values, PlanDigest hashes that form, and ApprovedPlanEnvelope::freeze
 * stores plan, bytes, hash, execution steps and context snapshot together. ContextDriftDetector
 * then compares such a snapshot with the present tab, selection, branch and files on disk.
 * FakeVerification replaces the step builder so that the order and arguments of its calls can be
 * seen, and DriftFolder supplies real files with fixed modification times.
 */
#include "models/AgentContextSnapshot.h"
#include "models/ApprovedPlanEnvelope.h"
#include "models/CanonicalJson.h"
#include "models/ContextDriftDetector.h"
#include "models/TerminalTab.h"
#include "platform/Uuid.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>

using namespace orv;

namespace {

// Uses EXPECT because a GoogleTest ASSERT returns without a value and cannot stand in a function
// that returns a plan. On a failed read the caller goes on with a default plan, and the test is
// already marked as failed.
AgentPlan frozenPlanOf(const QByteArray &json)
{
    const auto plan = AgentPlan::fromJson(QJsonDocument::fromJson(json).object());
    EXPECT_TRUE(plan) << json.toStdString();
    return plan.value_or(AgentPlan{});
}

TEST(CanonicalJson, SortedCompactEscapedSlashesAndPlainUtf8)
{
    const QJsonObject value{{QStringLiteral("b"), QJsonArray{1, 2.5, true, QJsonValue::Null}},
                            {QStringLiteral("a"), QStringLiteral("/tmp/ção \"x\"\n\x01")},
                            {QStringLiteral("B"), 1e20},
                            {QStringLiteral("c"), QJsonObject{{QStringLiteral("z"), 0}, {QStringLiteral("y"), -3}}}};
    const auto bytes = CanonicalJson::write(value);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, QByteArray(R"({"B":1e+20,"a":"\/tmp\/)") + QStringLiteral("ção").toUtf8() +
                          QByteArray(R"( \"x\"\n\u0001","b":[1,2.5,true,null],"c":{"y":-3,"z":0}})"));
    // NaN has no JSON form, so write returns no value instead of replacing it with null or zero.
    EXPECT_FALSE(CanonicalJson::write(QJsonValue(std::nan(""))));
    EXPECT_EQ(CanonicalJson::sha256Hex("abc"),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

// The bytes of a small plan, fixed: a change here changes every stored plan hash.
TEST(PlanDigest, SamePlanGivesTheSameBytesWhateverTheKeyOrder)
{
    // The two texts differ in key order, in the risk key and word (risk ALTO against expectedRisk
    // high) and in an unknown key, extra. Reading removes those differences, so the digest sees
    // equal plans.
    const AgentPlan a = frozenPlanOf(R"({"title":"Limpar","commands":[{"command":"rm -r /tmp/x","reason":"limpar",)"
                               R"("risk":"ALTO"}],"finalNote":"ok","fileActions":[{"type":"move",)"
                               R"("params":{"to":"/b","from":"/a"}}]})");
    const AgentPlan b = frozenPlanOf(R"({"fileActions":[{"params":{"from":"/a","to":"/b"},"type":"move"}],)"
                               R"("finalNote":"ok","commands":[{"expectedRisk":"high","reason":"limpar",)"
                               R"("command":"rm -r /tmp/x"}],"title":"Limpar","extra":1})");
    const auto da = PlanDigest::of(a);
    const auto db = PlanDigest::of(b);
    ASSERT_TRUE(da && db);
    EXPECT_EQ(da->canonicalJSON, db->canonicalJSON);
    EXPECT_EQ(da->hash, db->hash);
    // A missing explanation is written as an empty string, whereas absent optional parts such as
    // gitActions leave no key. Starting to write a new key for absent values would therefore alter
    // these bytes.
    EXPECT_EQ(da->canonicalJSON,
              QByteArray(R"({"commands":[{"command":"rm -r \/tmp\/x","expectedRisk":"high","reason":"limpar"}],)"
                         R"("explanation":"","fileActions":[{"params":{"from":"\/a","to":"\/b"},"type":"move"}],)"
                         R"("finalNote":"ok","title":"Limpar"})"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(da->hash).hasMatch());
    // The hash covers exactly the stored bytes, so it can be recomputed from canonicalJSON without
    // reading the plan again.
    EXPECT_EQ(da->hash, CanonicalJson::sha256Hex(da->canonicalJSON));
}

// Stands in for the verification subsystem: one step per command, one derived criterion.
class FakeVerification : public PlanFreezing {
public:
    // Mutable because the interface methods are const; the list keeps the calls in the order they
    // came.
    mutable QStringList calls;

    // Makes one dry-run step per command, titled with the command text, and stamps all of them
    // with the fixed creation time of the plan. The step ids are random, so tests must compare
    // them with each other and not with constants.
    ExecutionPlan buildPlan(const AgentPlan &plan, const QUuid &sessionId, const QString &tabId,
                            const QString &userPrompt, const QString &baseDirectory) const override
    {
        calls.append(QStringLiteral("build %1 %2 %3").arg(tabId, userPrompt, baseDirectory));
        ExecutionPlan out{QUuid::createUuid(), sessionId, userPrompt, {}, QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc())};
        for (const AgentCommand &c : plan.commands) {
            ExecutionStep s;
            s.id = QUuid::createUuid();
            s.sessionId = sessionId;
            s.timestamp = out.createdAt;
            s.title = c.command;
            s.dryRun = true;
            out.steps.append(s);
        }
        return out;
    }

    // Copies the plan and adds a criterion that points at the first execution step, which ties the
    // enriched plan to the execution plan it was given.
    AgentPlan enrich(const AgentPlan &plan, const ExecutionPlan &executionPlan, const QString &baseDirectory,
                     const QString &userPrompt) const override
    {
        calls.append(QStringLiteral("enrich %1 %2").arg(baseDirectory, userPrompt));
        AgentPlan out = plan;
        SuccessCriterion c{QStringLiteral("exit-0"), QStringLiteral("sai com 0"), SuccessCriterion::Kind::exitCode,
                           QStringLiteral("0"), {uuidText(executionPlan.steps.value(0).id)}, true};
        // value(0) returns a default step when there are no commands, so a plan without steps does
        // not index past the list.
        out.successCriteria = QList<SuccessCriterion>{c};
        return out;
    }
};

// Captures without selected paths and without a branch, for tests in which the snapshot is just
// cargo in the envelope.
AgentContextSnapshot snapshotOf(const TerminalTab &tab)
{
    return AgentContextSnapshot::capture(tab, QStringLiteral("ctx"), QStringLiteral("$ ls"), {}, std::nullopt);
}

TerminalTab tabAt(const QString &folder, TabMode mode = TabMode::terminal)
{
    TerminalTab tab;
    tab.id = QUuid::createUuid();
    tab.currentDirectory = folder;
    tab.tabMode = mode;
    return tab;
}

TEST(ApprovedPlanEnvelope, FreezesTheCompletedPlanWithItsBytesHashAndSteps)
{
    const FakeVerification verification;
    const TerminalTab tab = tabAt(QStringLiteral("/home/u/proj"));
    const QUuid planId = QUuid::createUuid();
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'700'000'100, QTimeZone::utc());
    const AgentPlan plan = frozenPlanOf(R"({"title":"Build","commands":[{"command":"make","expectedRisk":"low"}]})");

    const auto envelope = ApprovedPlanEnvelope::freeze(planId, at, QStringLiteral("ok, pode"), plan, snapshotOf(tab),
                                                       QStringLiteral("compilar o projeto"), verification);
    ASSERT_TRUE(envelope);
    // The steps are built first, because enrich needs their ids. The two calls also receive
    // different texts: buildPlan gets the approving message, enrich gets the original request.
    EXPECT_EQ(verification.calls,
              (QStringList{QStringLiteral("build %1 ok, pode /home/u/proj").arg(uuidText(tab.id)),
                           QStringLiteral("enrich /home/u/proj compilar o projeto")}));
    // The plan id passed to freeze serves as the session id of the execution plan.
    EXPECT_EQ(envelope->executionPlan.sessionId, planId);
    ASSERT_TRUE(envelope->plan.successCriteria);
    // The criterion names a step of the stored execution plan, so enrich must have worked on that
    // same plan and not on a second build with other random ids.
    EXPECT_EQ(envelope->plan.successCriteria->first().sourceStepIds.first(),
              uuidText(envelope->executionPlan.steps.first().id));
    // Bytes and hash belong to the enriched plan. Hashing the plan as passed in would leave out
    // the criteria added by enrich.
    EXPECT_EQ(envelope->canonicalPlanJSON, PlanDigest::of(envelope->plan)->canonicalJSON);
    EXPECT_EQ(envelope->planHash, CanonicalJson::sha256Hex(envelope->canonicalPlanJSON));

    const QJsonObject json = envelope->toJson();
    EXPECT_EQ(json.size(), 8);
    EXPECT_EQ(ApprovedPlanEnvelope::fromJson(json), *envelope);

    // The plan was changed after freezing: the stored bytes no longer match it.
    QJsonObject tampered = json;
    // QJsonValue::toObject returns a copy, so the changed plan has to be inserted back. Just the
    // title differs; bytes and hash stay as frozen, and fromJson must notice the mismatch.
    QJsonObject tamperedPlan = json.value(u"plan").toObject();
    tamperedPlan.insert(QStringLiteral("title"), QStringLiteral("Outro"));
    tampered.insert(QStringLiteral("plan"), tamperedPlan);
    EXPECT_FALSE(ApprovedPlanEnvelope::fromJson(tampered));
    QJsonObject missing = json;
    missing.remove(QStringLiteral("executionPlan"));
    EXPECT_FALSE(ApprovedPlanEnvelope::fromJson(missing));
}

TEST(ApprovedPlanEnvelope, APlanThatCannotBeEncodedIsNotFrozen)
{
    AgentPlan plan;
    plan.richOutput = RichOutput{};
    // The NaN item makes the canonical writer fail, and freeze has to pass that on as an error
    // with a readable message.
    plan.richOutput->chart = RichChart{std::nullopt, QStringLiteral("bar"), {RichChartItem{QStringLiteral("x"), std::nan(""), std::nullopt}}};
    const auto envelope = ApprovedPlanEnvelope::freeze(QUuid::createUuid(), QDateTime::currentDateTimeUtc(),
                                                       QStringLiteral("m"), plan, snapshotOf(tabAt(QStringLiteral("/"))),
                                                       std::nullopt, FakeVerification{});
    // Must be an ASSERT, since error() may not be read from a result that holds a value.
    ASSERT_FALSE(envelope);
    EXPECT_TRUE(envelope.error().message.startsWith(QStringLiteral("Não foi possível congelar o plano aprovado: ")));
}

class DriftFolder : public ::testing::Test {
protected:
    // Writes or overwrites a file and sets its time to m_epoch, so a later call with the same
    // content restores the earlier state.
    QString file(const QString &name, const QByteArray &content = "conteúdo")
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        // The file is closed before its time is set; data flushed afterwards would move the time
        // to the present.
        f.close();
        setModified(path, m_epoch);
        return path;
    }
    // Folders too, which QFile cannot open.
    static void setModified(const QString &path, const QDateTime &time)
    {
        // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the
        // modification time, in whole seconds.
        const timespec times[2] = {{0, UTIME_OMIT}, {time.toSecsSinceEpoch(), 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }

    QTemporaryDir m_dir;
    const QDateTime m_epoch = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
};

TEST_F(DriftFolder, SnapshotRecordsTheSelectionOnceSortedWithAFingerprintEach)
{
    const QString b = file(QStringLiteral("b.txt"));
    const QString a = file(QStringLiteral("a.txt"), "abc");
    TerminalTab tab = tabAt(m_dir.path());
    // The selection holds b twice and out of order. The snapshot stores it sorted without the
    // repeat, so two paths lead to two fingerprints.
    const auto s = AgentContextSnapshot::capture(tab, {}, {}, {b, a, b}, QStringLiteral("main"));
    EXPECT_EQ(s.selectedPaths, (QStringList{a, b}));
    ASSERT_TRUE(s.targetFingerprints);
    ASSERT_EQ(s.targetFingerprints->size(), 2);
    const ContextTargetFingerprint &fa = s.targetFingerprints->first();
    EXPECT_EQ(fa.path, a);
    EXPECT_TRUE(fa.exists && !fa.isDirectory);
    EXPECT_EQ(fa.size, 3u);
    EXPECT_EQ(fa.modificationTime, 1'700'000'000.0);
    // SHA-256 of the three bytes abc, the content given to a.txt above.
    EXPECT_EQ(fa.contentHash, QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // A terminal tab records no branch, even inside a repository.
    EXPECT_FALSE(s.toJson().contains(u"gitBranch"));
    EXPECT_EQ(AgentContextSnapshot::fromJson(s.toJson()), s);

    const auto none = AgentContextSnapshot::capture(tab, {}, {}, {}, std::nullopt);
    EXPECT_TRUE(none.selectedPaths.isEmpty());
    // An empty selection records an empty list, not an absent one. The difference matters to the
    // detector, which skips the file-system check when fingerprints are absent.
    EXPECT_EQ(none.targetFingerprints, QList<ContextTargetFingerprint>{});

    tab.tabMode = TabMode::git;
    EXPECT_EQ(AgentContextSnapshot::capture(tab, {}, {}, {}, QStringLiteral("main")).gitBranch, QStringLiteral("main"));
}

TEST_F(DriftFolder, ChangesOnDiskAfterApprovalAreDrift)
{
    const QString notes = file(QStringLiteral("notes.txt"));
    const QString other = file(QStringLiteral("other.txt"));
    // One byte over the hashing limit, the smallest size whose content is left out of the
    // fingerprint.
    const QString big = file(QStringLiteral("big.bin"), QByteArray(ContextTargetFingerprint::kMaxHashedBytes + 1, 'a'));
    const QString folder = m_dir.filePath(QStringLiteral("pasta"));
    ASSERT_TRUE(QDir().mkdir(folder));
    setModified(folder, m_epoch);

    // Each case holds a name, a change made between capture and detection, and the paths the drift
    // must name; an empty list means no drift at all.
    const std::tuple<const char *, std::function<void()>, QStringList> cases[] = {
        {"nothing_changed", [] {}, {}},
        {"only_the_time_of_a_file_changed", [&] { setModified(notes, m_epoch.addSecs(5)); }, {notes}},
        {"two_files_deleted_give_one_drift_naming_both",
         [&] {
             QFile::remove(notes);
             QFile::remove(other);
         },
         {notes, other}},
        {"a_large_file_is_compared_without_its_content",
         [&] {
             // ReadWrite does not truncate, so writing one byte replaces the first a with b and
             // keeps the size. With the time set back as well, just the content differs, and that
             // is not compared for a file over the limit.
             QFile f(big);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write("b");
             f.close();
             setModified(big, m_epoch);
         },
         {}},
        {"a_file_added_to_a_folder_changes_its_time",
         [&] {
             QFile f(folder + QStringLiteral("/novo"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.close();
             setModified(folder, m_epoch.addSecs(60));
         },
         {folder}},
    };
    for (const auto &[name, change, drifted] : cases) {
        SCOPED_TRACE(name);
        // Restores the two small files, which an earlier case may have touched or deleted. The
        // large file and the folder are not reset; this works because the snapshot is taken afresh
        // for every case, after the earlier changes.
        file(QStringLiteral("notes.txt"));
        file(QStringLiteral("other.txt"));
        const TerminalTab tab = tabAt(m_dir.path(), TabMode::explorer);
        const QStringList selection = {notes, other, big, folder};
        const auto snapshot = AgentContextSnapshot::capture(tab, {}, {}, selection, std::nullopt);
        // Runs after capture and before detect, so the change falls in the interval the detector
        // is meant to cover.
        change();
        const auto drifts = ContextDriftDetector::detect(snapshot, tab, selection, std::nullopt);
        if (drifted.isEmpty()) {
            EXPECT_TRUE(drifts.isEmpty());
            continue;
        }
        // Several changed targets are joined into one drift whose detail lists the paths, so
        // deleting notes.txt and other.txt gives one entry and not two.
        ASSERT_EQ(drifts.size(), 1);
        EXPECT_EQ(drifts.first().kind, ContextDrift::Kind::filesystem);
        EXPECT_EQ(drifts.first().detail,
                  QStringLiteral("Alvo alterado externamente: ") + drifted.join(QStringLiteral(", ")) + QLatin1Char('.'));
    }
}

TEST_F(DriftFolder, TheTabItsFolderEditorSelectionAndBranchAreComparedAsApproved)
{
    const QString a = file(QStringLiteral("a.txt"));
    const QString b = file(QStringLiteral("b.txt"));
    TerminalTab tab = tabAt(m_dir.path(), TabMode::git);
    const auto snapshot = AgentContextSnapshot::capture(tab, {}, {}, {a, b}, QStringLiteral("main"));

    using D = ContextDrift::Kind;
    // Reduces the detected drifts to their kinds and keeps their order, so the comparisons below
    // check the order of reporting too.
    const auto kinds = [&](const TerminalTab &now, const QStringList &selection, std::optional<QString> branch) {
        QList<D> out;
        for (const ContextDrift &d : ContextDriftDetector::detect(snapshot, now, selection, branch))
            out.append(d.kind);
        return out;
    };
    TerminalTab same = tab;
    // The same folder spelled with /./ and a selection in another order with a repeat count as
    // unchanged.
    same.currentDirectory = m_dir.path() + QStringLiteral("/./");
    EXPECT_EQ(kinds(same, {b, a, a}, QStringLiteral("main")), QList<D>{});

    TerminalTab editing = tab;
    editing.editorFilePath = a;
    EXPECT_EQ(kinds(editing, {a, b}, QStringLiteral("main")), QList<D>{D::editorFile});
    // Selecting fewer files and being on another branch are reported separately, selection first.
    EXPECT_EQ(kinds(tab, {a}, QStringLiteral("dev")), (QList<D>{D::selection, D::gitBranch}));

    // A terminal tab inside a repository records no branch, whatever branch is passed now.
    TerminalTab terminal = tabAt(m_dir.path());
    const auto terminalSnapshot = AgentContextSnapshot::capture(terminal, {}, {}, {}, QStringLiteral("main"));
    EXPECT_TRUE(ContextDriftDetector::detect(terminalSnapshot, terminal, {}, QStringLiteral("main")).isEmpty());

    QFile::remove(a);
    // This tab differs from the snapshot in id, mode, folder, editor file, selection and branch,
    // and a.txt has just been deleted, so all seven kinds are expected at once.
    TerminalTab elsewhere = tabAt(QDir::tempPath(), TabMode::explorer);
    elsewhere.editorFilePath = b;
    const auto all = ContextDriftDetector::detect(snapshot, elsewhere, {}, std::nullopt);
    EXPECT_EQ(kinds(elsewhere, {}, std::nullopt),
              (QList<D>{D::tab, D::mode, D::directory, D::editorFile, D::selection, D::gitBranch, D::filesystem}));
    EXPECT_EQ(all.first().detail, QStringLiteral("A aba ativa não é a dona do plano."));
    // The current selection is empty, yet the deleted file is still named: the disk check follows
    // the paths fingerprinted at capture, not those selected now.
    EXPECT_EQ(all.last().detail, QStringLiteral("Alvo alterado externamente: ") + a + QLatin1Char('.'));

    // Decoded without fingerprints, the file-system check is skipped.
    QJsonObject json = snapshot.toJson();
    json.remove(QStringLiteral("targetFingerprints"));
    const auto withoutFingerprints = AgentContextSnapshot::fromJson(json);
    ASSERT_TRUE(withoutFingerprints);
    // a.txt is still missing at this point, so the empty result shows that the check was skipped
    // and not that the files matched.
    EXPECT_TRUE(ContextDriftDetector::detect(*withoutFingerprints, tab, {a, b}, QStringLiteral("main")).isEmpty());
}

} // namespace
