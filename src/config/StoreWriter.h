#pragma once
// The one writer of the stores' files: every write is queued on a single worker
// thread and runs there in call order, so the caller never waits for the disk (the
// atomic replace syncs the file) and two writes of one file land in the order they
// were asked for. A write whose bytes equal what the file already holds is skipped,
// and a queued write that a newer one of the same file overtakes is dropped.
//
// Until a write has reached the disk, read() answers with its bytes, so a store that
// reloads its file sees what it last asked to write.
//
// A failed write is returned in the write's future and announced by writeFailed() on
// the thread the writer lives on (the GUI thread for the shared one); so is a store's
// file that could not be read (fileKept()). Both signals are queued: a receiver that
// connects before the event loop runs hears what the stores met while loading. flush() waits
// for the queue; the application calls it when it quits.
#include "platform/Error.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <expected>
#include <memory>
#include <optional>

namespace orv {

class StoreWriter : public QObject {
    Q_OBJECT
public:
    explicit StoreWriter(QObject *parent = nullptr);
    // Flushes.
    ~StoreWriter() override;

    enum class Folder { mustExist, create };

    // Queues `bytes` to replace the file at `path` atomically. With Folder::create a
    // missing folder is made (0700) first; otherwise a missing folder fails the write.
    // The future finishes once the bytes are on disk, skipped or overtaken.
    QFuture<Result<void>> write(const QString &path, const QByteArray &bytes, Folder folder = Folder::mustExist);

    // The bytes of the newest write of `path` that has not reached the disk.
    std::optional<QByteArray> pending(const QString &path) const;
    // What the file holds once the queue is done: the pending bytes, else the file's.
    std::expected<QByteArray, QString> read(const QString &path) const;
    bool exists(const QString &path) const;

    // Waits until every queued write has finished.
    void flush();

    // A store that will not write its file in this run (it could not be read and is
    // kept, or moved aside): announced once per file by fileKept(). The store logs it.
    void reportKept(const QString &path, const Error &notice);
    // Every notice of reportKept() so far, for a receiver that comes late.
    QList<Error> keptNotices() const;
    // A store that writes on a thread of its own: its failed write is logged and
    // announced by writeFailed() like one of the writer's own.
    void reportWriteFailure(const QString &path, const QString &reason);

Q_SIGNALS:
    // One failed write; `message` names the file and the reason.
    void writeFailed(const orv::Error &error);
    // A store's file that was not used in this run; `message` says what is not saved.
    void fileKept(const orv::Error &notice);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
