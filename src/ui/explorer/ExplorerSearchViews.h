#pragma once
// The explorer pane's in-folder search: the bar under the toolbar (a field that
// searches the folder tree as the user types, a spinner while the walk runs, the count
// and a close button), the list of results that replaces the items while it has any,
// and the "Buscando em" and "Nenhum resultado para" views. A click on a result, or
// Return on the first, opens it and ends the search. Screen readers get the results as
// a list (name, folder, size). GUI thread.
#include "ui/base/PaintedListAccessible.h"

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QWidget>

class QLabel;

namespace orv {

class FileExplorerLogic;
class MiniSpinner;

class ExplorerSearchBar : public QWidget {
    Q_OBJECT
public:
    explicit ExplorerSearchBar(FileExplorerLogic &pane, QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }
    QString countText() const;
    // The pane's folder changed: the placeholder names it.
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FileExplorerLogic &m_pane;
    QLineEdit *m_field = nullptr;
    MiniSpinner *m_spinner = nullptr;
    QLabel *m_count = nullptr;
};

class ExplorerSearchResultsView : public QAbstractScrollArea, public PaintedRows {
    Q_OBJECT
public:
    explicit ExplorerSearchResultsView(FileExplorerLogic &pane, QWidget *parent = nullptr);
    int rowHeight() const { return m_rowHeight; }
    void reload();

    int accessibleRowCount() const override;
    QString accessibleRowText(int row) const override;
    QRect accessibleRowRect(int row) const override;
    int accessibleRowAt(const QPoint &point) const override { return rowAt(point); }
    bool accessibleActivateRow(int row) override;
    QWidget *rowsWidget() const override { return viewport(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int rowAt(const QPoint &point) const;
    void openRow(int row);
    FileExplorerLogic &m_pane;
    int m_rowHeight = 34;
    int m_hovered = -1;
};

// The centred status of the search area: a spinner with "Buscando em <pasta>...", or the
// magnifier with "Nenhum resultado para "<texto>"".
class ExplorerSearchStatusView : public QWidget {
    Q_OBJECT
public:
    enum class Kind { searching, noResults };
    ExplorerSearchStatusView(FileExplorerLogic &pane, Kind kind, QWidget *parent = nullptr);
    QString text() const;
    void refresh();

private:
    FileExplorerLogic &m_pane;
    Kind m_kind;
    QLabel *m_text = nullptr;
};

} // namespace orv
