#include "ui/workspaces/WorkspaceContinuityLogic.h"

#include "app/AppState.h"
#include "app/PanelState.h"
#include "app/WorkspaceState.h"
#include "config/OrvWorkspaceStore.h"
#include "ui/workspaces/WorkspaceResourcesLogic.h"

#include <QRegularExpression>

namespace orv {

namespace {
// The locale's long date without its weekday and with abbreviated months: the
// abbreviated style ("5 de jan. de 2024", "Jan 5, 2024"), which QLocale does not name.
QString abbreviatedDateFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("[,\\s]*d{4}[^dMy']*"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}
} // namespace

bool WorkspaceContinuityLogic::showsEmptyHint(const OrvWorkspace &workspace)
{
    return workspace.continuity.isEmpty();
}

QList<ContinuityChip> WorkspaceContinuityLogic::chips(const OrvWorkspace &workspace, const ExistenceLookup &exists)
{
    QList<ContinuityChip> chips;
    for (const OrvWorkspaceResource &resource : workspace.resources.first(
             std::min<qsizetype>(kMaxChips, workspace.resources.size()))) {
        chips.append(ContinuityChip{resource, WorkspaceResourcesLogic::symbol(resource.kind),
                                    WorkspaceResourcesLogic::isAvailable(resource, exists)});
    }
    return chips;
}

ContinuityTexts WorkspaceContinuityLogic::storedTexts(const OrvWorkspace &workspace)
{
    return ContinuityTexts{workspace.continuity.objective, workspace.continuity.lastResult,
                           workspace.continuity.nextStep};
}

void WorkspaceContinuityLogic::save(OrvWorkspaceStore &store, const QUuid &workspaceId, const ContinuityTexts &texts)
{
    store.updateContinuity(workspaceId, OrvWorkspaceContinuity{texts.objective, texts.lastResult, texts.nextStep,
                                                               QDateTime::currentDateTimeUtc()});
}

QString WorkspaceContinuityLogic::updatedAtText(const QDateTime &updatedAt, const QLocale &locale)
{
    const QDateTime local = updatedAt.toLocalTime();
    return QStringLiteral("Atualizado em %1, %2")
        .arg(locale.toString(local.date(), abbreviatedDateFormat(locale)),
             locale.toString(local.time(), QLocale::ShortFormat));
}

std::optional<QUuid> WorkspaceContinuityLogic::cardWorkspaceId(const AppState &appState)
{
    if (!appState.panels().isShowingWorkspaceContinuity())
        return std::nullopt;
    const std::optional<OrvWorkspace> workspace = appState.workspaces().activeWorkspace();
    if (!workspace)
        return std::nullopt;
    return workspace->id;
}

} // namespace orv
