#pragma once
// The column presentation of an explorer pane: the pane's folder as the first column,
// each clicked folder opened as a new column to its right, and for a clicked file a
// preview column after the last one, side by side in one horizontally scrolling strip.
// Columns list their folders themselves (off the GUI thread, again whenever the pane's
// listing changes) and act on the pane only through its item callbacks. GUI thread.
#include "files/FileItem.h"
#include "ui/base/PaintedListAccessible.h"
#include "ui/explorer/ExplorerColumnLogic.h"
#include "ui/explorer/ExplorerItemCallbacks.h"
#include "ui/explorer/ExplorerServices.h"

#include <QScrollArea>
#include <QSet>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace orv {

class ExplorerColumn;
class FileItemProvider;

// The description of the file clicked in the last column: picture or icon, name, size,
// date and kind.
class ExplorerColumnPreview : public QWidget {
    Q_OBJECT
public:
    explicit ExplorerColumnPreview(const QString &path, QWidget *parent = nullptr);
    QString path() const { return m_path; }
    // "Tamanho", "Modificado", "Tipo" with their values (tests).
    QList<std::pair<QString, QString>> metadata() const;

    static QString typeText(const QString &path);

private:
    QString m_path;
    QLabel *m_picture = nullptr;
    QList<std::pair<QString, QString>> m_metadata;
};

class ExplorerColumnView : public QScrollArea {
    Q_OBJECT
public:
    // `services`: what the items' context menu reaches.
    ExplorerColumnView(const ExplorerServices &services, FileItemProvider &provider, ExplorerItemCallbacks callbacks,
                       QWidget *parent = nullptr);
    ~ExplorerColumnView() override;

    // The pane's folder: a new one starts the columns again from it.
    void setRoot(const QString &root, bool showHidden);
    void setSelectedItems(const QSet<QString> &ids);
    // Back to the root alone, as when the view comes on screen.
    void resetColumns();

    const ExplorerColumnLogic &logic() const { return m_logic; }
    QList<ExplorerColumn *> columns() const;
    ExplorerColumnPreview *preview() const { return m_preview; }
    // A click on an entry of the column at `level`, as the mouse would make it.
    void clickEntry(int level, const QString &path, bool commandHeld);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class ExplorerColumn;
    void rebuild(bool scrollToLast);
    FileItem makeItem(const QString &path) const;
    bool isDirectory(const QString &path) const;

    ExplorerServices m_services;
    FileItemProvider &m_provider;
    ExplorerItemCallbacks m_callbacks;
    ExplorerColumnLogic m_logic;
    QString m_root;
    bool m_showHidden = false;
    QSet<QString> m_selectedItems;
    QWidget *m_strip = nullptr;
    QHBoxLayout *m_row = nullptr;
    ExplorerColumnPreview *m_preview = nullptr;
};

// One column: the sorted entries of one folder, 220 points wide.
// Screen readers get a column as a list of its entries (name, and "pasta" for folders).
class ExplorerColumn : public QWidget, public PaintedRows {
    Q_OBJECT
public:
    ExplorerColumn(ExplorerColumnView &view, const QString &folder, int level, QWidget *parent);
    QString folder() const { return m_folder; }
    const QList<ColumnEntry> &entries() const { return m_entries; }
    bool isLoaded() const { return m_loaded; }
    void load(bool showHidden);
    bool isHighlighted(const ColumnEntry &entry) const;
    QSize sizeHint() const override;

    int accessibleRowCount() const override { return int(m_entries.size()); }
    QString accessibleRowText(int row) const override;
    QRect accessibleRowRect(int row) const override;
    int accessibleRowAt(const QPoint &point) const override { return rowAt(point); }
    bool accessibleRowSelected(int row) const override;
    bool accessibleActivateRow(int row) override;
    QWidget *rowsWidget() const override { return const_cast<ExplorerColumn *>(this); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    int rowAt(const QPoint &point) const;
    ExplorerColumnView &m_view;
    QString m_folder;
    int m_level = 0;
    QList<ColumnEntry> m_entries;
    bool m_loaded = false;
    quint64 m_generation = 0;
    std::optional<QPoint> m_pressPoint;
    int m_pressRow = -1;
};

} // namespace orv
