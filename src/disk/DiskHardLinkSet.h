#pragma once
// The files of one walk that have more than one name (st_nlink > 1), by device and
// inode: the first name met claims the file's blocks, every later name counts 0 and
// learns where the first one lies. Which name comes first depends on the walkers'
// timing; the totals of the walk do not. Only such files enter, so a tree without hard
// links never takes a lock here.
//
// Shared by the walkers of one scan: the set is split into stripes by inode, each
// behind its own lock, so walkers rarely wait on one another. Library-private; any
// thread.
#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <memory>

namespace orv {

class DiskNode;

class DiskHardLinkSet {
public:
    // Where a name lies: its node, or, inside a folder totalled without nodes, that
    // folder's path and the name.
    struct Name {
        const DiskNode *node = nullptr;
        QString folder;
        QByteArray name;

        QString path() const;
    };

    DiskHardLinkSet();
    ~DiskHardLinkSet();
    DiskHardLinkSet(const DiskHardLinkSet &) = delete;
    DiskHardLinkSet &operator=(const DiskHardLinkSet &) = delete;

    // True when `name` is the first name of the file met: it keeps the blocks. False
    // for a later one, with `first` (when given) set to where the first name lies. A
    // node given as a name must stay alive, and keep its place, as long as the set.
    bool claim(dev_t device, ino_t inode, const Name &name, Name *first = nullptr);
    // Files entered so far.
    qsizetype size() const;

private:
    struct Stripe;
    std::unique_ptr<Stripe[]> m_stripes;
};

} // namespace orv
