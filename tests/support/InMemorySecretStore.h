#pragma once
// A SecretStoring kept in memory, for tests of code that reads or writes secrets.
// Keys can be made to fail, to drive the error paths.
#include "config/SecretStoring.h"

#include <QHash>
#include <QSet>

namespace orv::test {

class InMemorySecretStore : public SecretStoring {
public:
    SecretState state(const QString &key) override;
    SecretResult set(const QString &value, const QString &key) override;
    SecretResult remove(const QString &key) override;

    QHash<QString, QString> items;
    QSet<QString> failingReads;  // state() answers unreadable for these
    QSet<QString> failingWrites; // set()/remove() fail for these
    int writeCount = 0;
};

} // namespace orv::test
