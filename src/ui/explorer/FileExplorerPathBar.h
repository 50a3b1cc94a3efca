#pragma once
// The one-line location bar of a folder view: breadcrumb segments from the root down to
// the folder (a click goes there; files dropped on a segment go into its folder), an
// actions menu of copies and new tabs, and, with the pencil or a double click, a path
// field that offers the sub-folders of what is typed (Down/Up walk them, Tab takes one,
// Return goes to the typed folder, Escape gives up). It moves nothing itself: it reports
// the folder chosen and the files dropped. GUI thread.
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QListWidget;
class QScrollArea;
class QToolButton;

namespace orv {

class TabOperations;

// The path field: Return, Escape, Tab and the arrows are reported, never performed.
class PathTextField : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

Q_SIGNALS:
    void commitRequested();
    void cancelRequested();
    void tabRequested();
    void arrowRequested(int step);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

class FileExplorerPathBar : public QWidget {
    Q_OBJECT
public:
    using DropHandler = std::function<bool(const QString &destination, const QStringList &paths, bool fromThisApplication)>;

    // `tabs`: where the actions menu's new terminal and explorer go.
    FileExplorerPathBar(TabOperations &tabs, bool showsEdit, QWidget *parent = nullptr);
    ~FileExplorerPathBar() override;

    void setPath(const QString &folder);
    // A file shown after the folder; the actions menu acts on it.
    void setTrailingFile(const std::optional<QString> &file);
    // Without a handler no segment accepts drops.
    void setDropHandler(DropHandler handler);

    QString path() const { return m_path; }
    QStringList segmentTitles() const;
    bool isEditing() const { return m_editing; }
    PathTextField *field() const { return m_field; }
    QStringList suggestions() const { return m_suggestions; }
    int highlightedSuggestion() const { return m_highlight; }

    void beginEditing();
    void cancelEditing();

Q_SIGNALS:
    void navigateRequested(const QString &folder);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildSegments();
    void showActionsMenu(const QString &target, bool isFolder, const QPoint &globalPosition);
    void textChanged(const QString &text);
    void commit();
    void moveHighlight(int step);
    void acceptSuggestion();
    void refreshPopup();
    void placePopup();

    TabOperations &m_tabs;
    bool m_showsEdit = true;
    QString m_path;
    std::optional<QString> m_trailingFile;
    DropHandler m_dropHandler;
    bool m_editing = false;
    QStringList m_suggestions;
    int m_highlight = -1;
    quint64 m_suggestionGeneration = 0;

    QWidget *m_normalRow = nullptr;
    QScrollArea *m_strip = nullptr;
    QWidget *m_segments = nullptr;
    QHBoxLayout *m_segmentRow = nullptr;
    QToolButton *m_actions = nullptr;
    QToolButton *m_pencil = nullptr;
    QWidget *m_editRow = nullptr;
    PathTextField *m_field = nullptr;
    QListWidget *m_popup = nullptr;
};

} // namespace orv
