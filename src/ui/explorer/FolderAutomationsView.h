#pragma once
// The folder automations panel: the on/off setting and the pause, the rules (one
// editing row each: switch, name, extensions, name filter, kind of suggestion,
// destination hint, save, delete) and the history of suggestions with "Abrir". Every
// stored change of a rule restarts the centre. While folder-automations.json could not
// be read, a line says that changes will not be kept. GUI thread.
#include "models/FolderAutomation.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace orv {

class FilePicking;
class FolderAutomationCenter;
class PanelState;
class TabOperations;

// One rule's editor over a working copy; only the switch, delete and "Salvar" store.
class AutomationRow : public QWidget {
    Q_OBJECT
public:
    AutomationRow(FolderAutomationCenter &center, const FolderAutomation &rule, QWidget *parent = nullptr);

    const FolderAutomation &draft() const { return m_draft; }
    void setEnabledSwitch(bool enabled);
    void remove();
    void save();
    // "pdf, .PNG,, x" -> pdf, PNG, x.
    static QStringList parsedExtensions(const QString &text);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *extensionsField() const { return m_extensions; }
    QLineEdit *containsField() const { return m_contains; }
    QLineEdit *destinationField() const { return m_destination; }
    QLabel *summary() const { return m_summary; }

private:
    void refreshSummary();

    FolderAutomationCenter &m_center;
    FolderAutomation m_draft;
    QCheckBox *m_switch = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_extensions = nullptr;
    QLineEdit *m_contains = nullptr;
    QLineEdit *m_destination = nullptr;
    QLabel *m_summary = nullptr;
};

class FolderAutomationsView : public QWidget {
    Q_OBJECT
public:
    using ChooseFolder = std::function<std::optional<QString>(QWidget *)>;

    // The rules' centre, the picker of a watched folder, and where "Abrir" reveals a file.
    struct Services {
        FolderAutomationCenter &center;
        FilePicking &picker;
        TabOperations &tabs;
        PanelState &panels;
    };

    // `onClose` empty: no "Fechar" (the settings pane).
    explicit FolderAutomationsView(Services services, std::function<void()> onClose = {}, QWidget *parent = nullptr);

    void setChooseFolder(ChooseFolder choose) { m_chooseFolder = std::move(choose); }
    void setShowsHistory(bool history);
    bool showsHistory() const { return m_showsHistory; }
    void setWatching(bool on);
    void addRule();
    void open(const QString &path);

    QCheckBox *enabledSwitch() const { return m_enabled; }
    QCheckBox *pauseSwitch() const { return m_pause; }
    QLabel *unsavedNotice() const { return m_unsaved; }
    QList<AutomationRow *> rows() const;
    QPushButton *clearHistoryButton() const { return m_clearHistory; }

private:
    void rebuild();

    Services m_services;
    FolderAutomationCenter &m_center;
    std::function<void()> m_onClose;
    ChooseFolder m_chooseFolder;
    bool m_showsHistory = false;
    QPushButton *m_rulesTab = nullptr;
    QPushButton *m_historyTab = nullptr;
    QCheckBox *m_enabled = nullptr;
    QCheckBox *m_pause = nullptr;
    QLabel *m_unsaved = nullptr;
    QVBoxLayout *m_section = nullptr;
    QPushButton *m_clearHistory = nullptr;
};

} // namespace orv
