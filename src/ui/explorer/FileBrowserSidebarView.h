#pragma once
// The main window's explorer sidebar: a resizable column with its header and tool
// strip, the active tab's folder, and one list of sections: the folder tree (listed
// lazily, off the GUI thread, opening itself down to the active tab's folder, which it
// marks), the favourites (open, rename in place, remove), the recent folders, the
// Trash, the mounted volumes (free space, eject) and the colour tags. A click on a
// folder shows it in an explorer tab, reusing one where it can. The expanded folders,
// the width and the tree's root are saved in sidebar_state.json. GUI thread.
#include "config/SavedSession.h"

#include <QSet>
#include <QString>
#include <QTreeWidget>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace orv {

class FavoritesStore;
class FileOperationCenter;
class OrvPersistence;
class PanelState;
class RecentDirectoriesStore;
class SidebarLocationsStore;
class SidebarList;
class TabListState;
class TabOperations;

class FileBrowserSidebarView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // Where a click opens or moves an explorer tab.
        TabOperations &tabs;
        // The selected tab, whose folder the sidebar marks and follows.
        TabListState &tabList;
        PanelState &panels;
        OrvPersistence &persistence;
        FavoritesStore &favorites;
        RecentDirectoriesStore &recents;
        SidebarLocationsStore &locations;
        // Its changes recount the Trash.
        FileOperationCenter &fileOperations;
    };

    explicit FileBrowserSidebarView(Services services, QWidget *parent = nullptr);
    ~FileBrowserSidebarView() override;

    // Shows the folder in an explorer tab: the one already on it, else the active
    // explorer tab moves there, else a new one.
    void navigateOrOpenExplorer(const QString &path);
    void expandToActiveTab();
    void revealActiveFolder();
    void expandAll();
    void collapseAll();
    void refreshTree();
    void restoreSidebarState();
    void persistSidebarState();
    void setSidebarWidth(double width);

    const QSet<QString> &expandedFolders() const { return m_expanded; }
    void setExpandedFolders(const QSet<QString> &folders);
    double sidebarWidth() const { return m_width; }
    QString rootPath() const { return m_root; }
    std::optional<QString> activeTabDirectory() const { return m_active; }
    SidebarList *list() const { return m_list; }
    QPushButton *activeFolderLine() const { return m_activeLine; }
    // The texts of the rows of a section, in order ("Favoritos", "Recentes", ...).
    QStringList sectionRows(const QString &section) const;
    // The favourite whose row shows the rename field.
    std::optional<QUuid> renamingFavorite() const { return m_renamingFavorite; }
    void startRenamingFavorite(const QUuid &id);
    void commitFavoriteRename(const QString &text);
    void cancelFavoriteRename();

Q_SIGNALS:
    void expandedFoldersChanged();
    void revealRequested(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class SidebarList;
    void build();
    void followActiveTab();
    void refreshActiveLine();
    void rebuildSections();
    void scrollToFolder(const QString &path, bool animated);
    void refreshTrashCount();

    Services m_services;
    QSet<QString> m_expanded;
    QString m_root;
    double m_width = 220;
    std::optional<QString> m_active;
    std::optional<QUuid> m_renamingFavorite;
    int m_trashCount = 0;
    bool m_restoring = false;

    QPushButton *m_activeLine = nullptr;
    SidebarList *m_list = nullptr;
    QWidget *m_column = nullptr;
};

// The sidebar's list of sections, with the folder tree under "Pastas".
class SidebarList : public QTreeWidget {
    Q_OBJECT
public:
    enum class Kind { section = 1, folder, favorite, recent, trash, volume, tag };
    static constexpr int kKindRole = Qt::UserRole + 1;
    static constexpr int kPathRole = Qt::UserRole + 2;
    static constexpr int kDepthRole = Qt::UserRole + 3;
    static constexpr int kIdRole = Qt::UserRole + 4;
    static constexpr int kLoadedRole = Qt::UserRole + 5;
    static constexpr int kPulseRole = Qt::UserRole + 6;
    static constexpr int kGitRole = Qt::UserRole + 7;

    explicit SidebarList(FileBrowserSidebarView &view, QWidget *parent = nullptr);

    QTreeWidgetItem *section(const QString &title) const;
    QTreeWidgetItem *folderItem(const QString &path) const;
    // Lists the folder's children (off the GUI thread) into its item.
    void loadChildren(QTreeWidgetItem *item);
    void toggleFolder(QTreeWidgetItem *item);
    // Applies the expanded set to the tree: rows open and close, new ones list.
    void applyExpansion();
    void pulse(QTreeWidgetItem *item);

protected:
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
    QStringList mimeTypes() const override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void addFolderChildren(QTreeWidgetItem *item, const QStringList &folders);
    FileBrowserSidebarView &m_view;
};

} // namespace orv
