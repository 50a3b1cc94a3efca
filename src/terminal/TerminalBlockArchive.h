#pragma once
// The command blocks of every terminal tab on disk: one compact JSON array per tab,
// "<TAB-UUID>.json" in the folder "blocks" of the base folder.
//
// Every operation is queued on the archive's own worker thread and runs there one at
// a time, in call order, so a tab's saves land in the order they were asked for and a
// save never overlaps a load. Callers get a QFuture; none of them blocks.
//
// A tab file that exists but cannot be read or decoded is logged once, left as it is
// and never written for the rest of the run.
#include "terminal/TerminalBlock.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace orv {

class StoreWriter;

class TerminalBlockArchive {
public:
    static constexpr qsizetype kMaxBlocksPerFile = 500;

    // Creates the folder with its parents (a failure shows up as failed saves and empty
    // loads); `writer` logs and shows a save that failed.
    TerminalBlockArchive(const QString &directory, StoreWriter &writer);
    // Waits for the queued operations, so the last save of every tab reaches the disk.
    ~TerminalBlockArchive();
    TerminalBlockArchive(const TerminalBlockArchive &) = delete;
    TerminalBlockArchive &operator=(const TerminalBlockArchive &) = delete;

    QString directory() const;

    // Replaces the tab's file with the last 500 of the blocks. Failures are silent;
    // the atomic write keeps the previous file whole.
    QFuture<void> save(QList<TerminalBlock> blocks, const QUuid &tabId);

    // The tab's blocks in file order, each with `tabId`; empty when there is no file
    // or it cannot be used.
    QFuture<QList<TerminalBlock>> load(const QUuid &tabId);

    // The last `limitPerTab` blocks of every tab file, oldest start first.
    QFuture<QList<TerminalBlock>> loadAll(qsizetype limitPerTab);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
