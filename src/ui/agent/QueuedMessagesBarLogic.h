#pragma once
// What the queued-messages bar of a tab shows and what its gestures mean: one chip per
// waiting request in start order, the paused banner, editing in place and reordering
// while a chip is dragged over the others. Keeps only view state; every change goes
// through the queue operations of the agent orchestration. QtCore only.
#include "agent/RunOrchestration.h"
#include "models/QueuedMessage.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

class QueuedMessagesBarLogic {
public:
    struct Chip {
        QUuid id;
        int position = 0; // 1 is the next to start
        QString label;    // one line, at most 48 characters and "…"
        bool editing = false;
        bool dragging = false;
        bool operator==(const Chip &) const = default;
    };
    struct Move {
        QUuid id;
        QUuid relativeTo;
        RunOrchestration::QueueMovePosition position = RunOrchestration::QueueMovePosition::after;
        bool operator==(const Move &) const = default;
    };

    static QString chipLabel(const QString &text);
    static QString bannerText(const std::optional<QString> &reason);
    // Nothing shows for an empty queue that is not paused.
    static bool isVisible(const QList<QueuedMessage> &queue, bool paused) { return !queue.isEmpty() || paused; }

    QList<Chip> chips(const QList<QueuedMessage> &queue) const;

    // Double click: the whole text of the request goes into the field.
    void beginEdit(const QueuedMessage &message);
    void setEditingText(const QString &text) { m_editingText = text; }
    // Return: the trimmed text to store, none when blank; editing ends either way.
    std::optional<std::pair<QUuid, QString>> commitEdit();
    // Escape, or removing the chip being edited.
    void cancelEdit() { m_editingId.reset(); }
    std::optional<QUuid> editingId() const { return m_editingId; }
    QString editingText() const { return m_editingText; }

    void beginDrag(const QUuid &id) { m_draggingId = id; }
    void endDrag() { m_draggingId.reset(); }
    std::optional<QUuid> draggingId() const { return m_draggingId; }
    // A drag entering a chip: after it when moving towards the end, before it otherwise.
    std::optional<Move> dropEntered(const QUuid &target, const QList<QueuedMessage> &queue) const;

private:
    std::optional<QUuid> m_editingId;
    QString m_editingText;
    std::optional<QUuid> m_draggingId;
};

} // namespace orv
