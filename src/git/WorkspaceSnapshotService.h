#pragma once
// Status snapshots of the cockpit's repositories and fetch or pull over many of them.
// Every call blocks its thread while git runs (through GitRunner, with a time-out) and
// folds every failure into its result; the fan-outs keep at most `maxConcurrent`
// repositories busy at once (a sliding window) and answer in the order of their input.
// Any thread; the cockpit's model calls them off the GUI thread.
#include "platform/Cancellation.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace orv {

struct RepoSnapshot {
    enum class State { ok, notARepo, error };
    QString path; // standardised
    State state = State::ok;
    QString errorText; // with State::error
    QString branch;    // as git's branch.head line has it ("(detached)" for a detached head)
    std::optional<std::pair<int, int>> aheadBehind; // present exactly with an upstream
    bool hasUpstream = false;
    int stagedCount = 0;
    int unstagedCount = 0;
    int untrackedCount = 0;
    QString lastCommitSubject;
    QString lastCommitAuthor;
    QDateTime lastCommitDate; // the committer date; the row tells it relative to its drawing
    QDateTime measuredAt;

    bool operator==(const RepoSnapshot &) const = default;
    int changedFiles() const { return stagedCount + unstagedCount + untrackedCount; }
    bool failed() const { return state != State::ok; }
};

enum class BulkAction { fetch, fetchPrune, pull, pullRebase };

struct BulkResult {
    QString path;
    bool success = false;
    QString message;
    bool operator==(const BulkResult &) const = default;
};

struct ParsedStatus {
    QString branch;
    std::optional<QString> upstream;
    std::optional<std::pair<int, int>> aheadBehind;
    int stagedCount = 0;
    int unstagedCount = 0;
    int untrackedCount = 0;
};

namespace WorkspaceSnapshotService {

QString toRaw(BulkAction action);
std::optional<BulkAction> bulkActionFromRaw(const QString &raw);
QStringList gitArguments(BulkAction action);

// `git status --porcelain=v2 --branch` output to counts (unknown lines count nothing).
ParsedStatus parseStatusV2(const QString &output);

RepoSnapshot snapshot(const QString &path);
QList<RepoSnapshot> snapshotAll(const QStringList &paths, int maxConcurrent);
BulkResult bulkOne(BulkAction action, const QString &path);
QList<BulkResult> bulk(BulkAction action, const QStringList &paths, int maxConcurrent);

// Runs work(0) … work(count - 1) on at most `window` threads at once (below 1: one),
// each started as soon as a slot frees; returns when every one has ended.
void forEachBounded(qsizetype count, int window, const std::function<void(qsizetype)> &work);

} // namespace WorkspaceSnapshotService

} // namespace orv
