#pragma once
// The capability catalogue (the application resource "CapabilityScenarios.json") and
// the one scenario that best fits a request in a tab, with the guidance block that tells
// the model what the application can and cannot do for it. The approval decision asks
// again: a scenario that expects explicit approval keeps its plan from running unasked.
//
// The resource is read once per process. A catalogue that cannot be read or decoded is
// logged, and the decision then fails closed: every request asks for approval, since the
// scenarios that would have demanded it are unknown. Any thread.
#include "agent/CapabilityScenario.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv::CapabilityScenarioCatalog {

inline constexpr char kResourcePath[] = ":/orv/agent/CapabilityScenarios.json";

struct Catalog {
    QList<CapabilityScenario> scenarios; // in file order
    bool loadFailed = false;             // no candidate gave a scenario
};

// The whole file, strictly: any bad entry makes it unusable. The error names where.
[[nodiscard]] std::optional<QList<CapabilityScenario>> decode(const QByteArray &json, QString *error = nullptr);

// The first candidate that reads, decodes and holds a scenario; failures are logged.
Catalog load(const QStringList &candidatePaths);

// The application's catalogue, loaded on first use.
const Catalog &shared();
const QList<CapabilityScenario> &scenarios();

// The best scenario for a request in a tab of `tabMode`, or nothing.
std::optional<CapabilityScenario> match(const QString &request, TabMode tabMode);
std::optional<CapabilityScenario> match(const QList<CapabilityScenario> &catalog, const QString &request,
                                        TabMode tabMode);

// Whether a plan for the request must wait for the user's approval in the modes that
// would run it unasked: its scenario expects explicit approval, or the catalogue failed.
bool requiresExplicitApproval(const Catalog &catalog, const QString &request, TabMode tabMode);
bool requiresExplicitApproval(const QString &request, TabMode tabMode);

// Folded case and diacritics, lower case ("Ação" → "acao").
QString normalized(const QString &text);

// The blocks of a matched scenario: offered for ready and partial, unavailable for gap.
QString offeredGuidance(const CapabilityScenario &scenario);
QString unavailableGuidance(const CapabilityScenario &scenario);
QString guidance(const CapabilityScenario &scenario);

} // namespace orv::CapabilityScenarioCatalog
