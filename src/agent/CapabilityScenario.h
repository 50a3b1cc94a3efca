#pragma once
// One entry of the capability catalogue: a kind of request users make of the agent,
// how well the application serves it (natively, only by composing shell commands, or
// not at all), the words that recognise it, what a plan for it may and may not hold,
// its risk, the approval it expects, how success is proved and how it is undone.
#include "models/ExecutionStep.h"
#include "models/RiskLevel.h"
#include "models/SuccessCriterion.h"
#include "models/TabMode.h"
#include "platform/RawEnum.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orv {

enum class CapabilityCategory {
    files,
    photos,
    spreadsheets,
    productivity,
    system,
    applications,
    services,
    macOSConfiguration, // the desktop's own settings; the raw value is the catalogue's
    development,
    gitAndRelease,
    azureDevOps,
    postgres,
    communication,
    browser,
    automation,
    media,
    destructive,
};

enum class CapabilityStatus { ready, partial, gap };
enum class CapabilityApprovalExpectation { automatic, ask, explicit_ };
enum class CapabilityFixture {
    temporaryFileTree,
    mockBrew,
    mockService,
    mockDefaults,
    temporaryGitRepository,
    mockMCP,
    mockBrowser,
    destructiveSandbox,
};

struct CapabilityScenario {
    QString id;
    CapabilityCategory category = CapabilityCategory::files;
    CapabilityStatus status = CapabilityStatus::ready;
    QStringList keywords;
    QStringList negativeKeywords;
    QStringList requestExamples;
    QList<TabMode> supportedTabModes;
    QStringList requiredContext;
    bool readBeforeWrite = true; // false: the scenario only reads
    QList<ExecutionStepKind> expectedStepKinds;
    QList<ExecutionStepKind> forbiddenStepKinds;
    RiskLevel risk = RiskLevel::readOnly;
    CapabilityApprovalExpectation approvalExpectation = CapabilityApprovalExpectation::automatic;
    QList<SuccessCriterion::Kind> successCriteria;
    QString rollbackOrCleanup;
    bool offlineCapable = false;
    bool needsNetwork = false;
    bool needsSudo = false;
    bool needsTCC = false; // a privacy permission of another system; carried only
    bool needsMCP = false;
    CapabilityFixture fixture = CapabilityFixture::temporaryFileTree;
    QStringList expectedLiveFeedback;
    QString compatibilityNote;

    bool operator==(const CapabilityScenario &) const = default;
};

template <>
struct RawEnum<CapabilityCategory> {
    using C = CapabilityCategory;
    static constexpr std::pair<C, std::string_view> table[] = {
        {C::files, "files"},
        {C::photos, "photos"},
        {C::spreadsheets, "spreadsheets"},
        {C::productivity, "productivity"},
        {C::system, "system"},
        {C::applications, "applications"},
        {C::services, "services"},
        {C::macOSConfiguration, "macOSConfiguration"},
        {C::development, "development"},
        {C::gitAndRelease, "gitAndRelease"},
        {C::azureDevOps, "azureDevOps"},
        {C::postgres, "postgres"},
        {C::communication, "communication"},
        {C::browser, "browser"},
        {C::automation, "automation"},
        {C::media, "media"},
        {C::destructive, "destructive"}};
};

template <>
struct RawEnum<CapabilityStatus> {
    using S = CapabilityStatus;
    static constexpr std::pair<S, std::string_view> table[] = {
        {S::ready, "ready"}, {S::partial, "partial"}, {S::gap, "gap"}};
};

template <>
struct RawEnum<CapabilityApprovalExpectation> {
    using A = CapabilityApprovalExpectation;
    static constexpr std::pair<A, std::string_view> table[] = {
        {A::automatic, "automatic"}, {A::ask, "ask"}, {A::explicit_, "explicit"}};
};

template <>
struct RawEnum<CapabilityFixture> {
    using F = CapabilityFixture;
    static constexpr std::pair<F, std::string_view> table[] = {
        {F::temporaryFileTree, "temporaryFileTree"}, {F::mockBrew, "mockBrew"},
        {F::mockService, "mockService"},             {F::mockDefaults, "mockDefaults"},
        {F::temporaryGitRepository, "temporaryGitRepository"}, {F::mockMCP, "mockMCP"},
        {F::mockBrowser, "mockBrowser"},             {F::destructiveSandbox, "destructiveSandbox"}};
};

} // namespace orv
