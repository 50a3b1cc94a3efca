#pragma once
// The application's standard defaults: small view preferences shared by every window
// (the blocks panel of terminal tabs, later the input route), kept in the INI file
// standard-defaults.ini of the base folder. Values are read once when the object is
// made and served from memory; every assignment is written at once (QSettings
// replaces the file atomically) and then announced with changed(key).
//
// A file that exists but cannot be read or parsed is logged, left as it is and never
// written in this run; assignments then live in memory only.
//
// A GUI-thread object: every call and changed() belong to the thread it lives on.
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

namespace orv {

namespace StandardDefaultsKeys {
// Whether terminal tabs show the command blocks panel; false when unset.
inline constexpr char kTerminalBlocksPanelVisible[] = "terminal.blocksPanelVisible";
} // namespace StandardDefaultsKeys

class StandardDefaults : public QObject {
    Q_OBJECT
public:
    static constexpr char kFileName[] = "standard-defaults.ini";

    // Creates `directory` when it is missing and reads standard-defaults.ini from it.
    explicit StandardDefaults(const QString &directory, QObject *parent = nullptr);
    ~StandardDefaults() override;

    QString filePath() const { return m_filePath; }
    bool fileIsUnreadable() const { return m_fileIsUnreadable; }

    // The stored value read as a Boolean ("true"/"false"), `defaultValue` when unset.
    bool boolValue(const char *key, bool defaultValue) const;
    void setBoolValue(const char *key, bool value);
    // The stored text, none when unset.
    std::optional<QString> stringValue(const char *key) const;
    void setStringValue(const char *key, const QString &value);

    bool terminalBlocksPanelVisible() const;
    void setTerminalBlocksPanelVisible(bool visible);

Q_SIGNALS:
    // After an assignment that changed the stored value.
    void changed(const QString &key);

private:
    void assign(const QString &key, const QVariant &value);

    QString m_filePath;
    bool m_fileIsUnreadable = false;
    QHash<QString, QVariant> m_values;
    std::unique_ptr<QSettings> m_settings; // none while the file is unreadable
};

} // namespace orv
