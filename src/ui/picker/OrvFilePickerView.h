#pragma once
// The window of one picker run: a header (back, forward, up, title, view modes,
// filter, new folder), the sidebar of places, the browser (list, columns or gallery)
// and the footer (error line, authorise, save name or selection count, cancel,
// confirm). Confirm ends the dialog with the session's paths; the authorise button
// hands the request to the system panel, whose answer (when there is one) also ends it.
#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QShortcut;
class QStackedWidget;
class QToolButton;
class QListView;
class QTableView;

namespace orv {

class OrvAuthorizedLocationStore;
class FilePickerColumns;
class FilePickerRows;
class OrvFilePickerSession;
class OrvWorkspaceStore;
class RecentDirectoriesStore;
struct FileItem;

class OrvFilePickerView : public QDialog {
    Q_OBJECT
public:
    struct Stores {
        OrvAuthorizedLocationStore &authorized;
        OrvWorkspaceStore &workspaces;
        RecentDirectoriesStore &recents;
    };
    // The system panel: the paths it gave, or none when cancelled.
    using SystemPanel = std::function<std::optional<QStringList>()>;
    // Shows one file over the window (the window, the path).
    using Previewer = std::function<void(QWidget *, const QString &)>;

    OrvFilePickerView(OrvFilePickerSession &session, Stores stores, SystemPanel systemPanel, QWidget *parent = nullptr);
    ~OrvFilePickerView() override;

    std::optional<QStringList> result() const { return m_result; }
    // The footer's confirm: reports a problem, asks about an overwrite, or ends the run.
    void confirm();
    void useSystemPanel();
    void setPreviewer(Previewer previewer);
    // The one selected entry of the listed folder, unless it is a folder to enter.
    std::optional<QString> selectedPreviewPath() const;

    // For tests and the sidebar: the rows shown, "heading" rows prefixed with "# ".
    QStringList sidebarTexts() const;
    bool confirmEnabled() const;
    QString errorText() const;
    int viewMode() const;
    void setViewMode(int mode);

private:
    void rebuildSidebar();
    void refresh();
    void rebuildBrowser();
    void itemClicked(const FileItem &item);
    void itemActivated(const FileItem &item);
    std::function<void(const QString &)> previewAction();

    OrvFilePickerSession &m_session;
    Stores m_stores;
    SystemPanel m_systemPanel;
    Previewer m_previewer;
    QShortcut *m_previewKey = nullptr;
    std::optional<QStringList> m_result;
    int m_viewMode = 0;

    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    QToolButton *m_up = nullptr;
    QLabel *m_pathLabel = nullptr;
    QLineEdit *m_search = nullptr;
    QList<QToolButton *> m_modeButtons;
    QListWidget *m_sidebar = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_stateTitle = nullptr;
    QLabel *m_stateDetail = nullptr;
    FilePickerRows *m_rows = nullptr;
    QTableView *m_list = nullptr;
    QListView *m_gallery = nullptr;
    FilePickerColumns *m_columns = nullptr;
    QLabel *m_error = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_count = nullptr;
    QPushButton *m_confirm = nullptr;
};

} // namespace orv
