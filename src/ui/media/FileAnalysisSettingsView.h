#pragma once
// The "Conteúdo de arquivos" pane: provider and model (with the vision note and the
// missing-key warning), the formats the explorer offers to analyse, the depth for
// documents and images, the section limit, and the two options of the Markdown result.
// Every change is saved at once through FileAnalysisSettingsLogic. GUI thread.
#include "ui/media/FileAnalysisSettingsLogic.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace orv {

class FileAnalysisSettingsView final : public QWidget {
    Q_OBJECT
public:
    // `openProviders` opens the providers pane (unset: the button does nothing).
    FileAnalysisSettingsView(ConfigStore &config, std::function<void()> openProviders = {}, QWidget *parent = nullptr);

    FileAnalysisSettingsLogic &logic() { return m_logic; }

private:
    void refreshModel();

    FileAnalysisSettingsLogic m_logic;
    std::function<void()> m_openProviders;
    QComboBox *m_provider = nullptr;
    QComboBox *m_model = nullptr;
    QWidget *m_providerNotes = nullptr;
    QVBoxLayout *m_notes = nullptr;
    QLabel *m_caption = nullptr;
};

} // namespace orv
