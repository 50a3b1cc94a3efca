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

// intent
std::optional<QuickAssistAction> QuickAssistIntent::openingAction() const { return std::nullopt; }
QuickAssistContextPolicy QuickAssistContextPolicy::forAction(std::optional<QuickAssistAction>, bool, bool) { return {true, true}; }
QuickAssistContentKind QuickAssistIntent::contentKindOf(const QString &) { return QuickAssistContentKind::prose; }
QuickAssistSituation QuickAssistIntent::situationFor(const QuickAssistSignals &, QuickAssistContentKind) { return QuickAssistSituation::create; }
QuickAssistDirection QuickAssistIntent::directionOf(QuickAssistSituation) { return QuickAssistDirection::unknown; }
QuickAssistApplyMode QuickAssistIntent::applyModeFor(const QuickAssistSignals &, QuickAssistSituation) { return QuickAssistApplyMode::copyOnly; }
QList<QuickAssistAction> QuickAssistIntent::actionsFor(QuickAssistSituation, QuickAssistContentKind, const QuickAssistSignals &) { return {}; }
bool QuickAssistIntent::isConversation(const QuickAssistSignals &) { return false; }
bool QuickAssistIntent::shouldOfferAgentPrompt(const QuickAssistSignals &, QuickAssistSituation) { return false; }
bool QuickAssistIntent::mentionsAgentTool(const QString &) { return false; }
bool QuickAssistIntent::looksLikeAgentRequest(const QString &) { return false; }
bool QuickAssistIntent::needsTranslation(const QString &) { return false; }
bool QuickAssistIntent::isDedicatedAgentApp(const QuickAssistSignals &) { return false; }
bool QuickAssistIntent::isAgentTerminalSession(const QuickAssistSignals &) { return false; }
bool QuickAssistIntent::isAgentComposer(const QuickAssistSignals &) { return false; }
bool QuickAssistIntent::isTerminal(const QuickAssistSignals &) { return false; }
QuickAssistIntent QuickAssistIntent::classify(const QuickAssistSignals &) { return {}; }
QuickAssistIntent QuickAssistIntent::classifyOCR(const QuickAssistSignals &) { return {}; }

// framing
QString label(QuickAssistAudience) { return {}; }
QString guidance(QuickAssistAudience) { return {}; }
QuickAssistAudience inferAudience(const QuickAssistSignals &, QuickAssistSituation) { return QuickAssistAudience::unknown; }
QString label(QuickAssistReplyIntent) { return {}; }
QString instruction(QuickAssistReplyIntent) { return {}; }
QList<QuickAssistReplyIntent> primaryReplyIntents() { return {}; }
const QList<QuickAssistFollowUp> &QuickAssistFollowUp::catalog() { static const QList<QuickAssistFollowUp> c; return c; }
std::optional<QuickAssistFollowUp> QuickAssistFollowUp::byId(const QString &) { return std::nullopt; }
QList<QuickAssistFollowUp> QuickAssistFollowUp::suggestions(std::optional<QuickAssistAction>) { return {}; }
namespace QuickAssistScope {
QString label(QuickAssistApplyScope) { return {}; }
QuickAssistApplyScope infer(QuickAssistOrigin, const QString &, const std::optional<QuickAssistContext> &) { return QuickAssistApplyScope::selection; }
QList<QuickAssistApplyScope> options(const QString &, const std::optional<QuickAssistContext> &) { return {}; }
QString text(QuickAssistApplyScope, const QString &s, const std::optional<QuickAssistContext> &) { return s; }
bool isSingleWord(const QString &) { return false; }
qsizetype sentenceStart(const QString &) { return 0; }
qsizetype sentenceEnd(const QString &a) { return a.size(); }
} // namespace QuickAssistScope

// prompt
namespace QuickAssistPrompt {
QString system(const Options &) { return {}; }
LLMMessage userMessage(const QString &, const QString &, const std::optional<QuickAssistSource> &, const QList<QuickAssistScreenshot> &, const std::optional<QuickAssistContext> &) { return {}; }
LLMMessage followUpMessage(const QString &, bool) { return {}; }
bool looksConversational(const QString &) { return false; }
QString neutralised(const QString &d) { return d; }
} // namespace QuickAssistPrompt

// fidelity, diff
QString QuickAssistFidelityFinding::id() const { return detail; }
namespace QuickAssistFidelity {
QList<QuickAssistFidelityFinding> check(const QString &, const QString &) { return {}; }
QStringList facts(const QString &) { return {}; }
QString comparable(const QString &t) { return t; }
CommitmentLevel commitment(const QString &) { return CommitmentLevel::none; }
std::optional<QString> commitmentExcerpt(const QString &) { return std::nullopt; }
} // namespace QuickAssistFidelity
namespace QuickAssistTextDiff {
QList<Segment> segments(const QString &, const QString &) { return {}; }
int changeCount(const QString &, const QString &) { return 0; }
QStringList tokenize(const QString &) { return {}; }
} // namespace QuickAssistTextDiff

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

// stores
QuickAssistSuggestionGrade gradeForApply(bool, const QString &, const QString &) { return QuickAssistSuggestionGrade::okay; }

struct QuickAssistProfileStore::Private {
    QString path;
    QString style;
    QList<QuickAssistAppProfile> profiles;
    QList<QuickAssistCustomAction> actions;
    QMap<QString, QString> overrides;
    QMap<QString, QuickAssistFollowUpOverride> chips;
};
QuickAssistProfileStore &QuickAssistProfileStore::shared() { static QuickAssistProfileStore *s = nullptr; return *s; }
QuickAssistProfileStore::QuickAssistProfileStore(const QString &directory, StoreWriter &, QObject *parent) : QObject(parent), d(std::make_unique<Private>()) { d->path = directory; }
QuickAssistProfileStore::~QuickAssistProfileStore() = default;
QString QuickAssistProfileStore::filePath() const { return d->path; }
bool QuickAssistProfileStore::fileIsUnreadable() const { return false; }
const QString &QuickAssistProfileStore::personalStyle() const { return d->style; }
const QList<QuickAssistAppProfile> &QuickAssistProfileStore::appProfiles() const { return d->profiles; }
const QList<QuickAssistCustomAction> &QuickAssistProfileStore::customActions() const { return d->actions; }
const QMap<QString, QString> &QuickAssistProfileStore::actionInstructionOverrides() const { return d->overrides; }
const QMap<QString, QuickAssistFollowUpOverride> &QuickAssistProfileStore::followUpOverrides() const { return d->chips; }
std::optional<QuickAssistAppProfile> QuickAssistProfileStore::profile(const std::optional<QString> &) const { return std::nullopt; }
void QuickAssistProfileStore::setProfile(const QuickAssistAppProfile &) {}
void QuickAssistProfileStore::removeProfile(const QString &) {}
QList<QuickAssistCustomAction> QuickAssistProfileStore::actions(const std::optional<QString> &) const { return {}; }
void QuickAssistProfileStore::upsert(const QuickAssistCustomAction &) {}
void QuickAssistProfileStore::deleteAction(const QUuid &) {}
QString QuickAssistProfileStore::resolvedInstruction(QuickAssistAction a) const { return instruction(a); }
bool QuickAssistProfileStore::hasCustomInstruction(QuickAssistAction) const { return false; }
void QuickAssistProfileStore::setInstruction(const QString &, QuickAssistAction) {}
void QuickAssistProfileStore::resetInstruction(QuickAssistAction) {}
QuickAssistFollowUp QuickAssistProfileStore::resolved(const QuickAssistFollowUp &c) const { return c; }
bool QuickAssistProfileStore::hasCustomFollowUp(const QString &) const { return false; }
void QuickAssistProfileStore::setFollowUp(const QString &, const QString &, const QString &, const QuickAssistFollowUp &) {}
void QuickAssistProfileStore::resetFollowUp(const QString &) {}
void QuickAssistProfileStore::setPersonalStyle(const QString &) {}
QString QuickAssistProfileStore::promptBlock(const std::optional<QString> &, const std::optional<QString> &) const { return {}; }
void QuickAssistProfileStore::save() {}

struct QuickAssistOutcomeStore::Private { QString path; QList<QuickAssistOutcomeExample> examples; };
QuickAssistOutcomeStore &QuickAssistOutcomeStore::shared() { static QuickAssistOutcomeStore *s = nullptr; return *s; }
QuickAssistOutcomeStore::QuickAssistOutcomeStore(const QString &directory, StoreWriter &, std::function<QDateTime()>, QObject *parent) : QObject(parent), d(std::make_unique<Private>()) { d->path = directory; }
QuickAssistOutcomeStore::~QuickAssistOutcomeStore() = default;
QString QuickAssistOutcomeStore::filePath() const { return d->path; }
bool QuickAssistOutcomeStore::fileIsUnreadable() const { return false; }
const QList<QuickAssistOutcomeExample> &QuickAssistOutcomeStore::examples() const { return d->examples; }
void QuickAssistOutcomeStore::record(QuickAssistSuggestionGrade, const QString &, const QString &, const QString &, const QString &, const std::optional<QString> &) {}
void QuickAssistOutcomeStore::remove(const QUuid &) {}
void QuickAssistOutcomeStore::clear() {}
int QuickAssistOutcomeStore::goodCount() const { return 0; }
int QuickAssistOutcomeStore::okayCount() const { return 0; }
int QuickAssistOutcomeStore::badCount() const { return 0; }
std::optional<double> QuickAssistOutcomeStore::goodRate() const { return std::nullopt; }
QString QuickAssistOutcomeStore::promptBlock(std::optional<QuickAssistAction>) const { return {}; }
void QuickAssistOutcomeStore::save() {}

struct QuickAssistRecentsStore::Private { QString path; QList<QuickAssistRecent> entries; };
QuickAssistRecentsStore &QuickAssistRecentsStore::shared() { static QuickAssistRecentsStore *s = nullptr; return *s; }
QuickAssistRecentsStore::QuickAssistRecentsStore(const QString &directory, StoreWriter &, std::function<QDateTime()>, QObject *parent) : QObject(parent), d(std::make_unique<Private>()) { d->path = directory; }
QuickAssistRecentsStore::~QuickAssistRecentsStore() = default;
QString QuickAssistRecentsStore::filePath() const { return d->path; }
bool QuickAssistRecentsStore::fileIsUnreadable() const { return false; }
const QList<QuickAssistRecent> &QuickAssistRecentsStore::entries() const { return d->entries; }
void QuickAssistRecentsStore::record(const QString &, const QString &, const QString &, const QString &) {}
void QuickAssistRecentsStore::clear() {}

struct QuickAssistMetricsStore::Private { QString path; QuickAssistMetrics metrics; };
QuickAssistMetricsStore &QuickAssistMetricsStore::shared() { static QuickAssistMetricsStore *s = nullptr; return *s; }
QuickAssistMetricsStore::QuickAssistMetricsStore(const QString &directory, StoreWriter &, std::function<bool()>, QObject *parent) : QObject(parent), d(std::make_unique<Private>()) { d->path = directory; }
QuickAssistMetricsStore::~QuickAssistMetricsStore() = default;
QString QuickAssistMetricsStore::filePath() const { return d->path; }
const QuickAssistMetrics &QuickAssistMetricsStore::metrics() const { return d->metrics; }
void QuickAssistMetricsStore::recordSessionOpened() {}
void QuickAssistMetricsStore::recordRequest(std::optional<QuickAssistAction>, bool) {}
void QuickAssistMetricsStore::recordResultUsed(double, bool) {}
void QuickAssistMetricsStore::recordAbandon() {}
void QuickAssistMetricsStore::recordUndo() {}
void QuickAssistMetricsStore::recordOutcome(QuickAssistSuggestionGrade) {}
void QuickAssistMetricsStore::reset() {}
void QuickAssistMetricsStore::persist() {}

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
