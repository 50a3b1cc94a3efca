/*
 * Lets a terminal session's control state be updated from worker threads without a lock. Each
 * public operation packs its assignment and the `changed` signal into a lambda and hands it to
 * onOwnThread(), which runs it at once or queues it. After a queued call the getters still return
 * the old value until the object's event loop has run the lambda.
 */
#include "terminal/InteractiveControlState.h"

#include <QThread>

namespace orv {

bool InteractiveSessionLog::operator==(const InteractiveSessionLog &other) const
{
    // Keeps the index into `other` in range below; two empty logs compare equal.
    if (entries.size() != other.entries.size())
        return false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].description != other.entries[i].description)
            return false;
    }
    return true;
}

// m_lastOutputAt calls m_clock, so m_clock must stay declared before it in the class: members are
// initialised in declaration order.
InteractiveControlState::InteractiveControlState(const InteractiveSessionPolicy &policy, QObject *parent,
                                                 std::function<QDateTime()> clock)
    : QObject(parent),
      m_clock(clock ? std::move(clock) : [] { return QDateTime::currentDateTimeUtc(); }),
      m_lastOutputAt(m_clock()),
      m_policy(policy)
{
}

template <typename F>
void InteractiveControlState::onOwnThread(F &&apply)
{
    if (QThread::currentThread() == thread()) {
        apply();
        return;
    }
    // Queued events to one receiver are delivered in the order they were posted, so
    // calls from a worker keep their order. A state destroyed meanwhile drops them.
    QMetaObject::invokeMethod(this, std::forward<F>(apply), Qt::QueuedConnection);
}

void InteractiveControlState::noteWaitingForInput(const QString &command, const QString &question)
{
    PendingInputPrompt prompt{QUuid::createUuid(), command, question};
    // The comparison runs inside the lambda so that it sees the effect of calls queued earlier. If
    // a worker reports the same prompt twice, the second finds the first stored and its new id is
    // dropped.
    onOwnThread([this, prompt = std::move(prompt)] {
        if (m_pendingInput && *m_pendingInput == prompt)
            return;
        m_pendingInput = prompt;
        Q_EMIT changed();
    });
}

void InteractiveControlState::clearPendingInput()
{
    onOwnThread([this] {
        m_pendingInput.reset();
        Q_EMIT changed();
    });
}

void InteractiveControlState::takeOver()
{
    onOwnThread([this] {
        m_userTookOver = true;
        Q_EMIT changed();
    });
}

void InteractiveControlState::returnControlToAgent()
{
    onOwnThread([this] {
        m_userTookOver = false;
        // The clock is read when the lambda runs, not when the call was queued.
        m_lastOutputAt = m_clock();
        Q_EMIT changed();
    });
}

void InteractiveControlState::setDrivingProcess(const std::optional<QString> &name)
{
    // `name` is captured by copy because a queued lambda can outlive the caller's argument.
    onOwnThread([this, name] {
        m_drivingProcess = name;
        Q_EMIT changed();
    });
}

void InteractiveControlState::setActionCount(int count)
{
    onOwnThread([this, count] {
        m_actionCount = count;
        Q_EMIT changed();
    });
}

void InteractiveControlState::setLastActionDescription(const std::optional<QString> &description)
{
    // Leaves m_actionCount and m_log alone, so updating count and description emits `changed`
    // twice.
    onOwnThread([this, description] {
        m_lastActionDescription = description;
        Q_EMIT changed();
    });
}

} // namespace orv

#include "moc_InteractiveControlState.cpp"
