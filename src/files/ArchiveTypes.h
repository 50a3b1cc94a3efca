#pragma once
// What every archive operation shares: the kinds the explorer can browse (recognised by
// name only), one listed member, the archive level being browsed, and the error with
// its Portuguese texts.
#include "platform/RawEnum.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orv {

enum class ArchiveKind { zip, rar, sevenZip, tar, tarGz, tgz, tarBz2 };

template <>
struct RawEnum<ArchiveKind> {
    using K = ArchiveKind;
    static constexpr std::pair<K, std::string_view> table[] = {{K::zip, "zip"},       {K::rar, "rar"},
                                                               {K::sevenZip, "7z"},   {K::tar, "tar"},
                                                               {K::tarGz, "tar.gz"},  {K::tgz, "tgz"},
                                                               {K::tarBz2, "tar.bz2"}};
};

// By the file name alone (case-insensitive): ".tar.gz" and ".tar.bz2" first, then the
// extension zip, rar, 7z, tar or tgz. A lone .gz or .bz2 is no archive.
std::optional<ArchiveKind> detectArchiveKind(const QString &path);
// "ZIP", "RAR", "7-Zip", "TAR", "TAR.GZ" (tar.gz and tgz), "TAR.BZ2".
QString messageName(ArchiveKind kind);
bool isTarFamily(ArchiveKind kind);

struct ArchiveEntry {
    QString path; // inside the archive, "/"-separated, as the tool listed it
    bool isDirectory = false;
    qint64 size = 0;
    std::optional<QDateTime> modified;
    // Where a link member points, when the listing says (tar); extraction refuses
    // links that lead out of the destination.
    std::optional<QString> linkTarget;

    const QString &id() const { return path; }
    // Last component; a trailing "/" is ignored; the whole path when that is empty.
    QString name() const;
    bool operator==(const ArchiveEntry &) const = default;
};

struct ArchiveLocation {
    QString archivePath;
    ArchiveKind kind = ArchiveKind::zip;
    QString subPath; // "" for the top level, no leading or trailing "/"
    bool operator==(const ArchiveLocation &) const = default;
};

struct ArchiveError {
    enum class Kind { toolNotInstalled, listFailed, extractFailed, entryNotFound, writeFailed, unsupportedExtension,
                      unsafeMember, cancelled };
    Kind kind = Kind::extractFailed;
    QString payload;            // the detail text; the tool name for toolNotInstalled
    ArchiveKind archiveKind{};  // toolNotInstalled only

    static ArchiveError toolNotInstalled(const QString &tool, ArchiveKind kind);
    static ArchiveError of(Kind kind, QString payload = {});

    // The user text.
    QString description() const;
};

} // namespace orv
