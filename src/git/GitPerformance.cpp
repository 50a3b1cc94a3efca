/*
 * Measures how a repository performs by running a series of git commands, and turns the results
 * into samples, advice and one overall rating. The small functions at the top choose the unit, the
 * format or the rating for a number, and runPerformance uses them as it collects samples. Commands
 * run one after another, some against the clock and some only for their counts. Part of the advice
 * waits until the samples are complete, because it is found by going over them by label.
 */
#include "git/GitPerformance.h"

#include "git/GitParsers.h"
#include "git/GitService.h"

#include <QElapsedTimer>
#include <QLocale>

#include <charconv>
#include <system_error>

using namespace Qt::StringLiterals;

namespace orv {

namespace GitPerformance {

namespace {

// "%.<decimals>f" and the unit, in the C locale whatever LC_NUMERIC says: QCoreApplication
// sets the C library's locale from the user's environment, where printf's point may be
// a comma. to_chars never reads the locale and rounds as printf does.
QString cFixed(double value, int decimals, QLatin1StringView unit)
{
    // Fixed notation can need more than 300 digits for a large double. to_chars then reports an
    // error, and QString::number, which uses the C locale too, takes over.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc())
        return QString::number(value, 'f', decimals) + u' ' + unit;
    return QString::fromLatin1(buffer, end - buffer) + u' ' + unit;
}

} // namespace

// The unit is chosen before rounding: 0.25 gives "250 ms", 1.5 gives "1.50 s", and 0.9996 gives
// "1000 ms".
QString formatSeconds(double seconds)
{
    if (seconds < 1.0)
        return cFixed(seconds * 1000, 0, "ms"_L1);
    return cFixed(seconds, 2, "s"_L1);
}

// Units are 1024 apart: 1536 gives "1.5 GB", 20 gives "20 MB" and 0.5 gives "512 KB".
QString formatMB(double mb)
{
    if (mb >= 1024)
        return cFixed(mb / 1024, 1, "GB"_L1);
    if (mb >= 1)
        return cFixed(mb, 0, "MB"_L1);
    return cFixed(mb * 1024, 0, "KB"_L1);
}

QString formatKB(double kb)
{
    if (kb < 1024)
        return cFixed(kb, 0, "KB"_L1);
    return cFixed(kb / 1024, 1, "MB"_L1);
}

// A limit belongs to the slower side: exactly 0.2 s is medium and exactly 1 s is slow.
GitPerfSample::Rating ratingForTime(double seconds)
{
    if (seconds < 0.2)
        return GitPerfSample::Rating::fast;
    if (seconds < 1.0)
        return GitPerfSample::Rating::medium;
    return GitPerfSample::Rating::slow;
}

// Groups digits by the application's default locale, unlike the sizes and times above, which keep
// a point in every locale.
QString grouped(qint64 count)
{
    return QLocale().toString(count);
}

} // namespace GitPerformance

GitPerfReport GitService::runPerformance() const
{
    using R = GitPerfSample::Rating;
    using namespace GitPerformance;
    const QString dot = QStringLiteral(" \u00B7 ");
    GitPerfReport report;
    report.repoPath = m_repoPath;
    QStringList slowAdvice;
    // Runs one command and adds one sample, whether it works or not. With a detail function the
    // text is made from the output and note is ignored.
    const auto timed = [&](const QString &label, const QStringList &args, const QString &note,
                           const std::function<QString(const QString &)> &detail = {}) {
        QElapsedTimer clock;
        clock.start();
        auto out = run(args);
        // Read before detail looks at the output, so that counting lines does not add to the time.
        const double elapsed = clock.nsecsElapsed() / 1e9;
        if (!out) {
            // The duration of 0 stands for "not measured"; the advice loop further down passes
            // over such samples.
            report.samples.append({QUuid::createUuid(), label, 0, R::error, out.error().description()});
            return;
        }
        const QString text = formatSeconds(elapsed) + dot + (detail ? detail(*out) : note);
        report.samples.append({QUuid::createUuid(), label, elapsed, ratingForTime(elapsed), text});
    };
    timed(QStringLiteral("git status"), {QStringLiteral("status"), QStringLiteral("--porcelain")},
          QStringLiteral("Working-tree scan"));
    timed(QStringLiteral("git log -200"),
          {QStringLiteral("log"), QStringLiteral("--format=%H"), QStringLiteral("-n"), QStringLiteral("200"),
           QStringLiteral("--all")},
          QStringLiteral("Histórico recente"));
    timed(QStringLiteral("git for-each-ref"),
          {QStringLiteral("for-each-ref"), QStringLiteral("refs/heads/"), QStringLiteral("refs/remotes/"),
           QStringLiteral("refs/tags/"), QStringLiteral("--format=%(refname)")},
          QStringLiteral("Refs (branches/tags)"));

    // -H makes git print units, which countObjectsSizeMB needs; the object counts stay plain
    // integers.
    const QString sizeOut = run({QStringLiteral("count-objects"), QStringLiteral("-vH")}).value_or(QString());
    const qint64 objects = GitOutputParsers::countObjectsField(QStringLiteral("count"), sizeOut) +
                           GitOutputParsers::countObjectsField(QStringLiteral("in-pack"), sizeOut);
    const double sizeMB = GitOutputParsers::countObjectsSizeMB(sizeOut);
    // Rated by size, not by time: above 500 MB is slow, above 100 MB medium, and exactly 100 MB
    // still fast.
    report.samples.append({QUuid::createUuid(), QStringLiteral(".git size"), 0,
                           sizeMB > 500 ? R::slow : sizeMB > 100 ? R::medium : R::fast,
                           formatMB(sizeMB) + dot + grouped(objects) + QStringLiteral(" objects")});

    timed(QStringLiteral("ls-files (tracked)"), {QStringLiteral("ls-files")}, {}, [](const QString &out) -> QString {
        qint64 tracked = 0;
        // The output ends in a line break, which leaves an empty last piece, so only non-empty
        // lines are counted.
        for (const QStringView line : QStringView(out).split(u'\n'))
            tracked += !line.isEmpty();
        return grouped(tracked) + QStringLiteral(" arquivos rastreados");
    });

    QStringList suggestions;
    // Asked again without -H, because countObjectsField needs the size as a whole number, which
    // git then gives in KiB. If the command fails, the sample is left out.
    if (auto loose = run({QStringLiteral("count-objects"), QStringLiteral("-v")})) {
        const qint64 count = GitOutputParsers::countObjectsField(QStringLiteral("count"), *loose);
        const qint64 kb = GitOutputParsers::countObjectsField(QStringLiteral("size"), *loose);
        report.samples.append({QUuid::createUuid(), QStringLiteral("Loose objects"), 0,
                               count > 5000 ? R::slow : count > 1000 ? R::medium : R::fast,
                               grouped(count) + QStringLiteral(" loose \u00B7 ") + formatKB(double(kb))});
        if (count > 1000)
            suggestions.append(QStringLiteral("Rode `git gc --aggressive` para empacotar ") + grouped(count) +
                               QStringLiteral(" objetos soltos"));
    }
    if (auto stashes = run({QStringLiteral("stash"), QStringLiteral("list")})) {
        qint64 count = 0;
        for (const QStringView line : QStringView(*stashes).split(u'\n'))
            count += !line.isEmpty();
        report.samples.append({QUuid::createUuid(), QStringLiteral("Stashes"), 0, count > 10 ? R::medium : R::fast,
                               QString::number(count) + QStringLiteral(" salvos")});
        if (count > 10)
            suggestions.append(QStringLiteral("Você tem ") + QString::number(count) +
                               QStringLiteral(" stashes — considere descartar (`git stash drop`) os antigos"));
    }
    for (const GitPerfSample &sample : report.samples) {
        if (sample.rating != R::slow || sample.durationSeconds <= 0)
            continue;
        // The labels must match those given to timed() letter for letter, or the advice for that
        // command no longer appears.
        if (sample.label == u"git status")
            suggestions.append(QStringLiteral("`git status` lento (") + formatSeconds(sample.durationSeconds) +
                               QStringLiteral("): verifique submódulos, hooks ou repositório com muitos arquivos não "
                                              "rastreados"));
        else if (sample.label == u"git log -200")
            suggestions.append(QStringLiteral("`git log` lento (") + formatSeconds(sample.durationSeconds) +
                               QStringLiteral("): rode `git gc` para reempacotar a história"));
        else if (sample.label == u"ls-files (tracked)")
            suggestions.append(QStringLiteral("Listagem de arquivos lenta — repo possivelmente tem milhões de arquivos"));
    }
    // The same limit as for the slow rating of the size sample above; a change to one belongs in
    // the other.
    if (sizeMB > 500)
        suggestions.append(QStringLiteral("Repositório com ") + formatMB(sizeMB) +
                           QStringLiteral(" — considere `git filter-repo` para remover blobs grandes ou converter "
                                          "binários para Git LFS"));
    bool anyError = false;
    bool anySlow = false;
    bool anyMedium = false;
    for (const GitPerfSample &sample : report.samples) {
        anyError |= sample.rating == R::error;
        anySlow |= sample.rating == R::slow;
        anyMedium |= sample.rating == R::medium;
    }
    // A failed probe measured nothing: the repository cannot be called all green.
    if (suggestions.isEmpty())
        suggestions.append(anyError ? QStringLiteral("Algumas medições falharam; veja os detalhes acima.")
                                    : QStringLiteral("Tudo verde. Nenhuma ação necessária."));
    report.suggestions = suggestions;
    // The worst sample decides, and a failed one weighs as much as a slow one: one medium among
    // fast samples gives medium, a single error gives slow.
    report.overallRating = anySlow || anyError ? R::slow : anyMedium ? R::medium : R::fast;
    report.measuredAt = QDateTime::currentDateTime();
    return report;
}

} // namespace orv
