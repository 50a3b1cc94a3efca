#pragma once
// File access shared by the engines: reading regular files only, mapping a file whose
// outside truncation cannot crash the process, and the atomic save (hidden temporary
// made with O_EXCL|O_NOFOLLOW beside the real file behind any symlink, keeping mode,
// owner and extended attributes, fsync of file and folder).
#include "editor/EditorTypes.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <functional>
#include <memory>

namespace orv::EditorFileIO {

struct ReadResult {
    QByteArray bytes;
    FileStamp stamp;
};
// Reads a regular file whole; a FIFO, device or folder is refused without blocking.
std::expected<ReadResult, QString> readRegularFile(const QString &path);

// A read-only shared mapping. Should another program shorten the file, the pages past
// its new end read as zeros instead of raising SIGBUS, and damaged() turns true.
class MappedFile {
public:
    static std::expected<std::shared_ptr<MappedFile>, QString> open(const QString &path);
    // Maps an open descriptor (taken over and closed with the mapping).
    static std::expected<std::shared_ptr<MappedFile>, QString> fromDescriptor(int fd);
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    const char *data() const { return m_data; }
    qint64 size() const { return m_size; }
    int descriptor() const { return m_fd; }
    const FileStamp &stamp() const { return m_stamp; }
    bool damaged() const;
    // Copies `size` bytes from `offset` into `out` through the descriptor: a long scan
    // costs far less so than through the mapping, whose pages are set up one by one.
    // Bytes past the file's present end read as zeros, as they do in the mapping.
    void copy(qint64 offset, char *out, qint64 size) const;

private:
    MappedFile() = default;
    const char *m_data = nullptr;
    qint64 m_size = 0;
    int m_fd = -1;
    int m_slot = -1;
    FileStamp m_stamp;
};

// The hidden temporary of a save: "." + name + ".orv.tmp" beside the file.
QString temporaryPathFor(const QString &realPath);
// Where a save of `path` really goes: the final target of a symlink chain.
QString resolvedTarget(const QString &path);

struct WriteResult {
    FileStamp stamp;
    int fd = -1; // the written file, still open for reading, when keepOpen was asked
};
enum class WriteFailure { openTemporary, other };
struct WriteError {
    WriteFailure kind = WriteFailure::other;
    QString message;
};
// Writes through `body` (which returns an error text or nothing) into the temporary,
// then renames it over the file. The stamp comes from the written descriptor.
std::expected<WriteResult, WriteError> writeAtomically(const QString &path,
                                                       const std::function<std::optional<QString>(int fd)> &body,
                                                       bool keepOpen = false);
// Writes all of `size` bytes; an error text or nothing.
std::optional<QString> writeAll(int fd, const char *data, qint64 size);
QString systemErrorText(int error);

} // namespace orv::EditorFileIO
