/*
 * Loads the INI file into a hash once and answers reads from that hash. The typed setters all end
 * in assign(), which drops assignments that change nothing, updates the hash, writes through when
 * a settings object is held, and then signals.
 */
#include "config/StandardDefaults.h"

#include "platform/AppPaths.h"
#include "platform/OrvLog.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace orv {

StandardDefaults::StandardDefaults(const QString &directory, QObject *parent)
    : QObject(parent), m_filePath(directory + u'/' + QLatin1StringView(kFileName))
{
    AppPaths::ensurePrivateDirectory(directory); // a failure shows up as failed saves
    const QFileInfo info(m_filePath);
    auto settings = std::make_unique<QSettings>(m_filePath, QSettings::IniFormat);
    const QStringList keys = settings->allKeys(); // the file is read here, and status() set
    // A missing file is not an error: the hash starts empty and the first assignment creates the
    // file. A directory in its place, a file without read permission or a parse error ends here
    // with m_settings null, which is what later keeps assign() from writing.
    if ((info.exists() && (!info.isFile() || !info.isReadable())) || settings->status() != QSettings::NoError) {
        qCWarning(OrvLog::config, "%s: arquivo ilegível, preservado sem reescrita", kFileName);
        m_fileIsUnreadable = true;
        return;
    }
    for (const QString &key : keys)
        m_values.insert(key, settings->value(key));
    m_settings = std::move(settings);
}

StandardDefaults::~StandardDefaults() = default;

bool StandardDefaults::boolValue(const char *key, bool defaultValue) const
{
    const auto it = m_values.constFind(QLatin1StringView(key));
    // The default applies only to an unset key; stored text converts by QVariant's rules, where
    // "false", "0" and empty text are false.
    return it == m_values.cend() ? defaultValue : it->toBool();
}

void StandardDefaults::setBoolValue(const char *key, bool value)
{
    assign(QLatin1StringView(key), value);
}

std::optional<QString> StandardDefaults::stringValue(const char *key) const
{
    const auto it = m_values.constFind(QLatin1StringView(key));
    if (it == m_values.cend())
        return std::nullopt;
    return it->toString();
}

void StandardDefaults::setStringValue(const char *key, const QString &value)
{
    assign(QLatin1StringView(key), value);
}

bool StandardDefaults::terminalBlocksPanelVisible() const
{
    return boolValue(StandardDefaultsKeys::kTerminalBlocksPanelVisible, false);
}

void StandardDefaults::setTerminalBlocksPanelVisible(bool visible)
{
    setBoolValue(StandardDefaultsKeys::kTerminalBlocksPanelVisible, visible);
}

void StandardDefaults::assign(const QString &key, const QVariant &value)
{
    const auto it = m_values.constFind(key);
    // Compared as stored text: a "true" read from the file equals the Boolean true.
    if (it != m_values.cend() && it->toString() == value.toString())
        return;
    // Reached for an unset key too, so assigning false where false is the default still stores and
    // signals.
    m_values.insert(key, value);
    if (m_settings) {
        m_settings->setValue(key, value);
        // Writes now instead of at a later event-loop turn, so the file is there for the
        // permission change and status() covers this write.
        m_settings->sync();
        // QSettings creates the file with the umask's mode; the application's files are private.
        QFile::setPermissions(m_filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (m_settings->status() != QSettings::NoError)
            qCCritical(OrvLog::config, "Failed to save standard defaults: %s",
                       m_settings->status() == QSettings::AccessError ? "access error" : "format error");
    }
    // Sent even when the write failed or was skipped, because the value in memory has changed.
    Q_EMIT changed(key);
}

} // namespace orv

#include "moc_StandardDefaults.cpp"
