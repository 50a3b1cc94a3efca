#pragma once
// The file-system side of the disk walks (library-private): folder listings with one
// statx per entry (links never followed), and the iterative total of a whole subtree
// that keeps no nodes. Any thread.
#include <QByteArray>
#include <QSet>
#include <QString>

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace orv {
class DiskHardLinkSet;
}

namespace orv::DiskWalk {

enum class Type { file, directory, symlink };

struct Entry {
    QByteArray name; // as the file system has it
    Type type = Type::file;
    qint64 allocated = 0; // st_blocks × 512
    qint64 length = 0;    // st_size
    dev_t device = 0;
    ino_t inode = 0;
    quint32 linkCount = 1; // st_nlink: above 1, the file has other names
    bool mountRoot = false;
};

// An open folder; closed when the last holder lets go.
class Folder {
public:
    explicit Folder(int fd) : m_fd(fd) {}
    ~Folder();
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};
using FolderPtr = std::shared_ptr<Folder>;

// Opens the folder `name` inside `parent` (-1: `name` is a path), never through a link.
int openFolder(int parent, const QByteArray &name);
// The entry itself ("." inside `parent`, or a path with parent -1); false when it
// cannot be read.
bool stat(int parent, const QByteArray &name, Entry &out);
// Every entry of the open folder in listing order, "." and ".." left out; an entry
// whose attributes cannot be read is a file of 0 bytes. False when listing fails. The
// folder is read from where its descriptor stands: pass one freshly opened.
bool list(int fd, std::vector<Entry> &out);

struct Totals {
    qint64 bytes = 0;
    qint64 files = 0;
    qint64 folders = 0;
};

struct SubtreeRules {
    const QSet<QString> *skipNames = nullptr; // folder names not entered
    dev_t device = 0;                         // folders on another device are not entered
    const std::atomic_bool *cancelled = nullptr;
    // Files count the larger of their length and their blocks (a sparse file its length).
    bool logicalSizes = false;
    // Links count as files of their own blocks; false: they add nothing.
    bool countLinks = true;
    // Where a file with several names counts once: only the first name met keeps its
    // bytes (shared with the rest of the walk it belongs to). None: every name counts.
    DiskHardLinkSet *hardLinks = nullptr;
    // Every entry met (bytes 0 for a folder), and every folder left out (its full path).
    std::function<void(qint64 bytes, const QByteArray &name)> visited;
    std::function<void(const QString &path)> skipped;
};

// The totals below the open folder `fd` whose path is `path` (for skipped reports),
// the folder itself not counted. Iterative, with a bounded number of open folders, so
// a chain of any depth is fine; a folder met again below itself is not entered twice.
Totals subtree(int fd, const QString &path, const SubtreeRules &rules);

QString decodeName(const QByteArray &name);

} // namespace orv::DiskWalk
