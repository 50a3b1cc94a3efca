#pragma once
// The disk analyzer's part of the application state: the summary of each disk tab's
// last finished scan, which the agent's prompts for that tab carry, and the Trash queue
// the tabs send paths to (the explorer's file-operation centre). A summary lives until
// its tab closes. GUI thread.
#include "disk/DiskAnalyzerSnapshot.h"

#include <QHash>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class DiskTrashQueue;
class FileOperationCenter;
struct TerminalTab;

class DiskState : public QObject {
    Q_OBJECT
public:
    // `changed` runs the application's after-change tail of per-tab state.
    DiskState(std::function<void()> changed, QObject *parent = nullptr);
    ~DiskState() override;

    std::optional<DiskAnalyzerSnapshot> snapshot(const QUuid &tabId) const;
    // Replaces the tab's summary, then runs the tail.
    void updateSnapshot(const QUuid &tabId, const DiskAnalyzerSnapshot &snapshot);
    // The closed tab's summary goes (no tail: closing runs its own).
    void dropTab(const QUuid &tabId);

    // The tab's mode context: the disk block, then "\nDiretório da aba: " and its folder.
    QString promptContext(const TerminalTab &tab) const;

    // Over the shared file-operation centre unless a test sets another centre.
    DiskTrashQueue &trashQueue();
    void setFileOperationCenter(FileOperationCenter *center);

private:
    class CenterTrashQueue;
    std::function<void()> m_changed;
    QHash<QUuid, DiskAnalyzerSnapshot> m_snapshots;
    std::unique_ptr<CenterTrashQueue> m_trash;
};

} // namespace orv
