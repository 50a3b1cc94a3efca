#pragma once
// The input toolbar's choices without a window: the provider, model and approval-mode
// chips of the active tab and what picking one does (the tab changes, and the choice
// becomes the default of new tabs) and the context-size gauge (the quick actions are the
// active tab's kind's). GUI thread where it reads the bar's models.
#include "ai/ContextEstimator.h"
#include "models/ApprovalMode.h"
#include "models/FileAttachment.h"
#include "models/ProviderType.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orv {

class ProviderAvailability;
class TabListState;
class TerminalSessionManager;
struct InputBarModels;

namespace InputToolbarLogic {

// The available providers, or all three when none is (or there is no check).
QList<ProviderType> providerOptions(const ProviderAvailability *availability);
QStringList modelOptions(const ProviderAvailability *availability, ProviderType provider);
// The model area while the list is empty: "Validando modelos…" while the first check
// runs, else nothing.
bool isValidatingModels(const ProviderAvailability *availability);

// The active tab takes the provider and a model of it (the configured one when
// available, else the first available, else the provider's default); the provider
// becomes "defaultProvider".
void chooseProvider(const InputBarModels &models, ProviderType provider);
// The active tab takes the model; it becomes the tab's provider's model setting.
void chooseModel(const InputBarModels &models, const QString &model);
// The active tab takes the mode; it becomes "defaultApprovalMode".
void chooseApprovalMode(const InputBarModels &models, ApprovalMode mode);

// ---- Context-size gauge ------------------------------------------------------------------
using Breakdown = ContextEstimator::Breakdown;
// The estimate of the active tab's next request with the bar's text and attachments; the
// terminal part is read from the shell that the tab's typed lines reach.
Breakdown contextBreakdown(const InputBarModels &models, const TabListState &tabList, TerminalSessionManager &shells,
                           const QString &inputText, const QList<FileAttachment> &attachments);
qint64 usedTokens(const Breakdown &b);
double fill(const Breakdown &b);
QString color(const Breakdown &b); // "green", "yellow", "orange", "red"
QString percentLabel(const Breakdown &b);
QString tokensLabel(const Breakdown &b);
QString tooltipText(const Breakdown &b);

} // namespace InputToolbarLogic

} // namespace orv
