// Writing a result back or copying it, undo, grading, learning suggestions and the
// toast.
#include "quickassist/QuickAssistService.h"

#include "config/ConfigStore.h"
#include "config/QuickAssistSettings.h"
#include "quickassist/QuickAssistMetricsStore.h"
#include "quickassist/QuickAssistProfileStore.h"
#include "quickassist/QuickAssistRecentsStore.h"
#include "quickassist/QuickAssistServicePrivate.h"

#include <QMap>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace orv {

void QuickAssistService::copyToClipboard(const QString &text)
{
    // The panel breaks long words with zero-width spaces; a copy must not carry them.
    QString clean = text;
    clean.remove(QChar(0x200B));
    if (d->services.platform.copy)
        d->services.platform.copy(clean);
}

// Takes one of three ways: nothing to apply, copy only, or paste on the pool. `done` gets true for
// a copy-only result, but false for a failed paste even though the text was copied as a fallback.
void QuickAssistService::applyToSource(bool submit, std::function<void(bool)> done)
{
    const std::optional<QString> replaceable = replaceableText();
    if (!replaceable) {
        if (done)
            done(false);
        return;
    }
    const QString text = *replaceable;
    const QuickAssistApplyMode mode = applyMode();
    if (mode == QuickAssistApplyMode::copyOnly) {
        copyToClipboard(text);
        d->applied = QuickAssistAppliedRecord{d->originalText, text, mode, false};
        // Nothing is sent in this mode, so submit is passed as false whatever the caller asked
        // for, and the use is not graded.
        recordUse(text, false, false);
        // The Wayland hint is shown only when the platform cannot write back. An OCR session
        // copies by design, and a scope mismatch also gets the plain message.
        showToast(writesBack() || d->isOCR
                      ? QStringLiteral("Copiado")
                      : QStringLiteral("Copiado — no Wayland o Quick Assist não escreve em outros apps; cole com Ctrl+V"));
        if (done)
            done(true);
        return;
    }
    auto paste = d->services.platform.paste;
    const std::optional<QuickAssistSource> source = d->source;
    // The source and the original text are copied before the paste starts, because a new session
    // may replace both while the worker runs.
    const QString original = d->originalText;
    QPointer<QuickAssistService> self(this);
    QString clean = text;
    clean.remove(QChar(0x200B));
    // A missing paste function gives false and so ends in the same clipboard fallback as a paste
    // that failed.
    QtConcurrent::run([paste, clean, source, submit] { return paste ? paste(clean, source, submit) : false; })
        .then(this, [self, text, mode, submit, original, done](bool pasted) {
            if (!self)
                return;
            if (pasted) {
                // The record keeps the original text and whether it was submitted. undoApply needs
                // both, so the record is written only once the paste has succeeded.
                self->d->applied = QuickAssistAppliedRecord{original, text, mode, submit};
                self->recordUse(text, submit, true);
                Q_EMIT self->changed();
            } else {
                self->copyToClipboard(text);
                self->showToast(QStringLiteral("Não consegui escrever no app de origem — texto copiado"));
            }
            if (done)
                done(pasted);
        });
}

// Copies whatever currentOutput shows, which during a run is the part streamed so far. It does not
// go through recordUse, so no recent entry, metric or applied record is made.
void QuickAssistService::copyResult()
{
    const QString output = currentOutput();
    if (qaIsBlank(output))
        return;
    copyToClipboard(output);
    showToast(QStringLiteral("Copiado"));
}

void QuickAssistService::recordUse(const QString &result, bool submit, bool writesToSource)
{
    // Set so that endSession does not count the session as abandoned.
    d->didUseResult = true;
    const QString operation =
        d->lastActionLabel ? *d->lastActionLabel
                           : (d->lastAction ? label(*d->lastAction) : QStringLiteral("Pedido livre"));
    d->services.recents.record(d->originalText, result, operation,
                               d->source ? d->source->name : QStringLiteral("—"));
    // Seconds since the capture landed, not since the user asked for it; 2500 ms gives 2.5. A
    // session without a start time reports 0.
    const double seconds =
        d->sessionStartedAt ? double(d->sessionStartedAt->msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0 : 0.0;
    d->services.metrics.recordResultUsed(seconds, !d->adjustmentsThisSession.isEmpty());
    // Only a result written to the source is graded. The comparison with the generated proposal
    // tells whether it went in as produced or after edits.
    if (writesToSource)
        recordGrade(gradeForApply(submit, result, d->lastGeneratedProposal), result);
    evaluateLearningSuggestion();
}

// Sends the grade to the metrics and a fuller entry to the outcomes store. With no generated
// proposal, the applied text stands in for it.
void QuickAssistService::recordGrade(QuickAssistSuggestionGrade grade, const QString &applied)
{
    d->services.metrics.recordOutcome(grade);
    std::optional<QString> final;
    // The final text is passed on only for an okay grade whose text differs from the proposal. If
    // "A" was proposed and "B" applied with that grade, "A" is the proposal and "B" the final;
    // otherwise the final stays empty.
    if (grade == QuickAssistSuggestionGrade::okay && applied != d->lastGeneratedProposal)
        final = applied;
    // The action's own label comes first here, whereas recordUse prefers lastActionLabel. The two
    // stores can therefore name the same request differently.
    const QString action = d->lastAction ? label(*d->lastAction)
                                         : d->lastActionLabel.value_or(QStringLiteral("Pedido livre"));
    const QString proposal = d->lastGeneratedProposal.isEmpty() ? applied : d->lastGeneratedProposal;
    d->services.outcomes.record(grade, action, d->source ? d->source->name : QString(), d->originalText, proposal,
                                final);
}

void QuickAssistService::rejectCurrentSuggestion()
{
    if (!canRejectSuggestion())
        return;
    const QString rejected = qaIsBlank(d->draft) ? d->lastGeneratedProposal : d->draft;
    if (qaIsBlank(rejected))
        return;
    // A rejection is a verdict on the result, so it must not be counted as an abandon as well. The
    // flag set next makes canRejectSuggestion refuse a second rejection of the same suggestion.
    d->didUseResult = true;
    d->rejectedCurrentSuggestion = true;
    recordGrade(QuickAssistSuggestionGrade::bad, rejected);
    showToast(QStringLiteral("Anotei — esta não foi útil"));
    const bool hasAnother = std::any_of(d->followUps.cbegin(), d->followUps.cend(),
                                        [](const QuickAssistFollowUp &c) { return c.id == QStringLiteral("another"); });
    // Offers another attempt at the head of the follow-ups, unless it is already listed, so that
    // it does not appear twice.
    if (!hasAnother) {
        if (const auto another = QuickAssistFollowUp::byId(QStringLiteral("another")))
            d->followUps.prepend(d->services.profiles.resolved(*another));
    }
    Q_EMIT changed();
}

// Suggests a default when the same adjustment was asked for at least twice in this session. It
// needs a source with a bundle ID, and it stays quiet if that app already has a profile, so an
// existing preference is not put up for replacement.
void QuickAssistService::evaluateLearningSuggestion()
{
    if (!d->services.config.get(Settings::quickAssistLearnPreferences))
        return;
    if (!d->source || !d->source->bundleID || d->services.profiles.profile(d->source->bundleID))
        return;
    QMap<QString, int> counts; // sorted by label
    for (const QString &label : d->adjustmentsThisSession)
        ++counts[label];
    // The map runs in label order and the first label that qualifies wins, not the most frequent.
    // With "Formal" twice and "Mais curto" three times, "Formal" is suggested.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() < 2)
            continue;
        const QString name = d->source->name;
        d->learningSuggestion = LearningSuggestion{QStringLiteral("Você pediu “") + it.key() +
                                                       QStringLiteral("” mais de uma vez no ") + name +
                                                       QStringLiteral(". Usar como padrão aqui?"),
                                                   *d->source->bundleID, name, it.key()};
        Q_EMIT changed();
        return;
    }
}

void QuickAssistService::acceptLearningSuggestion()
{
    if (!d->learningSuggestion)
        return;
    // Copied first because the optional is reset before the toast still needs the app name. The
    // reset precedes showToast so that its changed signal finds the suggestion gone.
    const LearningSuggestion s = *d->learningSuggestion;
    d->services.profiles.setProfile({s.bundleID, s.appName, s.guidance});
    d->learningSuggestion.reset();
    showToast(QStringLiteral("Preferência salva para ") + s.appName);
}

// Only a paste that was not submitted can be undone: a copy changed nothing in the source, and
// sent text cannot be taken back there.
void QuickAssistService::undoApply(std::function<void(bool)> done)
{
    const std::optional<QuickAssistAppliedRecord> record = d->applied;
    if (!record || record->mode == QuickAssistApplyMode::copyOnly || record->didSubmit) {
        if (done)
            done(false);
        return;
    }
    auto undo = d->services.platform.undo;
    const std::optional<QuickAssistSource> source = d->source;
    QPointer<QuickAssistService> self(this);
    // Without an undo function or a source nothing is tried, and the result counts as a failure.
    QtConcurrent::run([undo, source] { return undo && source ? undo(source) : false; })
        .then(this, [self, record, done](bool undone) {
            if (!self)
                return;
            if (undone) {
                // Clearing the record makes a second undo return false at once. After a failure
                // the record stays, and the original text goes to the clipboard for the user to
                // paste by hand.
                self->d->applied.reset();
                self->d->services.metrics.recordUndo();
                self->showToast(QStringLiteral("Desfeito"));
            } else {
                self->copyToClipboard(record->originalText);
                self->showToast(QStringLiteral("Não consegui desfazer — texto original copiado"));
            }
            if (done)
                done(undone);
        });
}

// Emits changed as well as toastChanged. Callers such as the copy-only branch of applyToSource and
// acceptLearningSuggestion rely on that and do not signal their own changes.
void QuickAssistService::showToast(const QString &text)
{
    d->toast = text;
    d->toastTimer.start(); // a newer toast restarts the 1.8 s
    Q_EMIT toastChanged();
    Q_EMIT changed();
}

} // namespace orv
