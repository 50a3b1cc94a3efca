#pragma once
// The shelf side panel: the shelf's entries or its collections, a summary of the
// selection and of reserved and missing files, the action bar (reserve, move, rename,
// export, ZIP, share, attach, collections, remove, add, clear), the status of the
// running operation, and a drop target for files. Its operations coordinator lives as
// long as the panel. While shelf.json could not be read, a line says that changes
// will not be kept. GUI thread.
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace orv {

class FileOperationCenter;
class FilePicking;
class PanelState;
class ShelfCollectionsListView;
class ShelfItemsListView;
class ShelfOperationCoordinator;
class ShelfStore;
class TabOperations;
class WorkspaceState;

class ShelfPanel : public QWidget {
    Q_OBJECT
public:
    enum class Mode { shelf, collections };

    // The pickers and the questions; the defaults use the system dialogs.
    struct Services {
        std::function<std::optional<QString>(QWidget *, const QString &title, const QString &prompt)> chooseFolder;
        std::function<QStringList(QWidget *, const QString &title, const QString &prompt, const QString &start)> chooseFiles;
        std::function<bool(QWidget *, int count)> confirmRemoval;
        std::function<std::optional<QString>(QWidget *)> askCollectionName;
        // Shows the rename sheet; answers once it is closed.
        std::function<void(QWidget *, const QStringList &paths)> rename;
    };

    // What the panel shows and changes, and where it sends work.
    struct Models {
        TabOperations &tabs;        // a revealed file or an export opens in an explorer tab
        PanelState &panels;         // the panel's own visibility, the path the explorer reveals
        WorkspaceState &workspaces; // added files belong to the active workspace
        FilePicking &filePicker;    // the default pickers
        ShelfStore &store;
        FileOperationCenter &center;
    };

    explicit ShelfPanel(const Models &models, Services services = {}, QWidget *parent = nullptr);
    ~ShelfPanel() override;

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    QSet<QUuid> selectedItemIDs() const;
    void setSelectedItemIDs(const QSet<QUuid> &ids);
    QSet<QUuid> selectedCollectionIDs() const;

    // The existing files the actions take, each once.
    QStringList actionPaths() const;
    QString outputBaseName() const;
    bool allSelectedItemsAreReserved() const;

    // The actions of the bar.
    void toggleReserveSelection();
    void moveSelection();
    void renameSelection();
    void exportSelection();
    void compressSelection();
    void attach(const QStringList &paths);
    void saveCollection();
    void removeSelection();
    void addFromPicker();
    void addDropped(const QStringList &paths);

    ShelfOperationCoordinator &coordinator() const { return *m_coordinator; }
    ShelfItemsListView *itemsList() const { return m_items; }
    ShelfCollectionsListView *collectionsList() const { return m_collections; }
    QLabel *summaryLabel() const { return m_summary; }
    QLabel *statusLabel() const { return m_statusText; }
    QLabel *unsavedNotice() const { return m_unsaved; }
    QWidget *actionBar() const { return m_actionBar; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *reserveButton() const { return m_reserve; }
    QToolButton *closeButton() const { return m_close; }
    // The "Mais" menu, built now.
    QMenu *buildMoreMenu();

Q_SIGNALS:
    void closeRequested();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void refreshStatus();
    void reveal(const QString &path);
    void confirmRemoval(const QSet<QUuid> &ids);

    TabOperations &m_tabs;
    PanelState &m_panels;
    WorkspaceState &m_workspaces;
    ShelfStore &m_store;
    FileOperationCenter &m_center;
    Services m_services;
    ShelfOperationCoordinator *m_coordinator = nullptr;
    Mode m_mode = Mode::shelf;
    bool m_isDropTarget = false;

    QToolButton *m_close = nullptr;
    QPushButton *m_modeItems = nullptr;
    QPushButton *m_modeCollections = nullptr;
    QLabel *m_unsaved = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_reserved = nullptr;
    QLabel *m_missing = nullptr;
    QPushButton *m_selectAll = nullptr;
    QStackedLayout *m_content = nullptr;
    ShelfItemsListView *m_items = nullptr;
    ShelfCollectionsListView *m_collections = nullptr;
    QWidget *m_actionBar = nullptr;
    QPushButton *m_reserve = nullptr;
    QPushButton *m_move = nullptr;
    QPushButton *m_rename = nullptr;
    QPushButton *m_more = nullptr;
    QPushButton *m_clear = nullptr;
    QWidget *m_status = nullptr;
    QLabel *m_statusText = nullptr;
    QPushButton *m_statusButton = nullptr;
};

} // namespace orv
