#pragma once
// The strip through which the user follows the file-operation centre: the batches that
// did not finish (resume or discard), the batch being run (progress, the file in hand,
// the queue, cancel), and the report of the last one (failures on demand, undo, close).
// It takes no room while there is nothing to show. GUI thread.
#include "files/FileOperationsPanelLogic.h"

#include <QWidget>

class QVBoxLayout;

namespace orv {

class ExecutionLogStore;
class FileOperationCenter;
class RollbackStore;

class FileOperationsPanel : public QWidget {
    Q_OBJECT
public:
    FileOperationsPanel(FileOperationCenter &center, ExecutionLogStore &log, RollbackStore &rollback,
                        QWidget *parent = nullptr);
    ~FileOperationsPanel() override;

    FileOperationsPanelState state() const { return m_logic.state(m_center); }
    // What the undo of the last report said, until the next change (tests).
    QString undoMessage() const { return m_undoMessage; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void undoLastBatch();

    FileOperationCenter &m_center;
    ExecutionLogStore &m_log;
    RollbackStore &m_rollback;
    FileOperationsPanelLogic m_logic;
    QVBoxLayout *m_bars = nullptr;
    QString m_undoMessage;
    bool m_undoing = false;
};

} // namespace orv
