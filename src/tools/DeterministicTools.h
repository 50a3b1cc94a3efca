#pragma once
// The toolbox's offline operations, which give the same answer for the same input:
// Unix times, web addresses and their tracking parameters, JSON checked and printed
// again, file fingerprints, folder templates and safe file names. No model, no
// network; only the fingerprint reads a file and only a template creates any.
// Synchronous; any thread.
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>
#include <utility>

namespace orv::DeterministicTools {

struct TimestampReading {
    QDateTime date;
    QString unit;     // "segundos", "milissegundos" or "microssegundos"
    QString localISO; // RFC 3339 in the system's time zone, whole seconds
    QString utcISO;
    QString relative; // against `now`, in Brazilian Portuguese: "há 3 dias", "em 2 horas"
    bool operator==(const TimestampReading &) const = default;
};

struct URLReading {
    QString scheme;
    QString host;
    QString path;                                 // decoded
    QList<std::pair<QString, QString>> parameters; // every query item, decoded, in order
    QString cleaned;                              // without tracking items and fragment
    bool operator==(const URLReading &) const = default;
};

struct JSONResult {
    bool ok = false;
    QString text; // the JSON printed again, or the message for the user
    bool operator==(const JSONResult &) const = default;
};

struct FileFingerprint {
    QString path;
    qint64 byteCount = 0;
    QString sha256; // 64 lower-case hexadecimal digits
    std::optional<QDateTime> modifiedAt;
    std::optional<QDateTime> createdAt;
    std::optional<QString> uti; // the media type here
    bool operator==(const FileFingerprint &) const = default;

    // Name in bold, then path, size, SHA-256 and the dates and type that are known.
    QString markdown() const;
};

struct FolderTemplate {
    QString id;
    QString name;
    QString detail;
    QStringList entries; // relative; "x/" is a folder, anything else an empty file
    bool operator==(const FolderTemplate &) const = default;
};

struct PlannedPath {
    QString path;
    bool isFolder = false;
    bool operator==(const PlannedPath &) const = default;
};

// utm_source, utm_medium, utm_campaign, utm_term, utm_content, gclid, fbclid, mc_cid,
// mc_eid, igshid, ref_src, ref_url, si, spm, yclid, msclkid.
const QSet<QString> &trackingParameters();
// "proposta", "reuniao", "projeto"; the first is the toolbox's default.
const QList<FolderTemplate> &folderTemplates();

std::optional<TimestampReading> readTimestamp(const QString &text, const QDateTime &now);
std::optional<URLReading> readURL(const QString &text);
JSONResult formatJSON(const QString &text, bool sorted);
JSONResult minifyJSON(const QString &text);
// Streams the file through SHA-256 a mebibyte at a time; the error is the system's.
std::expected<FileFingerprint, QString> fingerprint(const QString &path);
// The root (destination/sanitized(name)) first, then one path per entry.
QList<PlannedPath> plan(const FolderTemplate &folderTemplate, const QString &destination, const QString &name);
// Creates what is missing; never empties or replaces an existing file. The root.
std::expected<QString, QString> create(const FolderTemplate &folderTemplate, const QString &destination,
                                       const QString &name);
// / \ : ? * " < > | become "_", blanks at both ends go, empty gives "Nova pasta".
QString sanitized(const QString &name);
// "há 3 dias", "em 1 hora": the largest whole unit, full words.
QString relativePhrase(const QDateTime &date, const QDateTime &now);

} // namespace orv::DeterministicTools
