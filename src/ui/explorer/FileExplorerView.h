#pragma once
// The explorer pane that every explorer tab and every explorer pane of a mosaic shows:
// the path bar, the toolbar, the in-folder search bar, the file-operations strip, the
// agent's banner, the notice strip, and the folder as a list, as columns or as a
// gallery (with the archive and type-ahead banners above it and its loading, error and
// empty states).
// Its rules live in FileExplorerLogic; this widget draws them, shows the dialogs the
// logic asks for, and carries the pane's keyboard shortcuts. GUI thread.
#include "ui/explorer/ExplorerItemCallbacks.h"
#include "ui/explorer/FileExplorerLogic.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

class QDialog;
class QLabel;
class QStackedWidget;

namespace orv {

class AgentMutationBanner;
class ArchiveBanner;
class ExplorerNoticeBanner;
class ExplorerColumnView;
class ExplorerGalleryView;
class ExplorerListHeader;
class ExplorerListView;
class ExplorerSearchBar;
class ExplorerSearchResultsView;
class ExplorerSearchStatusView;
class FileExplorerPathBar;
class FileExplorerToolbar;
class FileOperationsPanel;
class TypeAheadBanner;

class ThumbnailCache;

class FileExplorerView : public QWidget {
    Q_OBJECT
public:
    // `explorer`: the tab operations, models and stores the pane reaches; `thumbnails`:
    // the gallery's pictures.
    FileExplorerView(const ExplorerServices &explorer, ThumbnailCache &thumbnails, const QString &directory,
                     QWidget *parent = nullptr);
    FileExplorerView(const ExplorerServices &explorer, ThumbnailCache &thumbnails, const QString &directory,
                     FileExplorerLogic::Services services, QWidget *parent = nullptr);
    ~FileExplorerView() override;

    FileExplorerLogic &logic() const { return *m_logic; }
    // A new folder from whoever shows the pane (the tab's folder, a mosaic pane's).
    void setDirectory(const QString &directory);
    ExplorerItemCallbacks itemCallbacks();

    // What the pane shows now (tests).
    enum class Content { list, columns, gallery, loading, error, empty, searchResults, searching, noResults };
    Content content() const;
    QString errorText() const;
    FileExplorerPathBar *pathBar() const { return m_pathBar; }
    FileExplorerToolbar *toolbar() const { return m_toolbar; }
    ExplorerListView *listView() const { return m_list; }
    ExplorerListHeader *listHeader() const { return m_header; }
    ExplorerColumnView *columnView() const { return m_columns; }
    ExplorerGalleryView *galleryView() const { return m_gallery; }
    ExplorerSearchBar *searchBar() const { return m_searchBar; }
    AgentMutationBanner *agentBanner() const { return m_agentBanner; }
    ArchiveBanner *archiveBanner() const { return m_archiveBanner; }
    TypeAheadBanner *typeAheadBanner() const { return m_typeAheadBanner; }
    ExplorerNoticeBanner *noticeBanner() const { return m_noticeBanner; }
    FileOperationsPanel *operationsPanel() const { return m_operations; }
    // The dialog open now, if any (tests).
    QDialog *openDialog() const { return m_dialog; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    void build();
    void installShortcuts();
    void refreshContent();
    void refreshPathBar();
    void refreshDialogs();
    void showDialog(QDialog *dialog);
    void showOpenRefusal(const QString &path, ExplorerOpener::OpenKind kind);

    ExplorerServices m_explorer;
    ThumbnailCache &m_thumbnails;
    std::unique_ptr<FileExplorerLogic> m_logic;
    bool m_appearedOnce = false;
    QString m_listedPath;

    FileExplorerPathBar *m_pathBar = nullptr;
    FileExplorerToolbar *m_toolbar = nullptr;
    ExplorerSearchBar *m_searchBar = nullptr;
    FileOperationsPanel *m_operations = nullptr;
    AgentMutationBanner *m_agentBanner = nullptr;
    QStackedWidget *m_area = nullptr;
    ExplorerSearchResultsView *m_results = nullptr;
    ExplorerSearchStatusView *m_searching = nullptr;
    ExplorerSearchStatusView *m_noResults = nullptr;
    QWidget *m_folderContent = nullptr;
    ArchiveBanner *m_archiveBanner = nullptr;
    TypeAheadBanner *m_typeAheadBanner = nullptr;
    ExplorerNoticeBanner *m_noticeBanner = nullptr;
    ExplorerListHeader *m_header = nullptr;
    QWidget *m_headerDivider = nullptr;
    QStackedWidget *m_items = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_empty = nullptr;
    ExplorerListView *m_list = nullptr;
    ExplorerColumnView *m_columns = nullptr;
    ExplorerGalleryView *m_gallery = nullptr;
    QPointer<QDialog> m_dialog;
    QPointer<QDialog> m_infoSheet;
    QPointer<QDialog> m_recorder;
};

} // namespace orv
