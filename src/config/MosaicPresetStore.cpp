#include "config/MosaicPresetStore.h"

#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "models/JsonFields.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/OrvLog.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace orv {

MosaicPresetStore &MosaicPresetStore::shared()
{
    static MosaicPresetStore instance(OrvPersistence::shared().baseDirectory());
    return instance;
}

MosaicPresetStore::MosaicPresetStore(const QString &directory, QObject *parent)
    : MosaicPresetStore(directory, StoreWriter::shared(), parent)
{
}

MosaicPresetStore::MosaicPresetStore(const QString &directory, StoreWriter &writer, QObject *parent)
    : QObject(parent), m_writer(writer), m_filePath(directory + QStringLiteral("/mosaic_presets.json"))
{
    AppPaths::ensurePrivateDirectory(directory); // a failure shows up as failed saves
    load();
}

// Its queued writes land before whoever made it removes the folder.
MosaicPresetStore::~MosaicPresetStore()
{
    m_writer.flush();
}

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
    return m_loadError.has_value();
}

void MosaicPresetStore::setPresets(const QList<MosaicPreset> &presets)
{
    m_presets = presets;
    Q_EMIT presetsChanged();
}

void MosaicPresetStore::load()
{
    if (!m_writer.exists(m_filePath))
        return;
    QString error;
    const auto bytes = m_writer.read(m_filePath);
    if (auto doc = bytes ? parseJson(*bytes) : std::expected<QJsonDocument, QString>(std::unexpected(bytes.error()));
        !doc) {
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
    // Nothing is lost while the file stays, so this is no critical event.
    qCWarning(OrvLog::config, "Failed to load mosaic presets: %s", qUtf8Printable(error));
    m_loadError = error;
}

Result<void> MosaicPresetStore::add(const MosaicPreset &preset)
{
    m_presets.append(preset);
    Result<void> saved = persist();
    Q_EMIT presetsChanged();
    return saved;
}

Result<void> MosaicPresetStore::remove(const QUuid &id)
{
    m_presets.removeIf([&](const MosaicPreset &p) { return p.id == id; });
    Result<void> saved = persist();
    Q_EMIT presetsChanged();
    return saved;
}

Result<void> MosaicPresetStore::persist()
{
    if (m_loadError) {
        return std::unexpected(Error::of(
            QStringLiteral("O layout não foi salvo: o arquivo de layouts (mosaic_presets.json) não pôde ser lido "
                           "(%1) e foi mantido como está. O layout vale só até fechar o OrvaneTerm.")
                .arg(*m_loadError),
            *m_loadError));
    }
    (void)m_writer.write(m_filePath, indentedJson(QJsonDocument(JsonWrite::array(m_presets))));
    return {};
}

} // namespace orv
