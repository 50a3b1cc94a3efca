#pragma once
// The durable execution timeline: every step an agent run, a file action or a queued
// file operation recorded. The newest 500 steps are held in memory, newest position
// first, for the views; every run (steps sharing a sessionId) has its own file,
// <base>/execution_log/sessions/<SESSION-UUID>.json, a JSON array of its steps.
//
// A step is keyed by its run and its id together, so two runs of the same plan (whose
// planned steps carry the same ids) keep separate records. A run's file keeps every
// step the run ever recorded, also those that the memory limit has dropped. A later
// update that carries no undo keeps the undo the step already had.
//
// Changing calls may come from any thread: each is posted to the object's thread (the
// GUI thread) and applied there in call order, after the caller returns. Readers and
// signals belong to that thread. Files are read and written on one worker thread;
// writes of one run are coalesced, so the last change is the one on disk. A run file
// that exists but cannot be read is left as it is and not written over.
#include "models/ExecutionStep.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace orv {

class StoreWriter;

class ExecutionLogStore : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMemoryLimit = 500;
    static constexpr qsizetype kFilesReadAtStart = 50;

    struct SessionRow {
        QUuid sessionId;
        QDateTime latest;
        std::optional<QString> prompt;
    };

    // Starts the load of the newest run files at once; `writer` shows a failed write.
    ExecutionLogStore(QString sessionsDirectory, StoreWriter &writer, QObject *parent = nullptr);
    // Finishes every queued write.
    ~ExecutionLogStore() override;

    QString sessionsDirectory() const;

    // Any thread.
    void upsert(const ExecutionStep &step);
    void append(const QList<ExecutionStep> &steps);
    void updateStatus(const QUuid &sessionId, const QUuid &stepId, ExecutionStepStatus status,
                      const std::optional<QString> &output = std::nullopt,
                      const std::optional<QString> &error = std::nullopt);
    void markRolledBack(const QUuid &sessionId, const QUuid &stepId);
    // Empties the list and deletes every entry of the run folder (after the writes
    // queued before it).
    void clearAll();

    // The object's thread.
    QList<ExecutionStep> steps() const;
    QList<ExecutionStep> steps(const QUuid &sessionId) const;
    std::optional<ExecutionStep> step(const QUuid &sessionId, const QUuid &stepId) const;
    // One row per run in memory, newest `latest` first.
    QList<SessionRow> sessions() const;
    bool isLoaded() const;

    // Waits until the start-up load and every queued file operation have finished
    // (tests, quit). Posted changes not yet applied are not waited for.
    void waitForFiles() const;

Q_SIGNALS:
    void stepsChanged();
    void loaded();

private:
    struct Private;
    std::unique_ptr<Private> d;
    void applyUpsert(QList<ExecutionStep> steps);
    void applyLoaded(QList<ExecutionStep> steps);
    void writeRun(const QUuid &sessionId);
};

} // namespace orv
