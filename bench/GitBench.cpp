// The git engine's speed: the first history page of a 100k-commit repository read and
// laid out, the lane layout of 10k commits, a status of 100k changed files parsed and
// a patch of 100k lines parsed.
#include "git/GitGraphLayoutEngine.h"
#include "git/GitParsers.h"
#include "git/GitService.h"
#include "models/UnifiedDiff.h"

#include "BigRepository.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace orv;

namespace {

// Lists commits from the newest down: commit i has i + 1 as its first parent, so children come
// before their parents, and the last commit has no parent.
QList<GitCommit> syntheticHistory(int count)
{
    // Mostly a line, with a side branch merged back every 20 commits.
    QList<GitCommit> commits;
    commits.reserve(count);
    // The fixed seed gives the same graph on every run, which keeps timings comparable.
    QRandomGenerator rng(42);
    for (int i = 0; i < count; ++i) {
        GitCommit commit;
        commit.id = QStringLiteral("c%1").arg(i);
        if (i + 1 < count)
            commit.parentHashes << QStringLiteral("c%1").arg(i + 1);
        // bounded(3) yields 0 to 2, so the second parent lies two to four places further on: c20
        // gets c21 and one of c22, c23 or c24. The i + 5 bound keeps that id inside the list.
        if (i % 20 == 0 && i + 5 < count)
            commit.parentHashes << QStringLiteral("c%1").arg(i + 2 + int(rng.bounded(3)));
        commits.append(commit);
    }
    return commits;
}

void FirstHistoryPageOf100kCommits(benchmark::State &state)
{
    const GitService service(bench::bigRepository(100000));
    const GitGraphLayoutEngine engine(10);
    for (auto _ : state) {
        auto page = service.log(0, 200);
        // SkipWithError marks the run as failed but does not leave the loop body, so value_or
        // below supplies an empty list when there is no page to dereference.
        if (!page || page->size() != 200)
            state.SkipWithError("no page");
        benchmark::DoNotOptimize(engine.layout(page.value_or(QList<GitCommit>())));
    }
}

void LaneLayoutOf10kCommits(benchmark::State &state)
{
    // Made outside the loop, so the layout is timed without the cost of building the history.
    const QList<GitCommit> commits = syntheticHistory(10000);
    const GitGraphLayoutEngine engine(10);
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.layout(commits));
}

void StatusOf100kChangedFiles(benchmark::State &state)
{
    QByteArray z;
    // Three kinds of record in turn, with i = 4 giving " M src/dir4/file4.cpp". The ending is the
    // character '\0', because an appended "\0" string would count as empty and leave the records
    // unseparated.
    for (int i = 0; i < 100000; ++i)
        z += (i % 3 == 0 ? "M  src/dir" : i % 3 == 1 ? " M src/dir" : "?? src/new") + QByteArray::number(i % 97) +
             "/file" + QByteArray::number(i) + ".cpp" + '\0';
    for (auto _ : state)
        benchmark::DoNotOptimize(GitStatusParser::parse(z));
}

// Each round adds one hunk of ten lines, a header and nine body lines, so the count rounds up to a
// multiple of ten: 25 gives three hunks.
QString patchOf(int lines)
{
    QString text = QStringLiteral("diff --git a/f b/f\n--- a/f\n+++ b/f\n");
    for (int done = 0; done < lines; done += 10) {
        // One arg fills both %1 places. The counts of 8 must agree with the body below: seven
        // context lines plus one removed on the old side, or one added on the new.
        text += QStringLiteral("@@ -%1,8 +%1,8 @@ section\n").arg(done + 1);
        text += QStringLiteral(" a\n b\n c\n-old line\n+new line\n d\n e\n f\n g\n");
    }
    return text;
}

void PatchOf100kLinesForTheGitTab(benchmark::State &state)
{
    const QString patch = patchOf(100000);
    for (auto _ : state)
        benchmark::DoNotOptimize(GitDiffParser::parse(patch, QStringLiteral("f")));
}

void PatchOf100kLinesForTheReview(benchmark::State &state)
{
    // The same patch as the Git tab benchmark, so the times of the two parsers can be compared
    // directly.
    const QString patch = patchOf(100000);
    for (auto _ : state)
        benchmark::DoNotOptimize(UnifiedDiffParser::parse(patch));
}

} // namespace

BENCHMARK(FirstHistoryPageOf100kCommits)->Unit(benchmark::kMillisecond);
BENCHMARK(LaneLayoutOf10kCommits)->Unit(benchmark::kMillisecond);
BENCHMARK(StatusOf100kChangedFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(PatchOf100kLinesForTheGitTab)->Unit(benchmark::kMillisecond);
BENCHMARK(PatchOf100kLinesForTheReview)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
