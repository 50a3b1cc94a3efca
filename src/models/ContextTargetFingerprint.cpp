/*
 * Records the state of a path from the file system and carries it through JSON. capture() fills
 * the fields step by step and leaves unset what it cannot learn. ContextDriftDetector compares a
 * recorded and a new capture by member-wise equality, so each field, even an unset one, takes
 * part.
 */
#include "models/ContextTargetFingerprint.h"

#include "models/CanonicalJson.h"
#include "models/JsonFields.h"
#include "platform/PathText.h"

#include <QFile>
#include <QFileInfo>

namespace orv {

ContextTargetFingerprint ContextTargetFingerprint::capture(const QString &path)
{
    ContextTargetFingerprint fp;
    fp.path = PathText::standardized(path);
    const QFileInfo info(fp.path);
    // A missing path keeps the default fields, so a target that was absent and still is compares
    // equal.
    if (!info.exists())
        return fp;
    fp.exists = true;
    fp.isDirectory = info.isDir();
    fp.size = quint64(info.size());
    const QDateTime modified = info.lastModified();
    // Milliseconds become seconds: 1500 gives 1.5. Equality compares this double exactly, so both
    // captures must use the same formula.
    if (modified.isValid())
        fp.modificationTime = double(modified.toMSecsSinceEpoch()) / 1000.0;

    // Only regular files are read: a FIFO or device at a selected path would block or never end.
    if (!fp.isDirectory && info.isFile() && info.size() <= kMaxHashedBytes) {
        QFile file(fp.path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray content = file.readAll();
            // readAll() returns what it got before an error, so this check keeps a partial read
            // from being hashed.
            if (file.error() == QFileDevice::NoError)
                fp.contentHash = CanonicalJson::sha256Hex(content);
        }
    }
    return fp;
}

QJsonObject ContextTargetFingerprint::toJson() const
{
    QJsonObject o{{QStringLiteral("path"), path},
                  {QStringLiteral("exists"), exists},
                  {QStringLiteral("isDirectory"), isDirectory}};
    if (size)
        o.insert(QStringLiteral("size"), qint64(*size));
    if (modificationTime)
        o.insert(QStringLiteral("modificationTime"), *modificationTime);
    if (contentHash)
        o.insert(QStringLiteral("contentHash"), *contentHash);
    return o;
}

Decoded<ContextTargetFingerprint> ContextTargetFingerprint::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(targetPath, f->required(u"path", JsonRead::string));
    ORV_DECODE(exists, f->required(u"exists", JsonRead::boolean));
    ORV_DECODE(isDirectory, f->required(u"isDirectory", JsonRead::boolean));
    ORV_DECODE(size, f->optional(u"size", JsonRead::integer));
    ORV_DECODE(modificationTime, f->optional(u"modificationTime", JsonRead::number));
    ORV_DECODE(contentHash, f->optional(u"contentHash", JsonRead::string));
    // The first star opens the decoded result, the second the optional in it. The test must come
    // before the cast to quint64, which would turn -1 into 18446744073709551615.
    if (*size && **size < 0)
        return std::unexpected(JsonDecodeError::dataCorrupted(f->pathOf(u"size"), QStringLiteral("Negative size")));
    ContextTargetFingerprint fp;
    fp.path = *targetPath;
    fp.exists = *exists;
    fp.isDirectory = *isDirectory;
    if (*size)
        fp.size = quint64(**size);
    fp.modificationTime = *modificationTime;
    fp.contentHash = *contentHash;
    return fp;
}

} // namespace orv
