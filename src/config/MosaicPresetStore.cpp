#include "config/MosaicPresetStore.h"

#include "config/OrvPersistence.h"
#include "models/JsonFields.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/OrvLog.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace orv {

MosaicPresetStore &MosaicPresetStore::shared()
{
    static MosaicPresetStore instance(OrvPersistence::shared().baseDirectory());
    return instance;
}

MosaicPresetStore::MosaicPresetStore(const QString &directory, QObject *parent)
    : QObject(parent), m_filePath(directory + QStringLiteral("/mosaic_presets.json"))
{
    AppPaths::ensurePrivateDirectory(directory); // a failure shows up as failed saves
    load();
}

MosaicPresetStore::~MosaicPresetStore() = default;

QList<MosaicPreset> MosaicPresetStore::presets() const
{
    return m_presets;
}
QString MosaicPresetStore::filePath() const
{
    return m_filePath;
}
bool MosaicPresetStore::fileIsUnreadable() const
{
    return m_fileIsUnreadable;
}

void MosaicPresetStore::setPresets(const QList<MosaicPreset> &presets)
{
    m_presets = presets;
    Q_EMIT presetsChanged();
}

void MosaicPresetStore::load()
{
    if (!QFileInfo::exists(m_filePath))
        return;
    QString error;
    if (auto doc = readJsonFile(m_filePath); !doc) {
        error = doc.error();
    } else if (!doc->isArray()) {
        error = QStringLiteral("the file does not hold a list of presets");
    } else {
        QList<MosaicPreset> loaded;
        for (const QJsonValue &value : doc->array()) {
            auto preset = MosaicPreset::fromJson(value);
            if (!preset) {
                error = QStringLiteral("preset %1 is not in the expected format").arg(loaded.size());
                break;
            }
            loaded.append(*preset);
        }
        if (error.isEmpty()) {
            m_presets = loaded;
            return;
        }
    }
    // All or nothing: one bad preset keeps the whole file out of reach of our writes.
    qCCritical(OrvLog::config, "Failed to load mosaic presets: %s", qUtf8Printable(error));
    m_fileIsUnreadable = true;
}

void MosaicPresetStore::add(const MosaicPreset &preset)
{
    m_presets.append(preset);
    persist();
    Q_EMIT presetsChanged();
}

void MosaicPresetStore::remove(const QUuid &id)
{
    m_presets.removeIf([&](const MosaicPreset &p) { return p.id == id; });
    persist();
    Q_EMIT presetsChanged();
}

void MosaicPresetStore::persist()
{
    if (m_fileIsUnreadable)
        return;
    if (auto written = writeJsonAtomically(m_filePath, QJsonDocument(JsonWrite::array(m_presets))); !written)
        qCCritical(OrvLog::config, "Failed to save mosaic presets: %s", qUtf8Printable(written.error()));
}

} // namespace orv
