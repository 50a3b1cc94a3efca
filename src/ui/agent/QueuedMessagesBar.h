#pragma once
// The strip above a tab's input bar with the requests waiting for its agent: a chip
// per request (position, one-line text, double click to edit, drag to reorder, a
// remove button) and, while the queue is paused, the question with "Continuar" and
// "Descartar". Changes go through AgentSessions; the bar redraws on every
// change of the tab's queue (AgentSession::queueChanged). Hidden while there is nothing to show.
#include "ui/agent/QueuedMessagesBarLogic.h"

#include <QUuid>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace orv {

class AgentSessions;

class QueuedMessagesBar : public QWidget {
    Q_OBJECT
public:
    QueuedMessagesBar(AgentSessions &agents, const QUuid &tabId, QWidget *parent = nullptr);

    const QueuedMessagesBarLogic &logic() const { return m_logic; }
    // Rebuilds the chips and the banner from the tab's queue.
    void rebuild();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeChip(const QueuedMessagesBarLogic::Chip &chip);
    QWidget *makeBanner(const std::optional<QString> &reason);

    AgentSessions &m_agents;
    QUuid m_tabId;
    QueuedMessagesBarLogic m_logic;
    QVBoxLayout *m_column = nullptr;
    QPoint m_pressPosition;
};

} // namespace orv
