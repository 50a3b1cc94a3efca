/*
 * Moves secrets from a scrambled JSON file into a secret store in one pass. migrate() first
 * unscrambles and checks the whole file, so the store is not touched unless every entry has
 * decoded. It then takes the entries one by one, carries on past failures, and deletes the file
 * only when none failed. Keys already present are skipped, which lets an incomplete run be
 * repeated.
 */
#include "config/SecretMigrator.h"

#include "platform/AtomicFile.h"
#include "platform/OrvLog.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace orv {

QByteArray SecretMigrator::defaultLegacyKey()
{
    return QByteArrayLiteral("OrvOperat0rK");
}

QString SecretMigrator::defaultFileURL(const QString &baseDirectory)
{
    return baseDirectory + QStringLiteral("/secrets.dat");
}

SecretMigrator::SecretMigrator(QString fileURL, QByteArray legacyXORKey)
    : m_fileURL(std::move(fileURL)), m_key(std::move(legacyXORKey))
{
}

QByteArray SecretMigrator::scramble(const QByteArray &bytes, const QByteArray &key)
{
    // Also keeps the modulo below from dividing by zero. With a 12-byte key, byte 13 is combined
    // with key byte 1.
    if (key.isEmpty())
        return bytes;
    QByteArray out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = char(bytes[i] ^ key[i % key.size()]);
    return out;
}

SecretMigrator::Outcome SecretMigrator::migrate(SecretStoring &store) const
{
    if (!QFileInfo::exists(m_fileURL))
        return Outcome::nothingToDo();

    const QString fileName = QFileInfo(m_fileURL).fileName();
    // The shared exit for a failed read, bad JSON, a root that is not an object and a value that
    // is not text. The log gets the file name only, without its folder.
    const auto unreadable = [&] {
        qCWarning(OrvLog::config, "Secret migration: legacy file unreadable, preserved at %s",
                   qUtf8Printable(fileName));
        return Outcome::preservedUnreadable();
    };
    auto bytes = readWholeFile(m_fileURL);
    if (!bytes)
        return unreadable();
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(scramble(*bytes, m_key), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return unreadable();
    const QJsonObject object = doc.object();
    QList<std::pair<QString, QString>> entries;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return unreadable();
        entries.append({it.key(), it.value().toString()});
    }
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

    QStringList migrated;
    QStringList failed;
    for (const auto &[key, rawValue] : entries) {
        const QString value = rawValue.trimmed();
        // A blank entry counts neither as migrated nor as failed, so it does not hold back the
        // removal of the file.
        if (value.isEmpty())
            continue;
        const SecretState current = store.state(key);
        // The store may hold a value that cannot be read just now, so the key counts as failed
        // instead of being overwritten. A store must give this state an error, which is
        // dereferenced below.
        if (current.kind == SecretState::Kind::unreadable) {
            qCWarning(OrvLog::config, "Secret migration: cannot read %s in keychain: %s", qUtf8Printable(key),
                       qUtf8Printable(current.error->reason()));
            failed.append(key);
            continue;
        }
        // The store's value wins, even an empty one, and the key is not listed as migrated.
        if (current.kind == SecretState::Kind::present) {
            qCInfo(OrvLog::config, "Secret migration: %s already in keychain, legacy value discarded",
                   qUtf8Printable(key));
            continue;
        }
        if (auto written = store.set(value, key); !written) {
            qCWarning(OrvLog::config, "Secret migration: write failed for %s: %s", qUtf8Printable(key),
                       qUtf8Printable(written.error().reason()));
            failed.append(key);
            continue;
        }
        // Reads the value back, because a successful set() alone is not taken as proof. The
        // comparison uses the trimmed text, the one that was written.
        const SecretState check = store.state(key);
        if (check.kind == SecretState::Kind::present && check.value == value) {
            migrated.append(key);
        } else {
            qCWarning(OrvLog::config, "Secret migration: verification failed for %s", qUtf8Printable(key));
            failed.append(key);
        }
    }

    // Entries that did succeed stay in the store; the next run finds them present and retries only
    // the rest.
    if (!failed.isEmpty()) {
        qCWarning(OrvLog::config, "Secret migration incomplete (%lld failed); legacy file preserved",
                   qlonglong(failed.size()));
        return Outcome::incomplete(failed);
    }
    if (!QFile::remove(m_fileURL)) {
        qCWarning(OrvLog::config, "Secret migration: keys are in the keychain but the legacy file could not be removed");
        return Outcome::incomplete({QString::fromLatin1(kFileRemovalMarker)});
    }
    qCInfo(OrvLog::config, "Secret migration complete: %lld moved to keychain, legacy file removed",
           qlonglong(migrated.size()));
    return Outcome::migrated(migrated);
}

} // namespace orv
