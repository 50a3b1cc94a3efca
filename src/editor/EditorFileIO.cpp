/*
 * Reads, maps and replaces files through raw descriptors, each time checking the type on the
 * opened descriptor before using its content. Mappings are entered in a fixed global slot table,
 * which a process-wide SIGBUS handler searches by address, so an entry must exist only while its
 * mapping does. A save fills a temporary beside the target, flushes it and renames it into place.
 * The stamps handed back let callers tell later whether a file is still the one they saw.
 */
#include "editor/EditorFileIO.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace orv::EditorFileIO {

namespace {

// Folds the modification time into one count of nanoseconds: 2 s and 5 ns become 2'000'000'005.
FileStamp stampOf(const struct stat &st)
{
    return FileStamp{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                     quint64(st.st_ino), quint64(st.st_dev)};
}

// ---- Mappings that survive outside truncation -----------------------------------------
// The SIGBUS handler looks the faulting address up here (lock-free) and backs the page
// with zeros; the faulting read then goes on.
constexpr int kSlots = 256;
// A start of 0 means free, 1 means claimed but not yet filled in, and anything else is the address
// of a live mapping. Atomics are needed because the signal handler may read a slot at any moment
// and cannot take a lock.
struct MapSlot {
    std::atomic<uintptr_t> start{0};
    std::atomic<uintptr_t> length{0};
    std::atomic<bool> damaged{false};
};
std::array<MapSlot, kSlots> g_slots;
struct sigaction g_previousBus {};
std::once_flag g_installOnce;

// Runs in signal context, so it keeps to atomics and plain system calls. A fault outside the slots
// goes to the handler found at installation; if there was none, the default action is restored and
// the repeated fault ends the process.
void busHandler(int signal, siginfo_t *info, void *context)
{
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (MapSlot &slot : g_slots) {
        const uintptr_t start = slot.start.load(std::memory_order_acquire);
        const uintptr_t length = slot.length.load(std::memory_order_acquire);
        if (start && address >= start && address < start + length) {
            // Clears the offset within the page: with 4096-byte pages, address 0x12345 gives page
            // 0x12000.
            const uintptr_t page = address & ~uintptr_t(::sysconf(_SC_PAGESIZE) - 1);
            // MAP_FIXED puts the zero page exactly over the faulting one. From then on that page
            // no longer shows the file, even if the file grows again.
            void *zeros = ::mmap(reinterpret_cast<void *>(page), size_t(::sysconf(_SC_PAGESIZE)), PROT_READ,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (zeros != MAP_FAILED) {
                slot.damaged.store(true, std::memory_order_release);
                return;
            }
        }
    }
    // Not ours: hand it on as if we had not been here.
    if (g_previousBus.sa_flags & SA_SIGINFO) {
        if (g_previousBus.sa_sigaction) {
            g_previousBus.sa_sigaction(signal, info, context);
            return;
        }
    } else if (g_previousBus.sa_handler != SIG_DFL && g_previousBus.sa_handler != SIG_IGN
               && g_previousBus.sa_handler) {
        g_previousBus.sa_handler(signal);
        return;
    }
    ::signal(SIGBUS, SIG_DFL);
}

// Installed once per process, at the first mapping, so that g_previousBus keeps the earlier
// handler and is never overwritten with our own.
void installBusHandler()
{
    std::call_once(g_installOnce, [] {
        struct sigaction action {};
        action.sa_sigaction = busHandler;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previousBus);
    });
}

int registerMapping(const char *data, qint64 size)
{
    installBusHandler();
    for (int i = 0; i < kSlots; ++i) {
        // A failed exchange writes the found value into expected, so it must be reset to 0 for
        // each slot.
        uintptr_t expected = 0;
        if (g_slots[size_t(i)].start.compare_exchange_strong(expected, 1)) {
            g_slots[size_t(i)].damaged.store(false);
            // The length goes in before the real start address, so a handler that sees the address
            // also sees its length.
            g_slots[size_t(i)].length.store(uintptr_t(size), std::memory_order_release);
            g_slots[size_t(i)].start.store(reinterpret_cast<uintptr_t>(data), std::memory_order_release);
            return i;
        }
    }
    return -1; // more open big files than slots: such a mapping is simply unguarded
}

// Best effort: an attribute that cannot be read or set is skipped, and the result is empty on
// every path, so a save does not fail over it.
std::optional<QString> copyXattrs(int from, int to)
{
    const ssize_t listSize = ::flistxattr(from, nullptr, 0);
    if (listSize <= 0)
        return std::nullopt;
    std::vector<char> names(static_cast<size_t>(listSize));
    const ssize_t got = ::flistxattr(from, names.data(), names.size());
    for (ssize_t i = 0; i < got;) {
        const char *name = names.data() + i;
        const ssize_t valueSize = ::fgetxattr(from, name, nullptr, 0);
        if (valueSize >= 0) {
            // The extra byte keeps the size above zero for an empty value; a size of 0 would only
            // ask for the length again.
            std::vector<char> value(static_cast<size_t>(valueSize) + 1);
            const ssize_t n = ::fgetxattr(from, name, value.data(), value.size());
            if (n >= 0)
                ::fsetxattr(to, name, value.data(), size_t(n), 0); // security.* may be refused; keep going
        }
        // Names lie one after another, each ended by a zero byte: after "user.a" the index moves
        // on by 7.
        i += ssize_t(std::strlen(name)) + 1;
    }
    return std::nullopt;
}

} // namespace

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

namespace {

constexpr qint64 kHugePageReadBytes = qint64(8) << 20;

// Only whole 2 MiB blocks inside the buffer can be advised, so the start is rounded up and the end
// down. A buffer of 8 MiB at address 3 MiB gives the range from 4 to 10 MiB. A refusal is ignored,
// as this affects speed alone.
void adviseHugePages(char *data, qsizetype size)
{
    constexpr quintptr kHuge = quintptr(2) << 20;
    const quintptr begin = (quintptr(data) + kHuge - 1) & ~(kHuge - 1);
    const quintptr end = (quintptr(data) + quintptr(size)) & ~(kHuge - 1);
    if (end > begin)
        (void)::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace

std::expected<ReadResult, QString> readRegularFile(const QString &path)
{
    // O_NONBLOCK lets the open of a FIFO return at once, so the type check below can refuse it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::unexpected(systemErrorText(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // If fstat itself failed, st is still zeroed and does not count as a folder, so the
        // general message is used.
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return std::unexpected(error == EISDIR ? systemErrorText(EISDIR) : u"Não é um arquivo comum"_s);
    }
    ReadResult result;
    result.stamp = stampOf(st);
    // Straight into the buffer, no staging copy. A big buffer asks for huge pages: the
    // kernel's per-page faults cost more than the copy itself on some machines.
    qsizetype filled = 0;
    result.bytes.resize(qsizetype(st.st_size));
    if (st.st_size >= kHugePageReadBytes)
        adviseHugePages(result.bytes.data(), result.bytes.size());
    for (;;) {
        // Reading ends only when read returns 0, and a full buffer would make it return 0 too
        // early, so there must be room left. A 100-byte file fills its 100 bytes, grows to 65,636,
        // gets 0 and is cut back to 100.
        if (filled == result.bytes.size())
            result.bytes.resize(filled + (qsizetype(1) << 16)); // the file grew since fstat
        const ssize_t n = ::read(fd, result.bytes.data() + filled, size_t(result.bytes.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Kept aside because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            return std::unexpected(systemErrorText(error));
        }
        if (n == 0)
            break;
        filled += n;
    }
    result.bytes.truncate(filled);
    ::close(fd);
    // The size becomes what was really read, while the time stays that from before the reading, so
    // a write in between can still show as a difference.
    result.stamp.size = result.bytes.size();
    return result;
}

std::expected<std::shared_ptr<MappedFile>, QString> MappedFile::open(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::unexpected(systemErrorText(errno));
    return fromDescriptor(fd);
}

// Owns the descriptor from the call on: it is closed here on refusal, and otherwise by the
// destructor.
std::expected<std::shared_ptr<MappedFile>, QString> MappedFile::fromDescriptor(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(u"Não é um arquivo comum"_s);
    }
    std::shared_ptr<MappedFile> file(new MappedFile);
    file->m_fd = fd;
    file->m_size = st.st_size;
    file->m_stamp = stampOf(st);
    // mmap refuses a length of zero, so an empty file has null data, size 0 and no slot.
    if (st.st_size > 0) {
        void *data = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (data == MAP_FAILED)
            return std::unexpected(systemErrorText(errno)); // the destructor closes fd
        file->m_data = static_cast<const char *>(data);
        file->m_slot = registerMapping(file->m_data, file->m_size);
    }
    return file;
}

MappedFile::~MappedFile()
{
    // The slot is emptied before the unmapping, since the address range may be reused at once and
    // a fault there must not be taken for ours. The start is cleared last, as that frees the slot
    // for another mapping.
    if (m_slot >= 0) {
        g_slots[size_t(m_slot)].length.store(0, std::memory_order_release);
        g_slots[size_t(m_slot)].start.store(0, std::memory_order_release);
    }
    if (m_data)
        ::munmap(const_cast<char *>(m_data), size_t(m_size));
    if (m_fd >= 0)
        ::close(m_fd);
}

// pread takes its own offset and leaves the descriptor's position alone, so calls do not disturb
// each other. A read error ends like a short file: the rest is zeroed and the mapping marked.
void MappedFile::copy(qint64 offset, char *out, qint64 size) const
{
    while (size > 0) {
        const ssize_t n = ::pread(m_fd, out, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out += n;
        offset += n;
        size -= n;
    }
    if (size > 0) {
        std::memset(out, 0, size_t(size));
        if (m_slot >= 0) // shortened under us: the same mark a fault on the mapping leaves
            g_slots[size_t(m_slot)].damaged.store(true, std::memory_order_release);
    }
}

bool MappedFile::damaged() const
{
    return m_slot >= 0 && g_slots[size_t(m_slot)].damaged.load(std::memory_order_acquire);
}

QString resolvedTarget(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        // A dangling link has no canonical path, so the link's own path is used instead.
        const QString canonical = info.canonicalFilePath();
        if (!canonical.isEmpty())
            return canonical;
    }
    return info.absoluteFilePath();
}

QString temporaryPathFor(const QString &realPath)
{
    const QFileInfo info(realPath);
    return info.absolutePath() + u"/."_s + info.fileName() + u".orv.tmp"_s;
}

std::optional<QString> writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        // One call writes 16 MiB at most, so 40 MiB takes at least three. A shorter write just
        // moves the pointer on and the loop continues.
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(size, 1 << 24)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return systemErrorText(errno);
        data += n;
        size -= n;
    }
    return std::nullopt;
}

// The order matters: attributes first, then content, flush, stamp and rename. Until the rename the
// old file is untouched, and any failure removes the temporary.
std::expected<WriteResult, WriteError> writeAtomically(const QString &path,
                                                       const std::function<std::optional<QString>(int fd)> &body,
                                                       bool keepOpen)
{
    const QString target = resolvedTarget(path);
    const QString temporary = temporaryPathFor(target);
    const QByteArray tempName = QFile::encodeName(temporary);
    const QByteArray targetName = QFile::encodeName(target);

    // A leftover temporary (or anything planted under its name) is removed, never
    // followed or emptied: the new one is created exclusively.
    struct stat leftover {};
    if (::lstat(tempName.constData(), &leftover) == 0 && !S_ISDIR(leftover.st_mode))
        ::unlink(tempName.constData());
    // Opened for reading as well, so the descriptor can serve the caller after the save. The mode
    // 0666, less the umask, remains when there is no original to copy from.
    const int fd = ::open(tempName.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::unexpected(WriteError{WriteFailure::openTemporary, u"Falha ao abrir arquivo temporário"_s});

    // The message is built by the caller before this runs, so close and unlink cannot spoil the
    // errno it came from.
    auto fail = [&](const QString &message) {
        ::close(fd);
        ::unlink(tempName.constData());
        return std::unexpected(WriteError{WriteFailure::other, message});
    };

    struct stat original {};
    const bool hadOriginal = ::stat(targetName.constData(), &original) == 0 && S_ISREG(original.st_mode);
    if (hadOriginal) {
        ::fchmod(fd, original.st_mode & 07777);
        if (::fchown(fd, original.st_uid, original.st_gid) != 0) {
            // Another owner cannot be kept by an ordinary user; the group may still be.
            [[maybe_unused]] const int ignored = ::fchown(fd, uid_t(-1), original.st_gid);
        }
        const int source = ::open(targetName.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (source >= 0) {
            copyXattrs(source, fd);
            ::close(source);
        }
    }
    if (const auto error = body(fd))
        return fail(*error);
    // Flushed before the rename, so that after a crash the name does not point to content that
    // never reached the disk.
    if (::fsync(fd) != 0)
        return fail(systemErrorText(errno));
    struct stat written {};
    if (::fstat(fd, &written) != 0)
        return fail(systemErrorText(errno));
    if (::rename(tempName.constData(), targetName.constData()) != 0)
        return fail(systemErrorText(errno));
    // Flushing the folder makes the rename itself durable. Failures here are not reported, because
    // the new file is already in place.
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    WriteResult result{stampOf(written), -1};
    // With keepOpen the caller takes over the descriptor and must close it.
    if (keepOpen)
        result.fd = fd;
    else
        ::close(fd);
    return result;
}

} // namespace orv::EditorFileIO
