// The derived views of a session: provider and model, the texts a request and a
// write-back use, the actions offered and the context labels.
#include "quickassist/QuickAssistService.h"

#include "ai/ModelCapabilities.h"
#include "ai/ProviderSettings.h"
#include "config/ConfigStore.h"
#include "config/QuickAssistSettings.h"
#include "quickassist/QuickAssistFidelity.h"
#include "quickassist/QuickAssistProfileStore.h"
#include "quickassist/QuickAssistServicePrivate.h"

#include <QHostAddress>
#include <QUrl>

namespace orv {

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The instruction task() returns in place of the usual askScreen one when the region has no text
// and the model can see it.
const QString kDescribeImage = QStringLiteral(
    "Descreva o que esta imagem mostra, em português. Cubra o assunto, os elementos visíveis, textos legíveis e o "
    "contexto aparente.\nDistinga o que se vê do que se infere. Se algo estiver ilegível, diga isso em vez de "
    "adivinhar.\nNão invente nomes, datas, marcas ou fatos que a imagem não sustente.");

} // namespace

// The provider chosen for Quick Assist wins over the general default. If neither gives a usable
// value, the answer is Ollama.
ProviderType QuickAssistService::providerType() const
{
    ConfigStore &config = d->services.config;
    if (const auto chosen = config.get(Settings::quickAssistProvider))
        return *chosen;
    if (const auto stored = config.text(Settings::defaultProvider.key)) {
        // The stored text may name no known provider. The conversion then yields nothing, and
        // control falls through to Ollama.
        if (const auto type = fromRaw<ProviderType>(*stored))
            return *type;
    }
    return ProviderType::ollama;
}

// An empty stored address counts as not set, so callers always get a non-empty string to parse.
QString QuickAssistService::ollamaBaseURL() const
{
    const auto stored = d->services.config.text(Settings::ollamaBaseURL.key);
    return stored && !stored->isEmpty() ? *stored : QStringLiteral("http://localhost:11434");
}

QString QuickAssistService::providerLabel() const
{
    switch (providerType()) {
    case ProviderType::ollama:
        // Only a server on this machine is local; any other Ollama is named as such.
        return isLoopbackHost(QUrl(ollamaBaseURL()).host()) ? QStringLiteral("Local") : QStringLiteral("Ollama");
    case ProviderType::openAI: return QStringLiteral("OpenAI");
    case ProviderType::gemini: return QStringLiteral("Gemini");
    }
    // Reached only with a value outside the enum. The switch has no default, so a compiler can
    // warn when a provider is added and not handled here.
    return {};
}

std::optional<QString> QuickAssistService::providerWarning() const
{
    if (providerType() != ProviderType::ollama)
        return std::nullopt;
    const QUrl url(ollamaBaseURL());
    if (url.scheme().compare(QStringLiteral("http"), Qt::CaseInsensitive) == 0 && !isLoopbackHost(url.host()))
        return QStringLiteral("O Ollama em %1 é remoto e sem criptografia (http): o texto viaja aberto pela rede.")
            .arg(url.host());
    return std::nullopt;
}

// Checks only that a key is present, not that the provider accepts it. A key made of spaces counts
// as missing, and Ollama needs none.
bool QuickAssistService::providerIsConfigured() const
{
    switch (providerType()) {
    case ProviderType::ollama: return true;
    case ProviderType::openAI: return !d->services.config.secret(Settings::openAIAPIKey).trimmed().isEmpty();
    case ProviderType::gemini: return !d->services.config.secret(Settings::geminiAPIKey).trimmed().isEmpty();
    }
    return false;
}

// The Quick Assist model is returned whatever the provider is, so it stays in force when the
// provider changes. Without it, each provider falls back to its own default, and for Ollama a
// non-empty stored model comes first.
QString QuickAssistService::effectiveModel() const
{
    if (const auto model = d->services.config.get(Settings::quickAssistModel))
        return *model;
    switch (providerType()) {
    case ProviderType::ollama: {
        const auto stored = d->services.config.text(Settings::ollamaModel.key);
        return stored && !stored->isEmpty() ? *stored : QStringLiteral("qwen2.5-coder:7b");
    }
    case ProviderType::openAI: return QStringLiteral("gpt-4.1");
    case ProviderType::gemini: return QStringLiteral("gemini-2.5-flash");
    }
    return {};
}

// Worked out from the current model on each call. Switching models in mid-session therefore
// changes the images sent and the actions offered.
bool QuickAssistService::supportsVision() const
{
    return capabilities(effectiveModel()).supportsVision;
}

// Returns at most two images, the picked region before the wider screenshot. A text-only model
// gets an empty list even when both are held.
QList<QuickAssistScreenshot> QuickAssistService::visionImages() const
{
    QList<QuickAssistScreenshot> images;
    if (!supportsVision())
        return images;
    if (d->region)
        images.append(*d->region);
    // The option is tested as well as the picture, because setIncludeScreenshot(false) does not
    // discard a shot already taken.
    if (d->includeScreenshot && d->screenshot)
        images.append(*d->screenshot);
    return images;
}

bool QuickAssistService::writesBack() const
{
    // A platform that supplies no such check is taken as able to write back; only an explicit
    // false turns writing off.
    return !d->services.platform.canWriteBack || d->services.platform.canWriteBack();
}

bool QuickAssistService::hasText() const
{
    return !qaIsBlank(d->originalText);
}

// Derived from the scope on every call, so a scope change shows up at once. Anything that needs
// the text as it stood at request time has to go through comparisonText.
QString QuickAssistService::workingText() const
{
    return QuickAssistScope::text(d->scope, d->originalText, d->context);
}

// Prefers the text stored for the request over the live one, so that a later scope change does not
// shift the baseline for the diff and the fidelity check. Without a stored text it uses the
// working text.
QString QuickAssistService::comparisonText() const
{
    return qaIsBlank(d->requestBaseText) ? workingText() : d->requestBaseText;
}

// The turns decide whether there is anything to write back; a draft alone is not enough. Once
// there is, a non-blank draft replaces the text found in the turns, so the user's edits are what
// gets applied.
std::optional<QString> QuickAssistService::replaceableText() const
{
    const auto r = QuickAssistDraft::replaceableText(d->turns);
    if (!r)
        return std::nullopt;
    return qaIsBlank(d->draft) ? *r : d->draft;
}

// While a request runs, the streamed text is returned even if it is still empty, so an older draft
// does not show as the new answer. Afterwards the draft comes first, then the last turn's
// response.
QString QuickAssistService::currentOutput() const
{
    if (d->phase.is(QuickAssistPhase::Kind::running))
        return d->streamingText;
    if (!qaIsBlank(d->draft))
        return d->draft;
    if (!d->turns.isEmpty())
        return d->turns.back().response;
    return {};
}

// Compares without surrounding whitespace, so a trailing newline is not an edit. With no generated
// proposal there is nothing to differ from, and the answer is false.
bool QuickAssistService::draftWasEdited() const
{
    return !d->lastGeneratedProposal.isEmpty() && qaTrimmed(d->draft) != qaTrimmed(d->lastGeneratedProposal);
}

bool QuickAssistService::canRejectSuggestion() const
{
    return !d->phase.is(QuickAssistPhase::Kind::running) && !qaIsBlank(currentOutput()) &&
           !d->rejectedCurrentSuggestion;
}

// Needs a source text to compare with, hence no diff in the create situation. The comparison is
// exact, so unlike in draftWasEdited a difference in whitespace alone is enough.
bool QuickAssistService::canShowDiff() const
{
    return hasText() && !qaIsBlank(d->draft) && d->draft != comparisonText() &&
           d->intent.situation != QuickAssistSituation::create;
}

QList<QuickAssistFidelityFinding> QuickAssistService::fidelityFindings() const
{
    // A reply or a newly written text is not a version of the original, so differences from it
    // would not be findings. An empty lastAction matches neither action, so such requests are
    // still checked.
    if (qaIsBlank(d->draft) || d->intent.situation == QuickAssistSituation::create ||
        d->lastAction == QuickAssistAction::reply || d->lastAction == QuickAssistAction::write)
        return {};
    return QuickAssistFidelity::check(comparisonText(), d->draft);
}

// Narrows the mode the intent asks for; it can only turn it into copyOnly. A region read from the
// screen has no field to write into.
QuickAssistApplyMode QuickAssistService::applyMode() const
{
    if (d->isOCR || !writesBack())
        return QuickAssistApplyMode::copyOnly;
    // Replacing overwrites just the captured selection. If "b" was selected but the scope yields
    // "a b c", pasting the new version of all three over "b" would leave the old "a" and "c"
    // around it, so the result is copied instead.
    if (d->intent.applyMode == QuickAssistApplyMode::replaceSelection && workingText() != d->originalText)
        return QuickAssistApplyMode::copyOnly;
    return d->intent.applyMode;
}

QList<QuickAssistApplyScope> QuickAssistService::scopeOptions() const
{
    if (d->isOCR)
        return {};
    return QuickAssistScope::options(d->originalText, d->context);
}

bool QuickAssistService::showsReplyIntents() const
{
    return d->intent.situation == QuickAssistSituation::replyIncoming && hasText();
}

bool QuickAssistService::describesImage() const
{
    // The region is an image subject only when recognition found no text. displayLabel, task and
    // shouldAutoDescribeImage share this test, so the label shown and the instruction sent agree.
    return d->region && supportsVision() && !hasText();
}

bool QuickAssistService::shouldAutoDescribeImage() const
{
    return d->isOCR && describesImage();
}

// Keeps the order the intent gave and drops actions that have nothing to work on. With blank text
// but a region the model can read, explain, summarize and findProblem stay, as do write and
// askScreen.
QList<QuickAssistAction> QuickAssistService::primaryActions() const
{
    const bool text = hasText();
    const bool imageReadable = d->region && supportsVision();
    QList<QuickAssistAction> out;
    for (QuickAssistAction a : d->intent.primaryActions) {
        const bool imageAction = a == QuickAssistAction::explain || a == QuickAssistAction::summarize ||
                                 a == QuickAssistAction::findProblem;
        if (text || a == QuickAssistAction::write || a == QuickAssistAction::askScreen || (imageReadable && imageAction))
            out.append(a);
    }
    return out;
}

// Offers what primaryActions left out, so no action appears in both lists. It depends on the
// filtered list, not on the intent's own one.
QList<QuickAssistAction> QuickAssistService::overflowActions() const
{
    const QList<QuickAssistAction> primary = primaryActions();
    const bool text = hasText();
    const bool vision = supportsVision();
    QList<QuickAssistAction> out;
    for (QuickAssistAction a : quickAssistAllActions()) {
        if (primary.contains(a))
            continue;
        if (text || a == QuickAssistAction::write || a == QuickAssistAction::askScreen) {
            // Here askScreen also needs a vision model and an image source. The screenshot option
            // is enough for that, even while the shot is still being taken.
            if (a != QuickAssistAction::askScreen || (vision && (d->includeScreenshot || d->region)))
                out.append(a);
        } else if (d->region && vision &&
                   (a == QuickAssistAction::explain || a == QuickAssistAction::summarize ||
                    a == QuickAssistAction::findProblem)) {
            out.append(a);
        }
    }
    return out;
}

QList<QuickAssistCustomAction> QuickAssistService::customActions() const
{
    if (!hasText())
        return {};
    return d->services.profiles.actions(d->source ? d->source->bundleID : std::nullopt);
}

QString QuickAssistService::displayLabel(QuickAssistAction action) const
{
    if (action == QuickAssistAction::askScreen && describesImage())
        return QStringLiteral("Descrever imagem");
    return label(action);
}

QString QuickAssistService::task(QuickAssistAction action) const
{
    if (action == QuickAssistAction::askScreen && describesImage())
        return kDescribeImage;
    return d->services.profiles.resolvedInstruction(action);
}

QString QuickAssistService::originLabel(QuickAssistOrigin origin)
{
    switch (origin) {
    case QuickAssistOrigin::selection: return QStringLiteral("Seleção");
    case QuickAssistOrigin::cursorParagraph: return QStringLiteral("Parágrafo do cursor");
    case QuickAssistOrigin::fieldValue: return QStringLiteral("Campo atual");
    case QuickAssistOrigin::windowContent: return QStringLiteral("Conteúdo da janela");
    case QuickAssistOrigin::clipboard: return QStringLiteral("Área de transferência");
    case QuickAssistOrigin::screenText: return QStringLiteral("Texto da tela");
    case QuickAssistOrigin::none: return QStringLiteral("Nada capturado");
    }
    return {};
}

// The sources recorded in lastContextSources come first. Until there are some, the label is
// guessed from what was captured: text by its origin, otherwise the region if the model can see
// it.
QStringList QuickAssistService::contextSources() const
{
    if (!d->lastContextSources.isEmpty())
        return d->lastContextSources;
    if (hasText())
        return {originLabel(d->intent.origin)};
    if (d->region && supportsVision())
        return {QStringLiteral("Recorte da tela")};
    return {};
}

QString QuickAssistService::contextSummary() const
{
    const QStringList sources = contextSources();
    return sources.isEmpty() ? QStringLiteral("Nenhum conteúdo capturado") : sources.join(QStringLiteral(" + "));
}

} // namespace orv
