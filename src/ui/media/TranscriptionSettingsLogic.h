#pragma once
// The values of the "Transcrição" pane: the engine, the local model and the second
// pass, read from the settings once when the pane is made, each change written at once
// under its key (and announced by the store). The texts that follow from the values
// and from the local runtime's stage live here too. GUI thread.
#include "media/LocalWhisperInstaller.h"
#include "models/TranscriptionEngine.h"

#include <QString>
#include <QStringList>

namespace orv {

class ConfigStore;

class TranscriptionSettingsLogic {
public:
    TranscriptionSettingsLogic(ConfigStore &config, LocalWhisperInstaller &installer);

    TranscriptionEngine engine() const { return m_engine; }
    const QString &model() const { return m_model; }
    bool verify() const { return m_verify; }

    // Choosing the local engine also looks at the runtime again.
    void setEngine(TranscriptionEngine engine);
    void setModel(const QString &model);
    void setVerify(bool on);

    // The OpenAI key is stored and not empty (read at each call).
    bool hasAPIKey() const;

    static const QStringList &models();
    static QString engineTitle(TranscriptionEngine engine);
    static QString engineNote(TranscriptionEngine engine);
    static QString stageText(const LocalWhisperInstaller::Stage &stage);
    static QString installTitle(bool ready);

private:
    ConfigStore &m_config;
    LocalWhisperInstaller &m_installer;
    TranscriptionEngine m_engine;
    QString m_model;
    bool m_verify;
};

} // namespace orv
