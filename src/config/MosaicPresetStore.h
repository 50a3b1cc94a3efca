#pragma once
// The saved mosaic layouts of mosaic_presets.json, oldest first. Loads once when it is
// made and rewrites the whole file after every add or remove, through the store
// writer. A file that exists but cannot be read or decoded is logged ("Failed to load
// mosaic presets: %s"), left as it is and never written in this run; the list then
// changes in memory only, and every change says so in its error.
//
// A GUI-thread object: every call, the published list and presetsChanged() belong to
// the thread it lives on.
#include "config/JsonStore.h"
#include "models/MosaicPreset.h"
#include "platform/Error.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

namespace orv {

class MosaicPresetStore : public QObject {
    Q_OBJECT
public:
    // Creates `directory` when it is missing and loads mosaic_presets.json from it.
    MosaicPresetStore(const QString &directory, StoreWriter &writer, QObject *parent = nullptr);
    ~MosaicPresetStore() override;

    QList<MosaicPreset> presets() const;
    // Publishes a list edited by a view; persist() writes it.
    void setPresets(const QList<MosaicPreset> &presets);
    QString filePath() const;
    bool fileIsUnreadable() const;

    // The change holds for the run either way; the error says why the file was not
    // written.
    Result<void> add(const MosaicPreset &preset);
    // Removes every preset with that id; the file is written even when none matched.
    Result<void> remove(const QUuid &id);
    Result<void> persist();

Q_SIGNALS:
    void presetsChanged();

private:
    void load();

    JsonStore m_file;
    QList<MosaicPreset> m_presets;
};

} // namespace orv
