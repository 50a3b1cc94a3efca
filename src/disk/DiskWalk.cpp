/*
 * Reads folders with raw system calls and sums whole subtrees without building nodes. fill() turns
 * one statx answer into an entry, for stat() on a single name and for list() on a whole folder.
 * subtree() keeps an explicit stack of frames: entering a folder lists it, counts its entries and
 * remembers the subfolders to go into, which the main loop then opens one at a time relative to
 * their parent's descriptor. Nothing is kept between calls except what the caller's rules point
 * to, such as the hard-link set.
 */
#include "disk/DiskWalk.h"

#include "disk/DiskHardLinkSet.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#ifndef STATX_ATTR_MOUNT_ROOT
// Older system headers lack this constant. The bit belongs to the kernel's interface, so fill()
// can test it at run time wherever the code was built.
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

namespace orv::DiskWalk {

namespace {

constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_BLOCKS | STATX_SIZE;
// Links are described themselves, cached attributes are accepted so a network file system need not
// be asked again, and looking at an automount point does not mount it.
constexpr int kStatxFlags = AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT;
// Open folders one subtree walk keeps at most; the rest are found again through "..".
constexpr std::size_t kOpenFolderBudget = 48;

void fill(const struct statx &sx, Entry &out)
{
    const unsigned type = sx.stx_mode & S_IFMT;
    // Sockets, pipes and devices count as files too.
    out.type = type == S_IFLNK ? Type::symlink : type == S_IFDIR ? Type::directory : Type::file;
    // statx counts in units of 512 bytes whatever the file system's block size: 8 units are 4096
    // bytes.
    out.allocated = qint64(sx.stx_blocks) * 512;
    out.length = qint64(sx.stx_size);
    out.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    out.inode = ino_t(sx.stx_ino);
    out.linkCount = sx.stx_nlink;
    // The mask tells whether the bit is reported at all; where it is not, mountRoot stays false
    // and only the device number reveals a mount. A bind mount of the same file system keeps its
    // device number, so there the bit is the only sign.
    out.mountRoot = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

} // namespace

Folder::~Folder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString decodeName(const QByteArray &name) { return QFile::decodeName(name); }

int openFolder(int parent, const QByteArray &name)
{
    // The open fails when the name has become a link or a file since it was listed. O_NOFOLLOW
    // covers the last component only: links earlier in a full path are still followed.
    return ::openat(parent < 0 ? AT_FDCWD : parent, name.constData(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
}

bool stat(int parent, const QByteArray &name, Entry &out)
{
    struct statx sx {};
    if (::statx(parent < 0 ? AT_FDCWD : parent, name.constData(), kStatxFlags, kStatxMask, &sx) != 0)
        return false;
    out.name = name;
    fill(sx, out);
    return true;
}

bool list(int fd, std::vector<Entry> &out)
{
    out.clear();
    // getdents64 straight on the descriptor: a DIR stream would cost a dup, an fcntl, a
    // seek and a close per folder, a third of a big walk's system calls.
    struct Record {
        // The layout of the kernel's directory record. The name starts at byte 19 and runs to its
        // terminating zero, so records differ in size and must be stepped by `length`, not by
        // sizeof.
        quint64 inode;
        qint64 offset;
        unsigned short length;
        unsigned char type;
        char name[1];
    };
    alignas(Record) char buffer[32 * 1024];
    bool read = false;
    for (;;) {
        const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Only a failure before the first successful read makes the listing fail.
            if (!read)
                return false;
            break; // what was read stays, as a DIR stream would leave it
        }
        read = true;
        if (got == 0)
            break;
        for (long at = 0; at < got;) {
            const auto *record = reinterpret_cast<const Record *>(buffer + at);
            // Advanced before the name is tested, so skipping "." or ".." still moves on to the
            // next record.
            at += record->length;
            const char *name = record->name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            Entry e;
            e.name = QByteArray(name);
            out.push_back(std::move(e));
        }
    }
    // Names are looked up relative to the descriptor, so no full path is built and its depth does
    // not matter.
    for (Entry &e : out) {
        struct statx sx {};
        if (::statx(fd, e.name.constData(), kStatxFlags, kStatxMask, &sx) == 0)
            fill(sx, e);
    }
    return true;
}

Totals subtree(int fd, const QString &path, const SubtreeRules &rules)
{
    // One folder between the root of the walk and the current one. `fd` is -1 while it is closed
    // for the budget, `owned` is false only for the caller's descriptor, which is never closed
    // here, and `next` indexes the first subfolder not yet tried.
    struct Frame {
        int fd = -1;
        bool owned = true;
        dev_t device = 0;
        ino_t inode = 0;
        QString path;
        std::vector<QByteArray> subfolders;
        std::size_t next = 0;
    };
    const auto isCancelled = [&rules] { return rules.cancelled && rules.cancelled->load(std::memory_order_relaxed); };

    Totals totals;
    // One buffer serves every listing, so enter() copies the subfolder names into the frame before
    // the next folder overwrites it.
    std::vector<Entry> entries;
    // Holds the folders on the stack only, which is enough to notice a folder inside itself.
    QSet<QPair<dev_t, ino_t>> onPath;
    std::vector<Frame> frames;
    std::size_t openOwned = 0;

    // A later name of a file met before adds no bytes.
    const auto firstName = [&rules](const Entry &e, const Frame &frame) {
        // Files with a single name never reach the shared set.
        return e.linkCount <= 1 || !rules.hardLinks
            || rules.hardLinks->claim(e.device, e.inode, {nullptr, frame.path, e.name});
    };

    const auto enter = [&](Frame frame) {
        if (list(frame.fd, entries)) {
            for (const Entry &e : entries) {
                if (isCancelled())
                    break;
                switch (e.type) {
                case Type::symlink: {
                    if (!rules.countLinks)
                        break;
                    const qint64 bytes = firstName(e, frame) ? e.allocated : 0;
                    totals.bytes += bytes;
                    totals.files += 1;
                    if (rules.visited)
                        rules.visited(bytes, e.name);
                    break;
                }
                case Type::directory: {
                    totals.folders += 1;
                    if (rules.visited)
                        rules.visited(0, e.name);
                    // The folder itself is already counted; a skip leaves out only its contents.
                    const bool listed = rules.skipNames && rules.skipNames->contains(decodeName(e.name));
                    if (listed || e.device != rules.device || e.mountRoot) {
                        if (rules.skipped)
                            rules.skipped(frame.path + u'/' + decodeName(e.name));
                    } else {
                        frame.subfolders.push_back(e.name);
                    }
                    break;
                }
                case Type::file: {
                    // With logicalSizes, a 10-byte file in 4096 allocated bytes counts 4096, and a
                    // sparse file of 1000000 bytes with 4096 allocated counts 1000000.
                    const qint64 own = rules.logicalSizes ? std::max(e.length, e.allocated) : e.allocated;
                    const qint64 bytes = firstName(e, frame) ? own : 0;
                    totals.bytes += bytes;
                    totals.files += 1;
                    if (rules.visited)
                        rules.visited(bytes, e.name);
                    break;
                }
                }
            }
        }
        // Reached even when listing failed or was cancelled: the frame must be on the stack for
        // its descriptor to be closed later.
        onPath.insert({frame.device, frame.inode});
        if (frame.owned)
            ++openOwned;
        frames.push_back(std::move(frame));
        // Past the budget the oldest open folder is closed; it is found again later.
        if (openOwned > kOpenFolderBudget) {
            // Searching from the root finds the folder needed again last. The top frame is spared
            // because its subfolders are opened through it next.
            for (Frame &f : frames) {
                if (f.owned && f.fd >= 0 && &f != &frames.back()) {
                    ::close(f.fd);
                    f.fd = -1;
                    --openOwned;
                    break;
                }
            }
        }
    };

    struct ::stat st {};
    if (::fstat(fd, &st) != 0)
        return totals;
    enter(Frame{fd, false, st.st_dev, st.st_ino, path, {}, 0});

    while (!frames.empty() && !isCancelled()) {
        Frame &top = frames.back();
        if (top.next >= top.subfolders.size()) {
            Frame done = std::move(frames.back());
            frames.pop_back();
            onPath.remove({done.device, done.inode});
            // Back up: a folder closed for the budget is opened again through "..", and
            // only when it is still the folder that was left.
            while (!frames.empty() && frames.back().fd < 0) {
                Frame &parent = frames.back();
                const int up = done.fd >= 0 ? ::openat(done.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
                struct ::stat ps {};
                if (up >= 0 && ::fstat(up, &ps) == 0 && ps.st_dev == parent.device && ps.st_ino == parent.inode) {
                    parent.fd = up;
                    ++openOwned;
                    break;
                }
                if (up >= 0)
                    ::close(up);
                // Moved meanwhile: what is left of it cannot be reached safely.
                if (done.owned && done.fd >= 0) {
                    ::close(done.fd);
                    --openOwned;
                }
                // The abandoned parent has no descriptor, so the closed frames above it are
                // dropped in turn, up to the nearest open one. The root always is open, since the
                // budget closes owned folders only.
                done = std::move(frames.back());
                frames.pop_back();
                onPath.remove({done.device, done.inode});
            }
            // Closed only now, because ".." had to be opened through it.
            if (done.owned && done.fd >= 0) {
                ::close(done.fd);
                --openOwned;
            }
            continue;
        }
        const QByteArray name = top.subfolders[top.next++];
        const int child = openFolder(top.fd, name);
        if (child < 0)
            continue; // counted as a folder already; its contents stay unknown
        struct ::stat cs {};
        // Checked on the opened folder rather than the listed entry, which may have been replaced
        // in between.
        if (::fstat(child, &cs) != 0 || onPath.contains({cs.st_dev, cs.st_ino}) || cs.st_dev != rules.device) {
            ::close(child);
            continue;
        }
        // Built before enter(), whose push_back may move the frames and leave `top` dangling.
        const QString childPath = top.path + u'/' + decodeName(name);
        enter(Frame{child, true, cs.st_dev, cs.st_ino, childPath, {}, 0});
    }
    // Frames remain only after a cancel; the totals then hold what was counted so far.
    for (Frame &f : frames) {
        if (f.owned && f.fd >= 0)
            ::close(f.fd);
    }
    return totals;
}

} // namespace orv::DiskWalk
