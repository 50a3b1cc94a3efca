#pragma once
// The command palette's state: the typed query, the highlighted row, the code symbols
// of the last finished lookup and the ranked results over every candidate (tabs,
// actions, workspaces, routines, snippets, the active tab's blocks, skills, history
// commands, then symbols). Results are ranked again, from fresh candidates, on every
// change of the query, the symbols, the workspaces, the selected tab (its blocks) and
// the tab rows: a tab that came, went or moved, or whose title or folder changed; a
// change to a tab that its row does not show ranks nothing.
//
// Symbols need at least two typed characters and a pause of 120 ms; the lookup runs on
// a worker, and only the lookup of the query still typed publishes. Destroying the
// logic (closing the palette) cancels a lookup that waits and drops one that runs.
// GUI thread.
#include "models/CommandPaletteItem.h"
#include "platform/DelayTimer.h"
#include "ui/palette/CommandPaletteRunner.h"
#include "ui/palette/CommandPaletteServices.h"
#include "ui/palette/CommandPaletteSources.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace orv {

class CommandPaletteLogic : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSymbolPause{120};

    CommandPaletteLogic(CommandPaletteServices services, CommandPaletteSources sources,
                        std::function<void()> onDismiss, QObject *parent = nullptr);
    ~CommandPaletteLogic() override;

    const QString &query() const { return m_query; }
    int selectedIndex() const { return m_selectedIndex; }
    const QList<CommandPaletteItem> &results() const { return m_results; }
    const QList<CommandPaletteItem> &symbols() const { return m_symbols; }
    // Every candidate but the symbols, fresh from the sources.
    QList<CommandPaletteItem> items() const;

    // Selects the first row and starts (or cancels) the symbol lookup.
    void setQuery(const QString &query);
    // No wrap-around; nothing without results.
    void moveUp();
    void moveDown();
    // Runs the highlighted row when there is one; the palette closes first.
    void runSelected();
    void runAt(int index);
    void dismiss();

Q_SIGNALS:
    void resultsChanged();
    void selectionChanged();

private:
    void rank();
    void onTabInserted(qsizetype index, const QUuid &id);
    void onTabRemoved(const QUuid &id);
    void onTabChanged(const QUuid &id);
    void onTabMoved(const QUuid &id, qsizetype index);
    void resetTabRows();
    qsizetype tabRowIndex(const QUuid &id) const;
    void select(int index);
    void updateSymbols();
    void startLookup();
    void cancelLookup();
    void setSymbols(QList<CommandPaletteItem> symbols);

    CommandPaletteServices m_services;
    CommandPaletteSources m_sources;
    CommandPaletteRunner m_runner;
    std::function<void()> m_onDismiss;
    QString m_query;
    int m_selectedIndex = 0;
    // One row per tab, in strip order, kept up to date by the tab list's row changes.
    QList<CommandPaletteItem> m_tabRows;
    QList<CommandPaletteItem> m_symbols;
    QList<CommandPaletteItem> m_results;
    DelayTimer m_symbolPause;
    QString m_symbolRoot;
    quint64 m_lookupTicket = 0;
    std::shared_ptr<std::atomic_bool> m_lookupCancelled;
};

} // namespace orv
