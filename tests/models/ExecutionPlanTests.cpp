/*
 * Checks the plan model from single steps up to versioned plans, and the file-change notices
 * derived from steps. Steps and undo operations are read from JSON, written back and compared;
 * plans are then summarised, diffed and moved through proposal and rejection. Shared helpers build
 * the steps with fresh random ids, so tests that build two lists can match them by title but not
 * by identity.
 */
#include "models/AgentFileMutation.h"
#include "models/ExecutionPlan.h"
#include "models/VersionedPlan.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

using namespace orv;

namespace {

using K = ExecutionStepKind;
using St = ExecutionStepStatus;

ExecutionStep step(const QString &title, K kind = K::shellCommand, RiskLevel risk = RiskLevel::low,
                   St status = St::planned, QStringList paths = {})
{
    ExecutionStep s;
    s.id = QUuid::createUuid();
    s.sessionId = QUuid::createUuid();
    // A fixed UTC time in whole seconds, so a trip through JSON text has no fraction of a second
    // to lose.
    s.timestamp = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    s.kind = kind;
    s.title = title;
    s.risk = risk;
    s.status = status;
    s.affectedPaths = std::move(paths);
    return s;
}

QJsonObject objectOf(const char *json)
{
    // Malformed text gives a null document and so an empty object, not a parse error. A typo in a
    // literal therefore shows up as missing fields.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The closing brace is left off on purpose: each test appends either "}" or more fields ending in
// one.
constexpr const char *kMinimalStep =
    R"({"id":"0A3A1F4E-8D1B-4C55-9E0F-2B7C1D9E6A11","sessionId":"5D6F7A8B-1C2D-4E3F-8A9B-0C1D2E3F4A5B",)"
    R"("timestamp":"2024-05-01T14:03:27Z","kind":"fileWrite","title":"Escrever notas.txt")";

TEST(ExecutionStep, MinimalJsonFillsDefaultsAndWritesTwelveKeys)
{
    const auto s = ExecutionStep::fromJson(objectOf((std::string(kMinimalStep) + "}").c_str()));
    ASSERT_TRUE(s) << s.error().description().toStdString();
    EXPECT_EQ(s->detail, QString());
    EXPECT_EQ(s->output, QString());
    EXPECT_EQ(s->risk, RiskLevel::low);
    EXPECT_FALSE(s->dryRun);
    EXPECT_EQ(s->status, St::planned);
    EXPECT_TRUE(s->affectedPaths.isEmpty() && s->dependencies.isEmpty());
    EXPECT_FALSE(s->tabId || s->errorMessage || s->rollback || s->rolledBackAt || s->userPrompt || s->verification);

    const QJsonObject written = s->toJson();
    // Twelve is the five fields given in the input plus the seven defaulted ones checked above,
    // which leaves no room for the six unset optionals.
    EXPECT_EQ(written.size(), 12);
    // Ids are written in upper case without braces, unlike QUuid's default text form, which is
    // lower case inside braces.
    EXPECT_EQ(written.value(u"id").toString(), QStringLiteral("0A3A1F4E-8D1B-4C55-9E0F-2B7C1D9E6A11"));
    EXPECT_EQ(ExecutionStep::fromJson(written), *s);
}

TEST(ExecutionStep, ReadingIsLenientForDefaultsAndStrictForWords)
{
    // Each tail completes the minimal step. A null status counts as absent and falls back to
    // planned, but a present value with an unknown word or the wrong type fails the whole read.
    // The last case fills every optional field, so the round trip below covers those too.
    const std::tuple<const char *, const char *, bool> cases[] = {
        {"null_status_is_planned", R"(,"status":null})", true},
        {"unknown_status_fails", R"(,"status":"done"})", false},
        {"unknown_risk_fails", R"(,"risk":"critical"})", false},
        {"wrong_type_fails", R"(,"dryRun":"yes"})", false},
        {"extra_keys_are_ignored", R"(,"colour":"red"})", true},
        {"a_full_step_reads",
         R"(,"tabId":"t","detail":"d","risk":"high","dryRun":true,"status":"completedVerified","output":"ok",)"
         R"("errorMessage":"e","affectedPaths":["/a"],"rollback":{"deleteCreated":{"path":"/a"}},)"
         R"("rolledBackAt":"2024-05-01T15:00:00Z","userPrompt":"p",)"
         R"("verification":{"status":"verified","evidence":["ls"],"detail":"ok"},)"
         R"("dependencies":["5D6F7A8B-1C2D-4E3F-8A9B-0C1D2E3F4A5B"]})",
         true},
    };
    for (const auto &[name, tail, reads] : cases) {
        SCOPED_TRACE(name);
        const auto s = ExecutionStep::fromJson(objectOf((std::string(kMinimalStep) + tail).c_str()));
        EXPECT_EQ(s.has_value(), reads);
        if (s) {
            EXPECT_EQ(ExecutionStep::fromJson(s->toJson()), *s);
        }
    }
    // The minimal step without its title: a required field has no default, and the error names the
    // missing key.
    const auto missingTitle = ExecutionStep::fromJson(objectOf(
        R"({"id":"0A3A1F4E-8D1B-4C55-9E0F-2B7C1D9E6A11","sessionId":"5D6F7A8B-1C2D-4E3F-8A9B-0C1D2E3F4A5B",)"
        R"("timestamp":"2024-05-01T14:03:27Z","kind":"fileWrite"})"));
    ASSERT_FALSE(missingTitle);
    EXPECT_EQ(missingTitle.error().description(), QStringLiteral("Missing required field: 'title'"));
}

TEST(RollbackOperation, OneCaseKeyHoldsItsFields)
{
    using R = RollbackOperation;
    // The summary shows only the last path component, and of the original location, not the backup
    // or current one. A trailing slash is tolerated: "/a/c.txt/" gives "c.txt".
    const std::tuple<R, QString> cases[] = {
        {R::restoreFromTrash(QStringLiteral("/Users/x/Desktop/notas.txt")), QStringLiteral("Restaurar notas.txt da Lixeira")},
        {R::moveBack(QStringLiteral("/b/c.txt"), QStringLiteral("/a/c.txt/")), QStringLiteral("Voltar para c.txt")},
        {R::restoreFromBackup(QStringLiteral("/a/plano.md"), QStringLiteral("/tmp/bk")),
         QStringLiteral("Restaurar conteúdo de plano.md")},
        {R::deleteCreated(QStringLiteral("/a/nova")), QStringLiteral("Apagar nova")},
    };
    for (const auto &[op, summary] : cases) {
        EXPECT_EQ(op.summary(), summary);
        EXPECT_EQ(op.toJson().size(), 1);
        EXPECT_EQ(R::fromJson(op.toJson()), op);
    }
    // The single outer key names the case and its value holds that case's fields.
    EXPECT_EQ(R::moveBack(QStringLiteral("/b"), QStringLiteral("/a")).toJson(),
              objectOf(R"({"moveBack":{"currentPath":"/b","originalPath":"/a"}})"));

    // In order: two cases at once, no case, a case lacking one of its fields, and an unknown case.
    const char *bad[] = {R"({"moveBack":{"currentPath":"/b","originalPath":"/a"},"deleteCreated":{"path":"/a"}})",
                         R"({})", R"({"moveBack":{"currentPath":"/b"}})", R"({"explode":{"path":"/a"}})"};
    for (const char *json : bad)
        EXPECT_FALSE(R::fromJson(objectOf(json))) << json;
    EXPECT_EQ(R::fromJson(objectOf(bad[0])).error().detail, QStringLiteral("Invalid number of keys found, expected one."));
}

TEST(ExecutionStep, OnlyCompletedUndoableStepsWithAnUndoCanRollBack)
{
    auto write = step(QStringLiteral("w"), K::fileWrite, RiskLevel::low, St::completed);
    // Completed, but with no undo stored, so there is nothing to run.
    EXPECT_FALSE(write.canRollback());
    write.rollback = RollbackOperation::restoreFromBackup(QStringLiteral("/a"), QStringLiteral("/b"));
    EXPECT_TRUE(write.canRollback());
    // Once the undo time is set the same step is refused, which stops an undo from being offered
    // twice.
    write.rolledBackAt = QDateTime::currentDateTimeUtc();
    EXPECT_FALSE(write.canRollback());

    // Holding an undo is not enough: this compress step is refused even with one stored and a
    // completedVerified status.
    auto compress = step(QStringLiteral("z"), K::fileCompress, RiskLevel::low, St::completedVerified);
    compress.rollback = RollbackOperation::deleteCreated(QStringLiteral("/a.zip"));
    EXPECT_FALSE(compress.canRollback());
    auto failed = step(QStringLiteral("m"), K::fileMove, RiskLevel::low, St::failed);
    failed.rollback = RollbackOperation::moveBack(QStringLiteral("/b"), QStringLiteral("/a"));
    EXPECT_FALSE(failed.canRollback());
}

TEST(ExecutionPlan, SummariesOverSteps)
{
    const ExecutionPlan empty;
    // An empty plan yields zeros, the lowest risk and empty lists, so callers need no special case
    // for it.
    EXPECT_EQ(empty.progress(), (ExecutionPlan::Progress{0, 0, 0, 0}));
    EXPECT_EQ(empty.maxRisk(), RiskLevel::readOnly);
    EXPECT_TRUE(empty.allAffectedPaths().isEmpty());
    EXPECT_TRUE(empty.stepsByKind().isEmpty());

    ExecutionPlan plan;
    plan.steps = {step(QStringLiteral("git"), K::gitAction, RiskLevel::medium, St::rolledBack, {QStringLiteral("/a/x")}),
                  step(QStringLiteral("sh1"), K::shellCommand, RiskLevel::low, St::completedUnverified),
                  step(QStringLiteral("w"), K::fileWrite, RiskLevel::high, St::running, {QStringLiteral("/a/b")}),
                  step(QStringLiteral("sh2"), K::shellCommand, RiskLevel::low, St::failed, {QStringLiteral("/a/x")}),
                  step(QStringLiteral("sh3"), K::shellCommand, RiskLevel::low, St::planned)};
    // Of five steps, three have ended (rolledBack, completedUnverified, failed) and two have not
    // (running, planned). As 3 + 2 is already 5, the 1 overlaps another count; the four numbers
    // are not meant to add up.
    EXPECT_EQ(plan.progress(), (ExecutionPlan::Progress{5, 3, 1, 2}));
    EXPECT_EQ(plan.maxRisk(), RiskLevel::high);
    // "/a/x" occurs twice and comes first in the plan, yet is listed once and after "/a/b": the
    // result is deduplicated and sorted.
    EXPECT_EQ(plan.allAffectedPaths(), (QStringList{QStringLiteral("/a/b"), QStringLiteral("/a/x")}));

    const auto groups = plan.stepsByKind();
    // Groups do not follow first appearance, since the git step opens the plan but its group is
    // last. Inside a group the plan order is kept.
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(displayName(groups[0].first), QStringLiteral("Comando Shell"));
    EXPECT_EQ(displayName(groups[1].first), QStringLiteral("Escrever Arquivo"));
    EXPECT_EQ(displayName(groups[2].first), QStringLiteral("Git"));
    QStringList shellTitles;
    for (const ExecutionStep &s : groups[0].second)
        shellTitles.append(s.title);
    EXPECT_EQ(shellTitles, (QStringList{QStringLiteral("sh1"), QStringLiteral("sh2"), QStringLiteral("sh3")}));

    plan.id = QUuid::createUuid();
    plan.sessionId = QUuid::createUuid();
    plan.userPrompt = QStringLiteral("organize");
    plan.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    EXPECT_EQ(ExecutionPlan::fromJson(plan.toJson()), plan);
}

// Makes one step per character, with risk rising by position and held at blocked: "ABC" gives
// readOnly, low, medium. Expected risks in the diff cases follow from that position.
QList<ExecutionStep> stepsTitled(const QString &titles)
{
    QList<ExecutionStep> steps;
    RiskLevel risk = RiskLevel::readOnly;
    for (const QChar c : titles) {
        steps.append(step(QString(c), K::shellCommand, risk));
        risk = RiskLevel(std::min(int(risk) + 1, int(RiskLevel::blocked)));
    }
    return steps;
}

TEST(VersionedPlan, DiffComparesTitlesOnly)
{
    using C = PlanAmendment::Change;
    // Titles missing from the new list are paired in order with titles new to it, and each pair is
    // a modification; leftovers are removals or additions. For "ABCD" to "AYD", B and C are gone
    // and Y is new, so B pairs with Y and C is removed. "AB" to "BA" changes nothing, although
    // order and risks differ. Modifications lead the change list but close the summary.
    const std::tuple<const char *, const char *, QList<C>, QString> cases[] = {
        {"ABC", "ABC", {}, QStringLiteral("sem mudança")},
        {"AB", "ABC", {C::added(QStringLiteral("C"), RiskLevel::medium)}, QStringLiteral("1 passo(s) novo(s)")},
        {"ABC", "AXC", {C::modified(QStringLiteral("B"), QStringLiteral("X"), RiskLevel::low)},
         QStringLiteral("1 alterado(s)")},
        {"ABC", "AC", {C::removed(QStringLiteral("B"))}, QStringLiteral("1 removido(s)")},
        {"AB", "BA", {}, QStringLiteral("sem mudança")},
        {"A", "XY",
         {C::modified(QStringLiteral("A"), QStringLiteral("X"), RiskLevel::readOnly),
          C::added(QStringLiteral("Y"), RiskLevel::low)},
         QStringLiteral("1 passo(s) novo(s), 1 alterado(s)")},
        {"ABCD", "AYD", {C::modified(QStringLiteral("B"), QStringLiteral("Y"), RiskLevel::low),
                         C::removed(QStringLiteral("C"))},
         QStringLiteral("1 removido(s), 1 alterado(s)")},
    };
    for (const auto &[from, to, changes, summary] : cases) {
        SCOPED_TRACE(std::string(from) + " -> " + to);
        PlanAmendment a;
        // Both lists get fresh random ids, so a diff that compared ids would report even "ABC" to
        // "ABC" as changed.
        a.changes = VersionedPlan::diff(stepsTitled(QString::fromLatin1(from)), stepsTitled(QString::fromLatin1(to)));
        EXPECT_EQ(a.changes, changes);
        EXPECT_EQ(a.summary(), summary);
    }
    // The sign is U+2212, the true minus, not an ASCII hyphen; a comparison with "-" would fail.
    EXPECT_EQ(C::removed(QStringLiteral("B")).description(), QStringLiteral("\u2212 B"));
    EXPECT_EQ(C::modified(QStringLiteral("B"), QStringLiteral("X"), RiskLevel::low).description(),
              QStringLiteral("~ B \u2192 X"));
}

TEST(VersionedPlan, RejectingWithdrawsOnlyWhatWasNotApproved)
{
    VersionedPlan plan = VersionedPlan::approved(stepsTitled(QStringLiteral("AB")));
    // The only version is the approved one, so rejecting leaves it in place.
    plan.rejectLatest();
    EXPECT_EQ(plan.versions.size(), 1);

    const PlanAmendment first = plan.propose(stepsTitled(QStringLiteral("ABC")), QStringLiteral("O plano anterior parou no meio."));
    EXPECT_EQ(std::pair(first.fromVersion, first.toVersion), std::pair(0, 1));
    // Version 1 is newer than the approved version 0, so it is withdrawn together with its
    // amendment.
    plan.rejectLatest();
    EXPECT_EQ(plan.versions.size(), 1);
    EXPECT_TRUE(plan.amendments.isEmpty());
    EXPECT_EQ(plan.approvedVersion, 0);

    plan.propose(stepsTitled(QStringLiteral("ABC")), QStringLiteral("r"));
    // A proposal builds on the latest version, not the approved one: this goes from 1 to 2 while
    // version 0 is still the approved one.
    const PlanAmendment second = plan.propose(stepsTitled(QStringLiteral("ABCD")), QStringLiteral("r"));
    EXPECT_EQ(std::pair(second.fromVersion, second.toVersion), std::pair(1, 2));
    // With the newest version approved, rejecting withdraws nothing, and all three versions and
    // both amendments remain.
    plan.approvedVersion = 2;
    plan.rejectLatest();
    EXPECT_EQ(plan.versions.size(), 3);
    EXPECT_EQ(plan.amendments.size(), 2);
}

TEST(AgentFileMutation, FinishedFileStepsAreAnnouncedToTheFoldersTheyTouch)
{
    const QStringList paths = {QStringLiteral("/home/x/Docs/a.txt"), QStringLiteral("/home/x/Docs/sub/../sub/b.txt")};
    // What counts is that a file step has ended, not that it succeeded, so failed and rolled back
    // steps are announced too. Shell and git steps are not, even when completed and carrying
    // paths.
    const std::tuple<const char *, K, St, bool> cases[] = {
        {"a_written_file", K::fileWrite, St::completed, true},
        {"a_failed_write", K::fileWrite, St::failed, true},
        {"a_rolled_back_move", K::fileMove, St::rolledBack, true},
        {"a_running_write", K::fileWrite, St::running, false},
        {"an_approved_rename", K::fileRename, St::approved, false},
        {"a_shell_command", K::shellCommand, St::completed, false},
        {"a_git_action", K::gitAction, St::completed, false},
    };
    for (const auto &[name, kind, status, announced] : cases)
        EXPECT_EQ(AgentFileMutation::announcing(step(QStringLiteral("s"), kind, RiskLevel::low, status, paths)).has_value(),
                  announced)
            << name;
    // Without affected paths there is no folder to notify, so a completed write gives nothing.
    EXPECT_FALSE(AgentFileMutation::announcing(step(QStringLiteral("s"), K::fileWrite, RiskLevel::low, St::completed)));

    const auto m = AgentFileMutation::announcing(step(QStringLiteral("s"), K::fileWrite, RiskLevel::low, St::completed, paths));
    ASSERT_TRUE(m);
    // Paths are cleaned when the notice is made: "sub/../sub/b.txt" becomes "sub/b.txt".
    EXPECT_EQ(m->paths, (QStringList{QStringLiteral("/home/x/Docs/a.txt"), QStringLiteral("/home/x/Docs/sub/b.txt")}));
    // The folder asked about is cleaned as well, so trailing slashes and ".." parts still match.
    for (const char *folder : {"/home/x/Docs", "/home/x/Docs/sub", "/home/x/Docs/", "/home/x/Docs/sub/../"})
        EXPECT_TRUE(m->affects(QString::fromLatin1(folder))) << folder;
    // Only the direct parent of a changed path is affected; "/home/x" is one level too high. In
    // the same way "sub/b.txt" is not among the paths visible in Docs.
    EXPECT_FALSE(m->affects(QStringLiteral("/home/x")));
    EXPECT_EQ(m->visiblePaths(QStringLiteral("/home/x/Docs")), QSet<QString>{QStringLiteral("/home/x/Docs/a.txt")});

    const auto created = AgentFileMutation::announcing(
        step(QStringLiteral("s"), K::fileCreateFolder, RiskLevel::low, St::completed, {QStringLiteral("/home/x/Nova")}));
    // A new folder affects itself as well as its parent, but it is visible as an entry only in the
    // parent, so its own listing has nothing to show.
    EXPECT_TRUE(created->affects(QStringLiteral("/home/x/Nova")));
    EXPECT_TRUE(created->visiblePaths(QStringLiteral("/home/x/Nova")).isEmpty());
    EXPECT_EQ(created->visiblePaths(QStringLiteral("/home/x")), QSet<QString>{QStringLiteral("/home/x/Nova")});
}

} // namespace
