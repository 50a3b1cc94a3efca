#pragma once
// The two lists of the timeline tab as item models: the sessions of the execution log
// (newest first, with their step counts) and the chosen session's steps (oldest first,
// narrowed by the filter, one of them open). Both change row by row, so the views keep
// their scroll position and open card while a run appends steps. GUI thread only.
#include "models/ExecutionStep.h"
#include "ui/base/KeyedListModel.h"

#include <QDateTime>
#include <QUuid>

#include <optional>

namespace orv {

struct TimelineSessionRow {
    QUuid sessionId;
    QDateTime latest;
    std::optional<QString> prompt;
    qsizetype stepCount = 0;

    QUuid key() const { return sessionId; }
    bool operator==(const TimelineSessionRow &) const = default;
};

struct TimelineStepRow {
    ExecutionStep step;
    bool expanded = false;

    QUuid key() const { return step.id; }
    bool operator==(const TimelineStepRow &) const = default;
};

class TimelineSessionListModel final : public KeyedListModel<TimelineSessionRow> {
    Q_OBJECT
public:
    using KeyedListModel::KeyedListModel;
    // The session's title (its request, or the text for none).
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

class TimelineStepListModel final : public KeyedListModel<TimelineStepRow> {
    Q_OBJECT
public:
    using KeyedListModel::KeyedListModel;
    // The step's title.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

} // namespace orv
