#pragma once
// The sheet "Contexto para outro agente": for the active tab's folder (the default
// folder without a tab) it assembles the context pack from an objective, acceptance
// criteria, three switches and chosen files, shows it section by section with the
// kinds of secret it masked, and copies it or saves it as Markdown. Each opening
// starts afresh; a build still running when the sheet closes is dropped. GUI thread.
#include "agent/ContextPackBuilder.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace orv {

class ConfigStore;
class ContentStores;
class FilePicking;
class PanelState;
class ShelfStore;
class TabListState;
class WorkspaceState;

class ContextPackView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        TabListState &tabs; // the selected tab's folder and editor file
        PanelState &panels; // the status line
        WorkspaceState &workspaces; // the active workspace's objective
        ConfigStore &config; // the default folder
        ContentStores &contents; // the clipboard and the command blocks
        FilePicking &filePicker;
        std::function<void()> onClose;
        // Chooses files to add (parent, start folder); none: the file dialog.
        std::function<QStringList(QWidget *, const QString &)> pickFiles;
        // Chooses where to save (parent, start folder, suggested name); none: the dialog.
        std::function<QString(QWidget *, const QString &, const QString &)> pickSaveFile;
        // The recent command blocks (blocking, off the GUI thread); none: the archive.
        std::function<QList<TerminalBlock>()> recentCommands;
        // The output of "git diff" in the folder, or none when it failed; git itself
        // when unset.
        std::function<std::optional<QString>(const QString &directory)> gitDiff;
        // Offers "Da prateleira" while it holds items; none: no such button.
        ShelfStore *shelf = nullptr;
    };

    explicit ContextPackView(Services services, QWidget *parent = nullptr);
    ~ContextPackView() override;

    QString directory() const;
    const ContextPackOptions &options() const { return m_options; }
    const std::optional<ContextPack> &pack() const { return m_pack; }
    bool isBuilding() const { return m_isBuilding; }

    // Run when the sheet is shown: the workspace's objective, the editor's file.
    void seedSelection();
    void addFiles(const QStringList &paths);
    void removeFile(const QString &path);
    void pickFiles();
    // Adds the shelf's entries whose files still exist.
    void addShelfFiles();
    void build();
    void copy();
    void save();

Q_SIGNALS:
    void packBuilt();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuildFiles();
    void rebuildPreview();

    Services m_services;
    // The sheet starts with every optional section on.
    ContextPackOptions m_options = [] {
        ContextPackOptions options;
        options.includeProjectRules = options.includeGitDiff = options.includeRecentCommands = true;
        return options;
    }();
    std::optional<ContextPack> m_pack;
    bool m_isBuilding = false;
    std::shared_ptr<bool> m_alive;

    QLabel *m_directoryLabel = nullptr;
    QPlainTextEdit *m_objective = nullptr;
    QPlainTextEdit *m_acceptance = nullptr;
    QLabel *m_filesTitle = nullptr;
    QPushButton *m_fromShelf = nullptr;
    QVBoxLayout *m_files = nullptr;
    QPushButton *m_buildButton = nullptr;
    QVBoxLayout *m_preview = nullptr;
};

} // namespace orv
