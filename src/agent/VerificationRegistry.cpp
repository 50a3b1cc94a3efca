// The criteria decided from local evidence: exit codes of the correlated steps, paths,
// moved files, file contents and MCP results; and the dispatch of every kind.
#include "agent/VerificationRegistry.h"

#include "agent/VerificationChecks.h"
#include "platform/PathText.h"
#include "platform/Uuid.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <future>
#include <memory>
#include <thread>

namespace orv {

namespace VerificationRegistry {

// Empty pieces do not count toward `limit`, so with a limit of 1 "|a|b" gives "a" and "b". The
// rest is taken as it stands: "a||b" gives "a" and "|b". "a|" gives only "a", and callers that
// need two parts notice this by testing the size.
QStringList barSplit(const QString &text, int limit)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('|'))
            continue;
        const QString piece = text.mid(start, i - start);
        start = i + 1;
        if (piece.isEmpty())
            continue;
        pieces.append(piece);
        // Tested only after an append, so a limit of 0 or less never matches and the text is split
        // at every bar.
        if (pieces.size() == limit) {
            const QString rest = text.mid(start);
            if (!rest.isEmpty())
                pieces.append(rest);
            return pieces;
        }
    }
    const QString last = text.mid(start);
    if (!last.isEmpty())
        pieces.append(last);
    return pieces;
}

// Within single quotes a POSIX shell expands nothing, so only the quote itself needs work: each
// one closes the word, adds an escaped quote and opens the word again. The value it's becomes
// 'it'\''s', and an empty value becomes '', which still counts as an argument.
QString shellQuoted(const QString &value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace VerificationRegistry

namespace VerificationChecks {

// `passed` is derived from the status, so the two cannot disagree; a criterion awaiting
// confirmation therefore has `passed` false, and readers must look at the status to tell it from a
// failure.
CriterionResult result(const SuccessCriterion &criterion, CriterionVerificationStatus status,
                       const std::optional<QString> &actual, const QString &summary,
                       const std::optional<QStringList> &paths)
{
    CriterionResult r;
    r.criterionId = criterion.id;
    r.passed = status == CriterionVerificationStatus::passed;
    r.actual = actual;
    r.evidence = {ObservedFact{ObservedFact::Source::toolResult, summary, paths, std::nullopt}};
    r.verificationStatus = status;
    return r;
}

// For checks that reached an answer: the outcome is passed or failed, never awaiting confirmation.
// A check that could not decide calls result() directly.
CriterionResult decided(const SuccessCriterion &criterion, bool passed, const std::optional<QString> &actual,
                        const QString &summary, const std::optional<QStringList> &paths)
{
    return result(criterion, passed ? CriterionVerificationStatus::passed : CriterionVerificationStatus::failed,
                  actual, summary, paths);
}

// Only a leading slash makes a path absolute. Anything else, "~/a" included, is joined to the
// current folder, so "src/a" in "/w" is standardized from "/w/src/a".
QString resolvedPath(const QString &path, const QString &currentDirectory)
{
    if (path.startsWith(QLatin1Char('/')))
        return PathText::standardized(path);
    return PathText::standardized(currentDirectory + QLatin1Char('/') + path);
}

// A symbolic link whose target is gone counts as absent.
bool exists(const QString &path)
{
    return QFileInfo::exists(path); // follows links; a folder counts
}

// The pattern is needed because toLongLong alone would accept spaces around the number: " 5" and
// "1.5" both give nothing here. Digits that pass the pattern but exceed 64 bits, such as
// 9223372036854775808, are caught by `ok`.
std::optional<qint64> wholeInteger(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace VerificationChecks

namespace {

using namespace VerificationChecks;

// Picks the steps a criterion names, in the order they ran. When it names none, or none of its ids
// is found, all the step results are used instead, so an empty list comes back only if the context
// holds no results at all.
QList<StepResult> correlatedResults(const SuccessCriterion &criterion, const VerificationContext &context)
{
    if (criterion.sourceStepIds.isEmpty())
        return context.stepResults;
    // Both sides are lower-cased, since the criterion carries its ids as text and the same id may
    // be written in either case.
    QSet<QString> ids;
    for (const QString &id : criterion.sourceStepIds)
        ids.insert(id.toLower());
    QList<StepResult> selected;
    for (const StepResult &result : context.stepResults) {
        if (result.executionStepId && ids.contains(uuidText(*result.executionStepId).toLower()))
            selected.append(result);
    }
    return selected.isEmpty() ? context.stepResults : selected;
}

// A missing expectation, or one that is not a whole number, counts as 0. Every selected step must
// end with the expected code: codes 0 and 1 against an expected 0 fail, with "0,1" as the actual
// value.
CriterionResult evaluateExitCode(const SuccessCriterion &criterion, const VerificationContext &context)
{
    const qint64 expected = wholeInteger(criterion.expected.value_or(QStringLiteral("0"))).value_or(0);
    const QList<StepResult> results = correlatedResults(criterion, context);
    // Without this return the loop would run zero times, leave `passed` true and prove the
    // criterion with no evidence.
    if (results.isEmpty())
        return decided(criterion, false, std::nullopt, QStringLiteral("Nenhum step correlacionado foi encontrado."));
    bool passed = true;
    QStringList codes;
    // The loop does not stop at the first mismatch, because the evidence lists the codes of all
    // the steps.
    for (const StepResult &result : results) {
        passed = passed && qint64(result.output.exitCode) == expected;
        codes.append(QString::number(result.output.exitCode));
    }
    return decided(criterion, passed, codes.join(QLatin1Char(',')),
                   QStringLiteral("Exit codes observados: ") + codes.join(QStringLiteral(", ")) + QStringLiteral("."));
}

// Serves both path kinds; a missing path fails either of them. The empty text has to be refused
// here, because resolvedPath would turn it into the current folder and an existence check would
// then pass.
CriterionResult evaluatePath(const SuccessCriterion &criterion, const VerificationContext &context, bool shouldExist)
{
    if (!criterion.expected || criterion.expected->isEmpty())
        return decided(criterion, false, std::nullopt, QStringLiteral("Caminho esperado não informado."));
    return pathCheck(criterion, *criterion.expected, context, shouldExist);
}

// Passes only when the source is gone and the destination is there, so a copy that leaves the
// source behind fails. Only the final state of the two paths is examined, not which step produced
// it.
CriterionResult evaluateFileMoved(const SuccessCriterion &criterion, const VerificationContext &context)
{
    if (!criterion.expected)
        return decided(criterion, false, std::nullopt, QStringLiteral("Origem e destino não informados."));
    // The first bar after the source name separates the two paths; later bars belong to the
    // destination, so "a|b|c" means source "a" and destination "b|c".
    const QStringList pieces = VerificationRegistry::barSplit(*criterion.expected, 1);
    if (pieces.size() != 2)
        return decided(criterion, false, *criterion.expected,
                       QStringLiteral("Use o formato origem|destino para fileMoved."));
    const QString source = resolvedPath(pieces.at(0), context.currentDirectory);
    const QString destination = resolvedPath(pieces.at(1), context.currentDirectory);
    const bool sourceExists = exists(source);
    const bool destinationExists = exists(destination);
    const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    return decided(criterion, !sourceExists && destinationExists,
                   QStringLiteral("source=") + flag(sourceExists) + QStringLiteral(",destination=") +
                       flag(destinationExists),
                   QStringLiteral("Origem ") + (sourceExists ? QStringLiteral("ainda existe") : QStringLiteral("ausente")) +
                       QStringLiteral("; destino ") +
                       (destinationExists ? QStringLiteral("existe") : QStringLiteral("ausente")) + QStringLiteral("."),
                   QStringList{source, destination});
}

// Whether `pattern` matches anywhere in `text`. A pattern that does not compile
// matches nothing. The engine's match limit bounds the work of one search, so a
// pattern that backtracks without end gives up (and matches nothing) instead of
// holding the run.
// Whether the pattern matches, or nothing when it is invalid or ran out of time. The
// match runs on a thread of its own: a pattern that backtracks without end over a
// large file cannot be interrupted, so the check stops waiting for it and lets it die
// alone (the thread holds only its own copies).
std::optional<bool> patternMatches(const QString &pattern, const QString &text)
{
    // With Unicode properties on, \w, \d and \b also recognise accented letters and other scripts.
    // No multiline option is set, so ^ and $ refer to the whole text unless the pattern itself
    // contains (?m).
    const QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    // An invalid pattern is a definite false, which fails the criterion; only the timeout below
    // returns no value.
    if (!expression.isValid())
        return false;
    // The promise is shared because the thread may still be running after this function has
    // returned, and it must have somewhere to put its answer. The future comes from a promise and
    // not from std::async, so destroying it on timeout does not block.
    auto found = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = found->get_future();
    std::thread([expression, text, found] { found->set_value(expression.match(text).hasMatch()); }).detach();
    if (answer.wait_for(VerificationRegistry::kMaxMatchTime) != std::future_status::ready)
        return std::nullopt;
    return answer.get();
}

// A file that cannot be opened, is too large or is not valid UTF-8 fails the criterion with the
// same summary. A match that runs out of time is the one case left for a person to confirm.
CriterionResult evaluateFileContent(const SuccessCriterion &criterion, const VerificationContext &context)
{
    if (!criterion.expected)
        return decided(criterion, false, std::nullopt, QStringLiteral("Arquivo e padrão não informados."));
    // Splitting once keeps alternations whole: "notes.txt|foo|bar" searches notes.txt for the
    // pattern foo|bar.
    const QStringList pieces = VerificationRegistry::barSplit(*criterion.expected, 1);
    if (pieces.size() != 2)
        return decided(criterion, false, *criterion.expected,
                       QStringLiteral("Use o formato caminho|regex para fileContentMatches."));
    const QString path = resolvedPath(pieces.at(0), context.currentDirectory);
    const auto unreadable = [&] {
        return decided(criterion, false, std::nullopt, QStringLiteral("Não foi possível ler ") + path + QStringLiteral("."));
    };
    QFile file(path);
    // A file too large to read whole is reported unreadable, never as a pattern that is absent.
    if (!file.open(QIODevice::ReadOnly) || file.size() > VerificationRegistry::kMaxContentBytes)
        return unreadable();
    // The size is checked again on the bytes themselves, since a file can grow after size() and
    // some special files report 0. Asking for one byte more than the limit shows the excess:
    // 8388608 bytes are accepted, 8388609 are not.
    const QByteArray bytes = file.read(VerificationRegistry::kMaxContentBytes + 1);
    if (bytes.size() > VerificationRegistry::kMaxContentBytes)
        return unreadable();
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Storing the result in a QString is what runs the decoder, so hasError() must come after this
    // line. Without that test, invalid bytes would become replacement characters and the pattern
    // could be reported as absent.
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return unreadable();
    const std::optional<bool> matched = patternMatches(pieces.at(1), text);
    if (!matched)
        return result(criterion, CriterionVerificationStatus::awaitingConfirmation, std::nullopt,
                      QStringLiteral("O padrão demorou demais para ser verificado."), QStringList{path});
    const bool found = *matched;
    return decided(criterion, found, found ? QStringLiteral("matched") : QStringLiteral("notMatched"),
                   found ? QStringLiteral("O conteúdo corresponde ao padrão.")
                         : QStringLiteral("O padrão não foi encontrado."),
                   QStringList{path});
}

// Each selected result must have exit code 0, no timeout and no block; the criterion's expected
// text is not consulted. The outputs, in their truncated form, are joined by line breaks as the
// actual value.
CriterionResult evaluateMCPResult(const SuccessCriterion &criterion, const VerificationContext &context)
{
    const QList<StepResult> results = correlatedResults(criterion, context);
    if (results.isEmpty())
        return decided(criterion, false, std::nullopt, QStringLiteral("Nenhum resultado MCP foi encontrado."));
    bool passed = true;
    QStringList outputs;
    for (const StepResult &result : results) {
        passed = passed && !(result.output.exitCode != 0 || result.output.timedOut || result.wasBlocked);
        outputs.append(result.output.truncatedOutput());
    }
    return decided(criterion, passed, outputs.join(QLatin1Char('\n')),
                   passed ? QStringLiteral("As MCP tools correlacionadas terminaram sem erro.")
                          : QStringLiteral("Uma MCP tool falhou ou foi bloqueada."));
}

} // namespace

namespace VerificationChecks {

// The actual value describes the disk, not the verdict: a path that should be gone but is still
// there gives a failed result with "exists".
CriterionResult pathCheck(const SuccessCriterion &criterion, const QString &path, const VerificationContext &context,
                          bool shouldExist)
{
    const QString resolved = resolvedPath(path, context.currentDirectory);
    const bool present = exists(resolved);
    return decided(criterion, present == shouldExist, present ? QStringLiteral("exists") : QStringLiteral("absent"),
                   resolved + QStringLiteral(": ") + (present ? QStringLiteral("existe") : QStringLiteral("não existe")) +
                       QStringLiteral("."),
                   QStringList{resolved});
}

} // namespace VerificationChecks

QList<CriterionResult> VerificationRegistry::evaluate(const QList<SuccessCriterion> &criteria,
                                                      const VerificationContext &context)
{
    using K = SuccessCriterion::Kind;
    QList<CriterionResult> results;
    results.reserve(criteria.size());
    for (const SuccessCriterion &criterion : criteria) {
        // Each case appends exactly one result, which keeps results and criteria aligned by index.
        // A new kind needs its own case here: without one nothing is appended, and the later
        // results move up by one place.
        switch (criterion.kind) {
        case K::exitCode: results.append(evaluateExitCode(criterion, context)); break;
        case K::pathExists: results.append(evaluatePath(criterion, context, true)); break;
        case K::pathAbsent: results.append(evaluatePath(criterion, context, false)); break;
        case K::fileMoved: results.append(evaluateFileMoved(criterion, context)); break;
        case K::fileContentMatches: results.append(evaluateFileContent(criterion, context)); break;
        case K::packageInstalled: results.append(evaluatePackageInstalled(criterion, context)); break;
        case K::appLaunchable: results.append(evaluateAppLaunchable(criterion, context)); break;
        case K::processState: results.append(evaluateProcessState(criterion, context)); break;
        case K::serviceState: results.append(evaluateServiceState(criterion, context)); break;
        case K::portListening: results.append(evaluatePortListening(criterion, context)); break;
        case K::httpStatus: results.append(evaluateHTTPStatus(criterion, context)); break;
        case K::defaultsValue: results.append(evaluateDefaultsValue(criterion, context)); break;
        case K::gitState: results.append(evaluateGitState(criterion, context)); break;
        case K::mcpResult: results.append(evaluateMCPResult(criterion, context)); break;
        // No check is run for these two kinds, so `passed` stays false and no actual value is
        // given.
        case K::semanticQuality:
        case K::manualConfirmation:
            results.append(result(criterion, CriterionVerificationStatus::awaitingConfirmation, std::nullopt,
                                  QStringLiteral("Este critério exige confirmação humana ou avaliação semântica.")));
            break;
        }
    }
    return results;
}

} // namespace orv
