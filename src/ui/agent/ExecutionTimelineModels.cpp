/*
 * Gives the rows of the timeline's two lists their text, the same for display and for screen
 * readers; other roles get an empty value.
 */
#include "ui/agent/ExecutionTimelineModels.h"

#include "ui/agent/AgentRunPresentation.h"

namespace orv {

QVariant TimelineSessionListModel::data(const QModelIndex &index, int role) const
{
    // An index past the last row yields nothing, so rowAt() is not asked for a missing row.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return AgentRunPresentation::sessionTitle(rowAt(index.row()).prompt);
    return {};
}

QVariant TimelineStepListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return rowAt(index.row()).step.title;
    return {};
}

} // namespace orv

#include "moc_ExecutionTimelineModels.cpp"
