/*
 * Reads a model's prose in two steps: candidates collects possible commands in order of
 * preference, and isOfferable tests them one by one until extract finds the first that passes. The
 * test and the returned value both go through trimmedCandidate, so the user is offered exactly the
 * text that was checked; a change to the trimming has to serve both.
 */
#include "agent/SuggestedCommandExtractor.h"

#include "platform/Graphemes.h"
#include "safety/CommandEffectAnalyzer.h"
#include "safety/CommandGuard.h"

#include <QFileInfo>
#include <QSet>

namespace orv::SuggestedCommandExtractor {

namespace {

const QString kFence = QStringLiteral("```");

// Compared with the file name of the first word, in exact case. A name in this set is just the
// first condition: "git" or "find" with a harmful argument still has to get past the effect
// analysis and the guard.
const QSet<QString> &offerableNames()
{
    static const QSet<QString> names{
        QStringLiteral("du"),    QStringLiteral("df"),     QStringLiteral("ls"),       QStringLiteral("stat"),
        QStringLiteral("file"),  QStringLiteral("wc"),     QStringLiteral("find"),     QStringLiteral("cat"),
        QStringLiteral("head"),  QStringLiteral("tail"),   QStringLiteral("git"),      QStringLiteral("pwd"),
        QStringLiteral("which"), QStringLiteral("whoami"), QStringLiteral("date"),     QStringLiteral("uname"),
        QStringLiteral("echo"),  QStringLiteral("grep"),   QStringLiteral("tree"),     QStringLiteral("sort"),
        QStringLiteral("uniq"),  QStringLiteral("basename"), QStringLiteral("dirname"), QStringLiteral("mdfind")};
    return names;
}

// A line counts when it has a blank or a slash. That drops the language tag after the opening
// fence: "bash", "du -sh ." leaves "du -sh .". It also drops a bare "ls", and two counted lines
// give nothing.
std::optional<QString> singleCommandLine(const QString &block)
{
    QStringList kept;
    for (const QString &piece : block.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString line = piece.trimmed();
        if (line.contains(QLatin1Char(' ')) || line.contains(QLatin1Char('/')))
            kept.append(line);
    }
    if (kept.size() != 1)
        return std::nullopt;
    return kept.first();
}

// Splitting at the fences puts the text outside them at even indexes: "a```b```c" gives a, b, c,
// and 0 and 2 are kept. After an unclosed fence the rest has an odd index and is left out. The
// blank in the join keeps words on either side of a block apart.
QStringList inlineCandidates(const QString &text)
{
    const QStringList pieces = text.split(kFence);
    QStringList outside;
    for (qsizetype i = 0; i < pieces.size(); i += 2)
        outside.append(pieces[i]);
    const QString joined = outside.join(QLatin1Char(' '));

    QStringList spans;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = joined.indexOf(QLatin1Char('`'), from);
        if (open < 0)
            break;
        const qsizetype close = joined.indexOf(QLatin1Char('`'), open + 1);
        if (close < 0)
            break;
        // A closing backtick with a letter or digit right after it does not end a clean span, so
        // the span is dropped. The search goes on behind that backtick, which is not used again as
        // an opening one.
        const bool glued = close + 1 < joined.size() && joined.at(close + 1).isLetterOrNumber();
        if (!glued)
            spans.append(joined.mid(open + 1, close - open - 1));
        from = close + 1;
    }
    return spans;
}

// Takes blanks and "$" off both ends in any mix: "$ du -sh ." becomes "du -sh .".
QString trimmedCandidate(const QString &candidate)
{
    QString text = candidate.trimmed();
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto isMark = [](QChar c) { return c == QLatin1Char('$') || c == QLatin1Char(' '); };
    while (start < end && isMark(text.at(start)))
        ++start;
    while (end > start && isMark(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        // Format characters count too: they include zero-width and text-direction marks, which are
        // invisible but change how a line reads. A tab is a control character and is refused as
        // well.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return true;
    }
    return false;
}

} // namespace

QStringList candidates(const QString &text)
{
    QStringList found;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(kFence, from);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(kFence, open + kFence.size());
        // An unclosed fence ends the search, since there is no telling where its command stops.
        if (close < 0)
            break;
        if (const auto line = singleCommandLine(text.mid(open + kFence.size(), close - open - kFence.size())))
            found.append(*line);
        from = close + kFence.size();
    }
    found.append(inlineCandidates(text));
    QStringList out;
    for (const QString &candidate : std::as_const(found)) {
        const QString trimmed = candidate.trimmed();
        if (!trimmed.isEmpty())
            out.append(trimmed);
    }
    return out;
}

bool isOfferable(const QString &candidate)
{
    const QString text = trimmedCandidate(candidate);
    if (text.isEmpty() || Graphemes::count(text) > 300 || text.contains(QLatin1Char('\n')))
        return false;
    // Model text is untrusted: an escape or other control character could rewrite what
    // the user sees in the terminal, so it is never offered.
    if (hasControlCharacter(text))
        return false;
    // These characters are refused wherever they stand, even inside quotes, so `grep "a|b"
    // notes.txt` is not offered. No quoting rules need to be parsed that way.
    static const QString kDisqualifying = QStringLiteral(";&|><`");
    for (const QChar c : kDisqualifying) {
        if (text.contains(c))
            return false;
    }
    if (text.contains(QStringLiteral("$(")))
        return false;
    // The path in front of the name is ignored: "/usr/bin/du" counts as "du".
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || !offerableNames().contains(QFileInfo(words.first()).fileName()))
        return false;
    if (CommandEffectAnalyzer::analyze(text).isIrreversible)
        return false;
    // The guard's verdict in the strictest mode: a blocked or high-risk line is not offered.
    const CommandGuard::GuardResult guard = CommandGuard().evaluate(text, ApprovalMode::alwaysAsk);
    return !guard.isBlocked && guard.classifiedRisk <= RiskLevel::medium;
}

std::optional<QString> extract(const QString &prose)
{
    for (const QString &candidate : candidates(prose)) {
        if (isOfferable(candidate))
            return trimmedCandidate(candidate);
    }
    return std::nullopt;
}

} // namespace orv::SuggestedCommandExtractor
