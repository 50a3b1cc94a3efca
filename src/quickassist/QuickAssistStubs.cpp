// Bodies still to come; each moves to its own file as it is built.
#include "quickassist/ContextScreenshot.h"
#include "quickassist/QuickAssistFidelity.h"
#include "quickassist/QuickAssistFraming.h"
#include "quickassist/QuickAssistIntent.h"
#include "quickassist/QuickAssistMetricsStore.h"
#include "quickassist/QuickAssistOutcomeStore.h"
#include "quickassist/QuickAssistProfileStore.h"
#include "quickassist/QuickAssistPrompt.h"
#include "quickassist/QuickAssistRecentsStore.h"
#include "quickassist/QuickAssistService.h"
#include "quickassist/QuickAssistTextDiff.h"
#include "quickassist/ScreenOCR.h"
#include "quickassist/QuickAssistProfileStore.h"

namespace orv {

// OCR, screenshot
bool ScreenOCRTextQuality::isUseful(const QString &, const QList<Fragment> &) { return false; }
namespace ScreenOCR {
QImage grabScreen() { return {}; }
std::optional<Result> resultFor(const QImage &) { return std::nullopt; }
Recognition recognize(const QImage &) { return {}; }
QString assemble(QList<Observation>) { return {}; }
QString stripPeripheralNoise(const QString &t) { return t; }
} // namespace ScreenOCR
namespace ContextScreenshot {
QImage scaledDown(const QImage &i) { return i; }
std::optional<QuickAssistScreenshot> encode(const QImage &) { return std::nullopt; }
std::optional<QuickAssistScreenshot> captureScreen(const QRect &, const QList<QRect> &) { return std::nullopt; }
} // namespace ContextScreenshot

} // namespace orv

namespace orv {
QuickAssistService &QuickAssistService::shared() { static QuickAssistService *s = nullptr; return *s; }
void QuickAssistService::startSession(std::function<void()>) {}
void QuickAssistService::startOCRSession(std::function<void(bool)>) {}
void QuickAssistService::endSession() {}
void QuickAssistService::cancelWork() {}
void QuickAssistService::resetSession() {}
void QuickAssistService::loadScreenshot() {}
void QuickAssistService::setIncludeScreenshot(bool) {}
void QuickAssistService::confirmSensitivePrompt() {}
void QuickAssistService::declineSensitivePrompt() {}
ProviderType QuickAssistService::providerType() const { return ProviderType::ollama; }
QString QuickAssistService::providerLabel() const { return {}; }
QString QuickAssistService::effectiveModel() const { return {}; }
bool QuickAssistService::supportsVision() const { return false; }
bool QuickAssistService::hasText() const { return false; }
QString QuickAssistService::workingText() const { return {}; }
QString QuickAssistService::comparisonText() const { return {}; }
std::optional<QString> QuickAssistService::replaceableText() const { return std::nullopt; }
QString QuickAssistService::currentOutput() const { return {}; }
bool QuickAssistService::draftWasEdited() const { return false; }
bool QuickAssistService::canRejectSuggestion() const { return false; }
bool QuickAssistService::canShowDiff() const { return false; }
QList<QuickAssistFidelityFinding> QuickAssistService::fidelityFindings() const { return {}; }
QuickAssistApplyMode QuickAssistService::applyMode() const { return QuickAssistApplyMode::copyOnly; }
QList<QuickAssistApplyScope> QuickAssistService::scopeOptions() const { return {}; }
bool QuickAssistService::showsReplyIntents() const { return false; }
bool QuickAssistService::shouldAutoDescribeImage() const { return false; }
QList<QuickAssistAction> QuickAssistService::primaryActions() const { return {}; }
QList<QuickAssistAction> QuickAssistService::overflowActions() const { return {}; }
QList<QuickAssistCustomAction> QuickAssistService::customActions() const { return {}; }
QString QuickAssistService::displayLabel(QuickAssistAction a) const { return label(a); }
QStringList QuickAssistService::contextSources() const { return {}; }
QString QuickAssistService::contextSummary() const { return {}; }
QString QuickAssistService::originLabel(QuickAssistOrigin) { return {}; }
void QuickAssistService::run(QuickAssistAction) {}
void QuickAssistService::run(const QuickAssistFollowUp &) {}
void QuickAssistService::run(const QuickAssistCustomAction &) {}
void QuickAssistService::runFreeform(const QString &) {}
void QuickAssistService::retryLast() {}
void QuickAssistService::cancelRun() {}
void QuickAssistService::dispatchRequest(const QString &, const QString &, const QString &, bool, std::optional<QuickAssistAction>) {}
QString QuickAssistService::cleanup(const QString &a) { return a; }
void QuickAssistService::applyToSource(bool, std::function<void(bool)>) {}
void QuickAssistService::copyResult() {}
void QuickAssistService::undoApply(std::function<void(bool)>) {}
void QuickAssistService::rejectCurrentSuggestion() {}
void QuickAssistService::acceptLearningSuggestion() {}
} // namespace orv
