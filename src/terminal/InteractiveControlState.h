#pragma once
// The control state of one terminal session: a background command waiting for an
// answer, whether the user holds the keyboard, and what an agent that operates a
// program there last did. Owned by the session, shown by the control banner.
//
// Every field changes on the thread the object lives on (the GUI thread) and is read
// there. The operations may be called from any thread: off that thread they are
// queued to it in call order. `changed` is emitted after every assignment of a
// published field, even one that keeps the same value.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace orv {

// A command waiting for an answer. The id is the prompt's identity for the views;
// equality looks only at the command and the question.
struct PendingInputPrompt {
    QUuid id;
    QString command;
    QString question;

    bool operator==(const PendingInputPrompt &other) const
    {
        return command == other.command && question == other.question;
    }
};

// Limits for an agent that operates a program through the keyboard.
struct InteractiveSessionPolicy {
    double stallTimeout = 45;
    int maxActions = 60;
    bool allowsOtherTools = false;

    bool operator==(const InteractiveSessionPolicy &) const = default;
};

struct InteractiveSessionLog {
    struct Entry {
        QDateTime date;
        QString description;
    };
    QList<Entry> entries; // oldest first

    // Equal when the descriptions are, in order; dates take no part.
    bool operator==(const InteractiveSessionLog &other) const;
};

class InteractiveControlState : public QObject {
    Q_OBJECT
public:
    // `clock`: the time output last came, in UTC; the system's when none.
    explicit InteractiveControlState(const InteractiveSessionPolicy &policy, QObject *parent = nullptr,
                                     std::function<QDateTime()> clock = {});

    // Published fields.
    std::optional<QString> drivingProcess() const { return m_drivingProcess; }
    int actionCount() const { return m_actionCount; }
    std::optional<QString> lastActionDescription() const { return m_lastActionDescription; }
    bool userTookOver() const { return m_userTookOver; }
    std::optional<PendingInputPrompt> pendingInput() const { return m_pendingInput; }

    QDateTime lastOutputAt() const { return m_lastOutputAt; }
    const InteractiveSessionLog &log() const { return m_log; }
    InteractiveSessionPolicy policy() const { return m_policy; }

    // Records that `command` waits for the answer to `question`. A repeat of the
    // pending prompt (same command and question) keeps it, with its id, and changes
    // nothing; any other prompt replaces it.
    void noteWaitingForInput(const QString &command, const QString &question);
    void clearPendingInput();
    void takeOver();
    // Gives the keyboard back and restarts the stall clock.
    void returnControlToAgent();

    // For the component that operates a program in this terminal.
    void setDrivingProcess(const std::optional<QString> &name);
    void setActionCount(int count);
    void setLastActionDescription(const std::optional<QString> &description);

Q_SIGNALS:
    void changed();

private:
    template <typename F>
    void onOwnThread(F &&apply);

    std::optional<QString> m_drivingProcess;
    int m_actionCount = 0;
    std::optional<QString> m_lastActionDescription;
    bool m_userTookOver = false;
    std::optional<PendingInputPrompt> m_pendingInput;
    std::function<QDateTime()> m_clock;
    QDateTime m_lastOutputAt;
    InteractiveSessionLog m_log;
    InteractiveSessionPolicy m_policy;
};

} // namespace orv
