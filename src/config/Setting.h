#pragma once
// One key of config.json with its typed value. Each library declares the settings it
// owns as constants of this type (in its own ...Settings.h) and reads and writes them
// through ConfigStore::get and ConfigStore::set.
//
// Reading: a missing key, or a stored text that `parse` refuses, gives `fallback`.
// Writing: `format` turns the value into its stored text, validating it first where
// the setting has a range (the stored text is what later reads see).
#include <QLatin1StringView>
#include <QString>

#include <optional>

namespace orv {

class ConfigStore;

template <typename T>
struct Setting {
    using Value = T;

    const char *key;
    // The default; it may derive from other settings.
    T (*fallback)(const ConfigStore &config);
    std::optional<T> (*parse)(const QString &stored);
    QString (*format)(const T &value);
    // False for a value that changes too often for observers to care; it is written
    // without ConfigStore::changed().
    bool announces = true;

    QString name() const { return QString::fromLatin1(key); }
    bool is(QStringView changedKey) const { return changedKey == QLatin1StringView(key); }
};

// A value kept in the secret store under `key`, never in config.json.
struct SecretSetting {
    const char *key;

    QString name() const { return QString::fromLatin1(key); }
    bool is(QStringView changedKey) const { return changedKey == QLatin1StringView(key); }
};

} // namespace orv
