/*
 * Keeps the mosaic layouts as one list in memory and mirrors it to a JSON array on disk. Loading
 * fills the list through a decoding callback; add() and remove() change the list first, then
 * persist() it whole, then signal, so listeners find the new list and the save attempt already
 * made. setPresets() only changes the list and signals, leaving the write to a later persist()
 * call.
 */
#include "config/MosaicPresetStore.h"

#include "config/StoreWriter.h"
#include "models/JsonFields.h"
#include "platform/AppPaths.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace orv {

MosaicPresetStore::MosaicPresetStore(const QString &directory, StoreWriter &writer, QObject *parent)
    : QObject(parent),
      m_file(writer, JsonStore::FileOptions{directory + QStringLiteral("/mosaic_presets.json"),
                                     QStringLiteral("layouts de mosaico"), JsonStore::WhenUnreadable::keep,
                                     JsonStore::Format::indented, StoreWriter::Folder::mustExist,
                                     QStringLiteral("Failed to load mosaic presets: %1")})
{
    // The folder has to exist before a save, since the file options say Folder::mustExist and so
    // do not ask the writer to create it.
    AppPaths::ensurePrivateDirectory(directory); // a failure shows up as failed saves
    load();
}

// Its queued writes land before whoever made it removes the folder.
MosaicPresetStore::~MosaicPresetStore()
{
    m_file.writer().flush();
}

QList<MosaicPreset> MosaicPresetStore::presets() const
{
    return m_presets;
}
QString MosaicPresetStore::filePath() const
{
    return m_file.path();
}
bool MosaicPresetStore::fileIsUnreadable() const
{
    return !m_file.isWritable();
}

void MosaicPresetStore::setPresets(const QList<MosaicPreset> &presets)
{
    m_presets = presets;
    Q_EMIT presetsChanged();
}

// All or nothing: one bad preset keeps the whole file out of reach of our writes.
void MosaicPresetStore::load()
{
    m_file.load([this](const QJsonDocument &doc) -> std::expected<void, QString> {
        if (!doc.isArray())
            return std::unexpected(QStringLiteral("o arquivo não contém uma lista de layouts"));
        // Decodes into a local list, so a bad entry halfway leaves m_presets untouched.
        QList<MosaicPreset> loaded;
        for (const QJsonValue &value : doc.array()) {
            auto preset = MosaicPreset::fromJson(value);
            // The number in the message counts from zero: after two good presets loaded.size() is
            // 2, so the third entry is reported as layout 2.
            if (!preset)
                return std::unexpected(QStringLiteral("o layout %1 não está no formato esperado").arg(loaded.size()));
            loaded.append(*preset);
        }
        m_presets = loaded;
        return {};
    });
}

Result<void> MosaicPresetStore::add(const MosaicPreset &preset)
{
    m_presets.append(preset);
    // The result is held until after the signal, and a failed save does not take the preset out
    // again.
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
    if (auto saved = m_file.save(QJsonDocument(JsonWrite::array(m_presets))); !saved) {
        const QString reason = m_file.loadError().value_or(QString());
        return std::unexpected(Error::of(
            QStringLiteral("O layout não foi salvo: o arquivo de layouts (mosaic_presets.json) não pôde ser lido "
                           "(%1) e foi mantido como está. O layout vale só até fechar o OrvaneTerm.")
                .arg(reason),
            reason));
    }
    return {};
}

} // namespace orv

#include "moc_MosaicPresetStore.cpp"
