#pragma once
// The command row of an explorer: back, forward and parent; new folder, terminal,
// recorder, git and the folder's package scripts; the two code editors; the paperclip
// that hands the selection to the prompt; search, reload and hidden files; the three
// presentations and the sort menu. Most buttons report to the pane; the git button,
// the scripts and the editors act themselves. The folder's package.json and ".git" are
// read off the GUI thread whenever the folder changes. GUI thread.
#include "files/ExplorerFolderViewStore.h"
#include "files/FileSort.h"
#include "terminal/PackageScriptsReader.h"

#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace orv {

class FileExplorerLogic;
class TabOperations;

class FileExplorerToolbar : public QWidget {
    Q_OBJECT
public:
    // `tabs`: where the git button and the scripts open their tabs.
    FileExplorerToolbar(TabOperations &tabs, FileExplorerLogic &pane, QWidget *parent = nullptr);
    ~FileExplorerToolbar() override;

    // Reads the pane again (flags, counts, the folder).
    void refresh();

    QToolButton *button(const QString &objectName) const;
    std::optional<PackageScriptsInfo> scriptsInfo() const { return m_scripts; }
    bool isGitRepository() const { return m_isGitRepository; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QToolButton *addButton(const QString &objectName, const QString &symbol, const QString &help);
    void addSeparator(int padding);
    void readFolder(const QString &folder);
    void rebuildScriptsMenu();
    void runScript(const PackageScript &script, bool background);
    void rebuildSortMenu();

    TabOperations &m_tabs;
    FileExplorerLogic &m_pane;
    QString m_folder;
    quint64 m_folderGeneration = 0;
    std::optional<PackageScriptsInfo> m_scripts;
    bool m_isGitRepository = false;

    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    QToolButton *m_record = nullptr;
    QToolButton *m_git = nullptr;
    QToolButton *m_scriptsButton = nullptr;
    QToolButton *m_vscode = nullptr;
    QToolButton *m_cursor = nullptr;
    QToolButton *m_attach = nullptr;
    QLabel *m_selectedCount = nullptr;
    QToolButton *m_search = nullptr;
    QToolButton *m_hidden = nullptr;
    QToolButton *m_modes[3] = {};
    QToolButton *m_sort = nullptr;
};

} // namespace orv
