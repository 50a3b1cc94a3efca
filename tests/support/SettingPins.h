#pragma once
// Rows that pin a setting's key, its default and the exact text a few values are
// stored as. Users' config.json files outlive every refactoring of the settings code,
// so a pinned row never changes. Each library's tests pin the settings it declares.
#include "config/ConfigStore.h"
#include "config/StoreWriter.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "support/InMemorySecretStore.h"
#include "support/QtPrinters.h"

namespace orv::test {

// A settings store of its own in a fresh folder.
struct SettingsWorld {
    QTemporaryDir tmp;
    QString base() const { return tmp.filePath(QStringLiteral("OrvOperator")); }
    StoreWriter writer;
    OrvPersistence persistence{base(), writer};
    InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};

    // What a fresh load of config.json holds for the key: proves the bytes reach the file.
    std::optional<QString> onDisk(const char *key)
    {
        writer.flush();
        StoreWriter reader; // nothing pending: what the file holds
        return OrvPersistence(base(), reader).getConfig(QString::fromLatin1(key));
    }
};

struct SettingPin {
    const char *key;
    std::function<void(SettingsWorld &)> check;
};

enum class Announced { yes, no };

template <typename T>
SettingPin pin(const Setting<T> &setting, const char *key, const T &fallback,
               std::vector<std::pair<T, QString>> writes, Announced announced = Announced::yes)
{
    return {key, [&setting, key, fallback, writes, announced](SettingsWorld &w) {
                EXPECT_STREQ(setting.key, key);
                EXPECT_EQ(w.config.get(setting), fallback) << "default";
                QSignalSpy spy(&w.config, &ConfigStore::changed);
                for (const auto &[value, text] : writes) {
                    w.config.set(setting, value);
                    EXPECT_EQ(w.onDisk(key), text);
                }
                EXPECT_EQ(spy.size(), announced == Announced::yes ? qsizetype(writes.size()) : 0);
                for (const QList<QVariant> &args : spy)
                    EXPECT_EQ(args.value(0).toString(), QString::fromLatin1(key));
            }};
}

inline void checkPins(const std::vector<SettingPin> &pins)
{
    for (const SettingPin &p : pins) {
        SCOPED_TRACE(p.key);
        SettingsWorld world;
        p.check(world);
    }
}

} // namespace orv::test
