#pragma once
// The sheet in which the user adds a new MCP server or edits one: name (fixed while
// editing), command, arguments and environment as text. It stores nothing: "Salvar"
// hands the built server to the caller, which saves, restarts and closes the sheet.
// Environment pieces that are no KEY=value pair are named before anything is saved.
#include "ui/settings/MCPSettingsLogic.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orv {

class MCPServerFormView : public QDialog {
    Q_OBJECT
public:
    using OnSave = std::function<void(const MCPServerConfig &)>;
    MCPServerFormView(std::optional<MCPServerConfig> existing, QList<MCPServerConfig> others, OnSave onSave,
                      QWidget *parent = nullptr);

    MCPServerFormLogic::Fields fields() const;
    QPushButton *saveButton() const { return m_save; }
    // The line under the fields that names a refused name or ignored pairs.
    QString problemText() const;

private:
    void save();
    void updateSave();

    std::optional<MCPServerConfig> m_existing;
    QList<MCPServerConfig> m_others;
    OnSave m_onSave;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_command = nullptr;
    QLineEdit *m_args = nullptr;
    QLineEdit *m_env = nullptr;
    QLabel *m_problem = nullptr;
    QPushButton *m_save = nullptr;
    QStringList m_confirmedDropped;
};

} // namespace orv
