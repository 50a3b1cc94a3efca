/*
 * Supplies the settings pane with values, menus and finished texts, without touching a widget.
 * load() gathers configuration and profile drafts into one Values. The model functions settle what
 * an unset choice means, and the figure functions send counts through rate() and percent(), so
 * that a missing base shows as a dash. The bundle functions turn a list into editor text and back.
 */
#include "ui/quickassist/QuickAssistSettingsLogic.h"

#include "ai/ModelCapabilities.h"
#include "ai/ProviderAvailability.h"
#include "ai/ProviderSettings.h"
#include "config/ConfigStore.h"
#include "config/QuickAssistSettings.h"
#include "quickassist/QuickAssistFraming.h"
#include "quickassist/QuickAssistMetricsStore.h"
#include "quickassist/QuickAssistProfileStore.h"

#include <QRegularExpression>

#include <cmath>

namespace orv::QuickAssistSettingsLogic {

// The result is a snapshot: later changes to the stores do not reach it, and editing it changes
// nothing stored.
Values load(const ConfigStore &config, const QuickAssistProfileStore &profiles, QuickAssistAction editingAction,
            const QString &editingFollowUpID)
{
    Values v;
    v.enabled = config.get(Settings::quickAssistEnabled);
    v.keyCode = config.get(Settings::quickAssistKeyCode);
    v.modifiers = config.get(Settings::quickAssistModifiers);
    v.includeScreenshot = config.get(Settings::quickAssistIncludeScreenshot);
    v.defaultAction = config.get(Settings::quickAssistDefaultAction);
    v.ocrEnabled = config.get(Settings::ocrEnabled);
    v.ocrKeyCode = config.get(Settings::ocrKeyCode);
    v.ocrModifiers = config.get(Settings::ocrModifiers);
    v.contextChars = config.get(Settings::quickAssistContextChars);
    v.provider = config.get(Settings::quickAssistProvider);
    v.model = config.get(Settings::quickAssistModel);
    v.sensitiveGuard = config.get(Settings::quickAssistSensitiveGuard);
    v.learnPreferences = config.get(Settings::quickAssistLearnPreferences);
    v.metricsEnabled = config.get(Settings::quickAssistMetricsEnabled);
    v.personalStyle = profiles.personalStyle();
    v.actionDraft = profiles.resolvedInstruction(editingAction);
    // An unknown or empty id still gives drafts, those of the first catalogue chip.
    const QuickAssistFollowUp chip = profiles.resolved(selectedFollowUp(editingFollowUpID));
    v.followUpLabelDraft = chip.label;
    v.followUpInstructionDraft = chip.instruction;
    return v;
}

QuickAssistFollowUp selectedFollowUp(const QString &editingFollowUpID)
{
    const QList<QuickAssistFollowUp> &catalog = QuickAssistFollowUp::catalog();
    for (const QuickAssistFollowUp &chip : catalog) {
        if (chip.id == editingFollowUpID)
            return chip;
    }
    // Relies on a catalogue with at least one entry; first() must not be called on an empty list.
    return catalog.first();
}

ProviderType effectiveProvider(const ConfigStore &config, const std::optional<ProviderType> &provider)
{
    if (provider)
        return *provider;
    // The stored text is compared as it stands, case included. An absent value or one matching
    // neither name ends at ollama.
    const std::optional<QString> stored = config.text(Settings::defaultProvider.key);
    if (stored == QStringLiteral("openAI"))
        return ProviderType::openAI;
    if (stored == QStringLiteral("gemini"))
        return ProviderType::gemini;
    return ProviderType::ollama;
}

QString automaticModelName(const ConfigStore &config, ProviderType provider)
{
    switch (provider) {
    case ProviderType::ollama:
        // The fallback name stands in only for an absent setting; an empty text would be returned
        // as it is.
        return config.text(Settings::ollamaModel.key).value_or(QStringLiteral("qwen2.5-coder:7b"));
    case ProviderType::openAI: return QStringLiteral("gpt-4.1");
    case ProviderType::gemini: break;
    }
    return QStringLiteral("gemini-2.5-flash");
}

QStringList modelItems(const ProviderAvailability *availability, ProviderType provider)
{
    // `availability` may be null, which counts like an empty list and leads to the catalogue.
    QStringList models = availability ? availability->availableModels(provider) : QStringList();
    if (models.isEmpty())
        models = modelCatalogue(provider);
    return models;
}

QList<ContextChoice> contextChoices()
{
    // The third entry matches the 6000 that Values starts with; changing one without the other
    // leaves that start value without a choice.
    return {{QStringLiteral("Desligado"), 0},
            {QStringLiteral("Curto (~2 mil caracteres)"), 2000},
            {QStringLiteral("Médio (~6 mil caracteres)"), 6000},
            {QStringLiteral("Longo (~16 mil caracteres)"), 16000}};
}

QString percent(std::optional<double> share)
{
    if (!share)
        return QStringLiteral("—");
    // Halves round away from zero: 0.125 gives 13%. Nothing is capped, so a share above 1 shows
    // more than 100%.
    return QString::number(qint64(std::round(*share * 100))) + QLatin1Char('%');
}

std::optional<double> rate(qint64 numerator, qint64 denominator)
{
    // No base is different from no hits: 0 of 0 shows a dash, 0 of 5 shows 0%.
    if (denominator < 1)
        return std::nullopt;
    return double(numerator) / double(denominator);
}

QList<Figure> usageFigures(const QuickAssistMetrics &m)
{
    // Undos are measured against the sessions whose result was used, the other two shares against
    // all sessions with a request. With 20 sessions, 8 used and 2 undos, the figures are 40% used
    // and 25% undone, not 10%.
    return {{QString::number(m.sessionsWithRequest), QStringLiteral("Sessões")},
            {percent(rate(m.sessionsWithResultUsed, m.sessionsWithRequest)), QStringLiteral("Resultado usado")},
            {percent(rate(m.sessionsAbandoned, m.sessionsWithRequest)), QStringLiteral("Abandonadas")},
            {percent(rate(m.undos, m.sessionsWithResultUsed)), QStringLiteral("Desfeitas")}};
}

QList<Figure> gradeFigures(const QuickAssistMetrics &m)
{
    // The base is the graded results only. Each share is rounded by itself, so a row need not add
    // up to 100: one of each grade shows 33% three times.
    const qint64 total = m.acceptedAsIs + m.appliedWithEdits + m.rejected;
    return {{percent(rate(m.acceptedAsIs, total)), QStringLiteral("Boa")},
            {percent(rate(m.appliedWithEdits, total)), QStringLiteral("Ajustou")},
            {percent(rate(m.rejected, total)), QStringLiteral("Ruim")}};
}

std::optional<QString> averageTimeLine(const QuickAssistMetrics &m)
{
    if (m.usefulResultSamples < 1)
        return std::nullopt;
    // secondsToUsefulResult is a sum over the samples: 50 seconds over 4 samples is 12.5 and shows
    // as 13 s.
    const qint64 seconds = qint64(std::round(m.secondsToUsefulResult / double(m.usefulResultSamples)));
    return QStringLiteral("Tempo médio até usar o resultado: %1 s").arg(seconds);
}

const QList<KnownApp> &knownApps()
{
    // Built once on the first call and kept, so the returned reference stays valid for callers.
    static const QList<KnownApp> apps{
        {QStringLiteral("Microsoft Teams"), QStringLiteral("com.microsoft.teams2")},
        {QStringLiteral("Slack"), QStringLiteral("com.tinyspeck.slackmacgap")},
        {QStringLiteral("Mail"), QStringLiteral("com.apple.mail")},
        {QStringLiteral("Mensagens"), QStringLiteral("com.apple.MobileSMS")},
        {QStringLiteral("WhatsApp"), QStringLiteral("net.whatsapp.WhatsApp")},
        {QStringLiteral("Outlook"), QStringLiteral("com.microsoft.Outlook")}};
    return apps;
}

std::optional<QString> knownAppName(const QString &bundleID)
{
    for (const KnownApp &app : knownApps()) {
        // Case counts: "com.apple.Mail" does not find the entry "com.apple.mail".
        if (app.bundle == bundleID)
            return app.name;
    }
    return std::nullopt;
}

// parseBundlesText() gives the same list back as long as no id is empty, contains a line break or
// has outer spaces or tabs. An empty list becomes an empty text and returns as an empty list.
QString bundlesText(const QStringList &ids)
{
    return ids.join(QLatin1Char('\n'));
}

QStringList parseBundlesText(const QString &text)
{
    // The pair \r\n stands first so that it is taken as one break, not two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\n\r\u0085\u2028\u2029\v\f]"));
    QStringList ids;
    for (QString piece : text.split(lineBreak)) {
        qsizetype from = 0;
        qsizetype to = piece.size();
        while (from < to && (piece.at(from) == u' ' || piece.at(from) == u'\t'))
            ++from;
        while (to > from && (piece.at(to - 1) == u' ' || piece.at(to - 1) == u'\t'))
            --to;
        // Order and duplicates are kept. "  a.b \r\n\n\tc.d" splits into three pieces, of which
        // the empty middle one is dropped, leaving "a.b" and "c.d".
        if (to > from)
            ids.append(piece.mid(from, to - from));
    }
    return ids;
}

} // namespace orv::QuickAssistSettingsLogic
