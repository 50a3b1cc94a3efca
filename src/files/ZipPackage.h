#pragma once
// A zip package (an Office Open XML file) opened for reading single entries by their
// exact names, straight from the file into memory: nothing is unpacked to disk, and an
// entry larger than the cap is refused before it is read, and all entries read from one
// package together stay under a cap of their own, so a small file that inflates to
// gigabytes (or holds thousands of large parts) cannot fill memory. One package per
// thread at a time.
#include "files/ExtractorError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <expected>
#include <memory>

namespace orv {

class ZipPackage {
public:
    static constexpr qint64 kMaxEntryBytes = qint64(64) << 20;
    static constexpr qint64 kMaxTotalBytes = qint64(256) << 20;

    ~ZipPackage();
    ZipPackage(ZipPackage &&) noexcept;
    ZipPackage &operator=(ZipPackage &&) noexcept;

    [[nodiscard]] static std::expected<ZipPackage, ExtractorError> open(const QString &path,
                                                                        qint64 maxEntryBytes = kMaxEntryBytes);

    // Entry names in the package's order, folders left out.
    QStringList entries() const;
    bool contains(const QString &entry) const;
    // The entry's bytes; an empty, missing, oversized or damaged entry is an error.
    [[nodiscard]] std::expected<QByteArray, ExtractorError> read(const QString &entry) const;

private:
    ZipPackage();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
