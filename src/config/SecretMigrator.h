#pragma once
// Moves the entries of the legacy scrambled secrets file (secrets.dat) into the secret
// store, and removes the file only when every entry is verifiably there.
#include "config/SecretStoring.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace orv {

class SecretMigrator {
public:
    struct Outcome {
        enum class Kind { migrated, incomplete, nothingToDo, preservedUnreadable };
        Kind kind = Kind::nothingToDo;
        QStringList keys; // migrated: keys written and verified; incomplete: failed keys

        static Outcome migrated(QStringList k) { return {Kind::migrated, std::move(k)}; }
        static Outcome incomplete(QStringList k) { return {Kind::incomplete, std::move(k)}; }
        static Outcome nothingToDo() { return {Kind::nothingToDo, {}}; }
        static Outcome preservedUnreadable() { return {Kind::preservedUnreadable, {}}; }
        bool operator==(const Outcome &) const = default;
    };

    // The marker listed when every key is in the store but the file could not be removed.
    static constexpr char kFileRemovalMarker[] = "<file-removal>";

    // The setting that holds the 12-byte scrambling key, as hexadecimal text.
    static constexpr char kLegacyKeySetting[] = "legacySecretsKey";
    static QByteArray defaultLegacyKey();

    // secrets.dat in the given base folder.
    static QString defaultFileURL(const QString &baseDirectory);

    SecretMigrator(QString fileURL, QByteArray legacyXORKey);

    // XOR with the key, byte i with key byte i mod key length; its own inverse.
    static QByteArray scramble(const QByteArray &bytes, const QByteArray &key);

    Outcome migrate(SecretStoring &store) const;

private:
    QString m_fileURL;
    QByteArray m_key;
};

} // namespace orv
