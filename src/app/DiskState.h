#pragma once
// The disk analyzer's part of the application state: the summary of each disk tab's
// last finished scan, which the agent's prompts for that tab carry (through the disk
// kind's registered context), and the Trash queue the tabs send paths to (the
// explorer's file-operation centre). A summary lives until its tab closes. Made by the
// composition root, before the kinds of tab that read it. GUI thread.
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
    explicit DiskState(QObject *parent = nullptr);
    ~DiskState() override;

    std::optional<DiskAnalyzerSnapshot> snapshot(const QUuid &tabId) const;
    // Replaces the tab's summary, then says so (snapshotChanged).
    void updateSnapshot(const QUuid &tabId, const DiskAnalyzerSnapshot &snapshot);
    // The closed tab's summary goes, silently (closing runs its own tail).
    void dropTab(const QUuid &tabId);

    // The tab's mode context: the disk block, then "\nDiretório da aba: " and its folder.
    QString promptContext(const TerminalTab &tab) const;
    // The same for a tab with `snapshot` (none: not scanned yet).
    static QString promptContext(const std::optional<DiskAnalyzerSnapshot> &snapshot, const TerminalTab &tab);

    // Through the file-operation centre set here; none set: nothing is moved.
    DiskTrashQueue &trashQueue();
    void setFileOperationCenter(FileOperationCenter *center);

Q_SIGNALS:
    // A tab's summary was replaced: the application runs its tail of per-tab state.
    void snapshotChanged(const QUuid &tabId);

private:
    class CenterTrashQueue;
    QHash<QUuid, DiskAnalyzerSnapshot> m_snapshots;
    std::unique_ptr<CenterTrashQueue> m_trash;
};

} // namespace orv
