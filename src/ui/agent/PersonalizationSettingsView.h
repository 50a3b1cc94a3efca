#pragma once
// The pane in which the user decides how the agent addresses them and what it may know:
// the stable profile, the answer style, custom instructions, the memory switches, the
// system profile (switch and summary) and the history insights. Every control stores
// its setting when the user changes it; typed text is stored after a pause, off the GUI
// thread. Clearing the profile or the instructions asks first. GUI thread.
#include "models/PersonalityStyle.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace orv {

class CockpitProfileStore;
class ConfigStore;
class DebouncedConfigWriter;
class FilePicking;
class HistoryInsightsSource;
class SystemProfileSource;

class PersonalizationSettingsView : public QWidget {
    Q_OBJECT
public:
    // The two sources may be null while their services are not available; without a
    // picker the profile import asks for no file.
    PersonalizationSettingsView(ConfigStore &config, CockpitProfileStore &profile, HistoryInsightsSource *insights,
                                SystemProfileSource *systemProfile, FilePicking *picker = nullptr,
                                QWidget *parent = nullptr);
    ~PersonalizationSettingsView() override;

    // Copies the settings into the controls without writing anything back.
    void load();
    void importProfile(const QString &path);
    // Asks first; a refusal changes nothing.
    void clearProfile();
    void clearInstructions();
    QString profileMessage() const;

    QPlainTextEdit *instructionsEditor() const { return m_instructions; }
    QCheckBox *memorySwitch() const { return m_memory; }
    QCheckBox *autoCaptureSwitch() const { return m_autoCapture; }
    DebouncedConfigWriter *instructionsWriter() const { return m_writer; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *profileSection();
    QWidget *styleSection();
    QWidget *instructionsSection();
    QWidget *memorySection();
    QWidget *systemProfileSection();
    QWidget *insightsSection();
    void updateProfileStatus();
    void rebuildSummary();
    void rebuildInsights();
    bool confirm(const QString &title, const QString &text);

    ConfigStore &m_config;
    CockpitProfileStore &m_profile;
    HistoryInsightsSource *m_insights;
    SystemProfileSource *m_systemProfile;
    FilePicking *m_picker;
    DebouncedConfigWriter *m_writer = nullptr;
    bool m_loading = false;

    QLabel *m_profileStatus = nullptr;
    QPushButton *m_clearProfile = nullptr;
    QLabel *m_profileMessage = nullptr;
    QButtonGroup *m_styles = nullptr;
    QLabel *m_styleDescription = nullptr;
    QPlainTextEdit *m_instructions = nullptr;
    QLabel *m_count = nullptr;
    QPushButton *m_clearInstructions = nullptr;
    QCheckBox *m_memory = nullptr;
    QCheckBox *m_autoCapture = nullptr;
    QCheckBox *m_chatHistory = nullptr;
    QCheckBox *m_sendProfile = nullptr;
    QVBoxLayout *m_summary = nullptr;
    QVBoxLayout *m_insightsBox = nullptr;
};

} // namespace orv
