#pragma once
// Where the disk analyzer sends paths to the Trash: the application fills it with the
// file-operation centre, which lives beside this library. GUI thread.
#include <QStringList>

#include <functional>

namespace orv {

class DiskTrashQueue {
public:
    virtual ~DiskTrashQueue() = default;
    // Queues one Trash batch of `paths`; `done` runs on the GUI thread once the batch
    // has finished, with the paths that really moved.
    virtual void moveToTrash(const QStringList &paths, std::function<void(const QStringList &moved)> done) = 0;
    // Empties the user's Trash; `done` gets whether it worked.
    virtual void emptyTrash(std::function<void(bool ok)> done) = 0;
};

} // namespace orv
