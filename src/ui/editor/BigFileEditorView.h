#pragma once
// A big file as a table of lines (number, text), built only for the rows on screen:
// while the engine indexes, an estimate of byte size / 80 rows, reloaded at most every
// 0.1 s; afterwards the line count. A cell shows at most the first 8,192 bytes of its
// line. Double-clicking a row edits that one line in a dialog; selecting a row moves the
// controller's caret there. GUI thread.
#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QWidget>

#include <memory>

class QTableView;

namespace orv {

class BigFileEngine;
class TextEditorTabController;

class BigFileLineModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr qint64 kCellByteLimit = 8192;

    explicit BigFileLineModel(BigFileEngine &engine, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The text a row's cell shows (carriage returns removed, "…" after a cut).
    QString cellText(qint64 line) const;
    // Reloads when the row count the engine gives now differs.
    void refreshIfNeeded();
    void reloadAll();

private:
    qint64 rows() const;

    BigFileEngine &m_engine;
    qint64 m_lastRows = 0;
};

class BigFileEditorView : public QWidget {
    Q_OBJECT
public:
    BigFileEditorView(TextEditorTabController &controller, std::shared_ptr<BigFileEngine> engine,
                      QWidget *parent = nullptr);

    QTableView *table() const { return m_table; }
    BigFileLineModel *model() const { return m_model; }
    // Replaces line `number` through the engine (the new text may split it) and reloads.
    void replaceLine(qint64 number, const QString &text);
    // The double click: a dialog with the line's text; "Salvar" replaces it.
    void editSelectedLine();

private:
    TextEditorTabController &m_controller;
    std::shared_ptr<BigFileEngine> m_engine;
    QTableView *m_table = nullptr;
    BigFileLineModel *m_model = nullptr;
    QElapsedTimer m_sinceIndexReload;
};

} // namespace orv
