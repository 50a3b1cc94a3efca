#pragma once
// Pure parsers of the listing tools' output (the whole standard output as text) into
// archive members, in the order printed. Lines they do not recognise are skipped;
// values that do not parse keep their defaults. Dates are local time.
#include "files/ArchiveTypes.h"

#include <QList>
#include <QString>

namespace orv::ArchiveListing {

// unzip -l
QList<ArchiveEntry> parseUnzipListing(const QString &output);
// tar -tvf (GNU tar: "mode owner/group size date time name"; the BSD form with
// separate link count, owner and group is read too). GNU tar's escapes in names
// (\n, \\, octal) are undone; a link's " -> target" becomes linkTarget.
QList<ArchiveEntry> parseTarListing(const QString &output);
// lsar -j (the JSON form, which keeps exact names); `indexes` receives each kept
// member's index, as unar -i takes it.
QList<ArchiveEntry> parseLsarJson(const QString &output, QList<qint64> *indexes = nullptr);
// unrar lt
QList<ArchiveEntry> parseUnrarListing(const QString &output);
// 7z l -slt
QList<ArchiveEntry> parse7zListing(const QString &output);

} // namespace orv::ArchiveListing
