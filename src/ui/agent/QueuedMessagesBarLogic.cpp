/*
 * Turns the queue and the current edit or drag into chip descriptions, and gestures into an edit
 * or a move for the caller to carry out.
 */
#include "ui/agent/QueuedMessagesBarLogic.h"

#include "platform/Graphemes.h"

namespace orv {

namespace {

// Position of the request in the queue, or -1 when it is no longer there.
qsizetype indexOf(const QList<QueuedMessage> &queue, const QUuid &id)
{
    for (qsizetype i = 0; i < queue.size(); ++i) {
        if (queue[i].id == id)
            return i;
    }
    return -1;
}

} // namespace

QString QueuedMessagesBarLogic::chipLabel(const QString &text)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line = line.trimmed();
    // Counts graphemes, so a composed emoji is not split: 50 of them become the first 48 and the
    // ellipsis.
    if (Graphemes::count(line) > 48)
        return Graphemes::prefix(line, 48) + QChar(0x2026);
    return line;
}

QString QueuedMessagesBarLogic::bannerText(const std::optional<QString> &reason)
{
    return reason.value_or(QStringLiteral("Fila pausada"));
}

QList<QueuedMessagesBarLogic::Chip> QueuedMessagesBarLogic::chips(const QList<QueuedMessage> &queue) const
{
    QList<Chip> out;
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const QueuedMessage &m = queue[i];
        out.append({m.id, int(i + 1), chipLabel(m.text), m_editingId == m.id, m_draggingId == m.id});
    }
    return out;
}

void QueuedMessagesBarLogic::beginEdit(const QueuedMessage &message)
{
    m_editingText = message.text;
    m_editingId = message.id;
}

std::optional<std::pair<QUuid, QString>> QueuedMessagesBarLogic::commitEdit()
{
    // Clears the id before any check, so a second call returns none.
    const std::optional<QUuid> id = std::exchange(m_editingId, std::nullopt);
    const QString text = m_editingText.trimmed();
    if (!id || text.isEmpty())
        return std::nullopt;
    return std::pair{*id, text};
}

std::optional<QueuedMessagesBarLogic::Move> QueuedMessagesBarLogic::dropEntered(
    const QUuid &target, const QList<QueuedMessage> &queue) const
{
    if (!m_draggingId || *m_draggingId == target)
        return std::nullopt;
    const qsizetype from = indexOf(queue, *m_draggingId);
    const qsizetype to = indexOf(queue, target);
    // Either request may have left the queue during the drag.
    if (from < 0 || to < 0)
        return std::nullopt;
    using P = RunOrchestration::QueueMovePosition;
    // With A, B, C, dragging A onto C gives "after C" (B, C, A); dragging C onto A gives "before
    // A" (C, A, B).
    return Move{*m_draggingId, target, from < to ? P::after : P::before};
}

} // namespace orv
