#pragma once
// The sheet that imports the MCP servers of another desktop client: its file is read in
// the background, the servers found are listed with a check box each (all ticked, also
// those whose name exists already), the user picks how to merge, and the import stores
// the merged list and restarts the servers. Environment values are never shown.
#include "mcp/MCPConfigImporter.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace orv {

class ConfigStore;
class MCPManager;
class SecretStoring;

class MCPImportSheet : public QDialog {
    Q_OBJECT
public:
    using OnComplete = std::function<void(int importedCount)>;
    MCPImportSheet(MCPImportSource source, ConfigStore &config, SecretStoring &secrets, MCPManager &manager,
                   OnComplete onComplete, QWidget *parent = nullptr);

    // Reads the file again (the sheet does it once when created).
    void load();
    const QList<MCPImportCandidate> &candidates() const { return m_candidates; }
    QPushButton *importButton() const { return m_import; }
    QString loadError() const { return m_loadError; }
    void setSelected(int index, bool selected);

Q_SIGNALS:
    void loaded();

private:
    void show(std::expected<QList<MCPImportCandidate>, QString> result);
    void rebuild();
    void updateImport();
    void performImport();

    MCPImportSource m_source;
    ConfigStore &m_config;
    SecretStoring &m_secrets;
    MCPManager &m_manager;
    OnComplete m_onComplete;
    QList<MCPImportCandidate> m_candidates;
    QString m_loadError;
    MCPImportMergeStrategy m_strategy = MCPImportMergeStrategy::replaceMatching;
    bool m_importing = false;
    quint64 m_loadTicket = 0;

    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
    QList<QCheckBox *> m_checks;
    QPushButton *m_selectAll = nullptr;
    QPushButton *m_import = nullptr;
    QLabel *m_importError = nullptr;
};

} // namespace orv
