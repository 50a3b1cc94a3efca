#pragma once
// The MCP pane: the configured servers with their live state, and adding, editing,
// switching, deleting and importing them. Every change is stored at once and restarts
// all servers. A stored list that cannot be read is shown as it stands with what is
// wrong, and nothing is written over it until it is fixed (here or in config.json).
// GUI thread.
#include "mcp/MCPConfigImporter.h"
#include "models/MCPServerConfig.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace orv {

class ConfigStore;
class MCPManager;

class MCPSettingsView : public QWidget {
    Q_OBJECT
public:
    MCPSettingsView(ConfigStore &config, MCPManager &manager, QWidget *parent = nullptr);

    const QList<MCPServerConfig> &servers() const { return m_servers; }
    // The actions of the rows and forms, as the widgets call them.
    void addServer(const MCPServerConfig &server);
    void editServer(const QString &name, const MCPServerConfig &server);
    void setServerEnabled(const QString &name, bool enabled);
    void deleteServer(const QString &name);
    // The row's trash button: asks, and deletes only on "Excluir".
    void confirmDelete(const QString &name);
    void openForm(const std::optional<MCPServerConfig> &existing);
    void openImport(MCPImportSource source);
    QString noticeText() const;
    QString problemText() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void reload();
    void saveAndRestart(QList<MCPServerConfig> list);
    void rebuildRows();
    void updateStatuses();

    ConfigStore &m_config;
    MCPManager &m_manager;
    QList<MCPServerConfig> m_servers;
    bool m_unreadable = false;

    QLabel *m_notice = nullptr;
    QLabel *m_problem = nullptr;
    QWidget *m_repair = nullptr;
    QPlainTextEdit *m_rawText = nullptr;
    QPushButton *m_add = nullptr;
    QList<QPushButton *> m_importButtons;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_rowsHost = nullptr;
};

} // namespace orv
