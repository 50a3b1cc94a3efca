#pragma once
// The "Transcrição" pane: the engine (OpenAI in the cloud or the local Whisper), the
// OpenAI key's state with the way to the providers pane, or the local model, the
// second pass and the local runtime's state with its install button and last output
// line. Every change is saved at once through TranscriptionSettingsLogic; the runtime's
// findings are looked at again each time the pane comes on screen. GUI thread.
#include "ui/media/TranscriptionSettingsLogic.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QRadioButton;

namespace orv {

class ElidedLabel;
class MiniSpinner;
class SettingsSection;

class TranscriptionSettingsView final : public QWidget {
    Q_OBJECT
public:
    // `openProviders` opens the providers pane (unset: the button does nothing).
    TranscriptionSettingsView(ConfigStore &config, LocalWhisperInstaller &installer,
                              std::function<void()> openProviders = {}, QWidget *parent = nullptr);

    TranscriptionSettingsLogic &logic() { return m_logic; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshEngine();
    void refreshRuntime();

    LocalWhisperInstaller &m_installer;
    TranscriptionSettingsLogic m_logic;
    std::function<void()> m_openProviders;
    QLabel *m_engineNote = nullptr;
    SettingsSection *m_openAI = nullptr;
    QLabel *m_keyMark = nullptr;
    QLabel *m_keyText = nullptr;
    SettingsSection *m_localModel = nullptr;
    SettingsSection *m_runtime = nullptr;
    struct StatusRow {
        QLabel *mark = nullptr;
        ElidedLabel *detail = nullptr;
    };
    StatusRow m_ffmpegRow;
    StatusRow m_pythonRow;
    StatusRow m_whisperRow;
    QLabel *m_logLine = nullptr;
    MiniSpinner *m_spinner = nullptr;
    QPushButton *m_install = nullptr;
};

} // namespace orv
