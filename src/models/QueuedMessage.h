#pragma once
// A request typed while the tab's agent is busy, waiting in the tab's queue.
#include "models/FileAttachment.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace orv {

struct QueuedMessage {
    QUuid id = QUuid::createUuid();
    QString text; // as typed; editable while it waits
    QList<FileAttachment> attachments;

    bool operator==(const QueuedMessage &) const = default;
};

} // namespace orv
