#pragma once
// The commands running in shells that have no tab, oldest first. The shells themselves
// belong to the terminal-session registry under the same ids; AppState starts and ends
// them and keeps this list in step.
//
// A GUI-thread object; processesChanged() follows every change at once.
#include "app/BackgroundProcess.h"

#include <QList>
#include <QObject>
#include <QUuid>
#include <optional>

namespace orv {

class BackgroundProcessState : public QObject {
    Q_OBJECT
public:
    explicit BackgroundProcessState(QObject *parent = nullptr);
    ~BackgroundProcessState() override;

    const QList<BackgroundProcess> &processes() const { return m_processes; }
    std::optional<BackgroundProcess> process(const QUuid &id) const;
    void add(const BackgroundProcess &process);
    // False, and no signal, when no process has the id.
    bool remove(const QUuid &id);

Q_SIGNALS:
    void processesChanged();

private:
    QList<BackgroundProcess> m_processes;
};

} // namespace orv
