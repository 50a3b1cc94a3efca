/*
 * Keeps the palette's query, ranked results and selection, and runs the chosen row. Tab rows are
 * cached and patched from the tab list's signals, while the other sources are read again at each
 * ranking. Symbols come from a delayed search on a worker thread and join the candidates when it
 * ends. A new query cancels the search before it, and a ticket number keeps late answers out.
 * Apart from the search itself, the work happens on the thread that owns the object.
 */
#include "ui/palette/CommandPaletteLogic.h"

#include "app/TabListState.h"
#include "config/OrvWorkspaceStore.h"
#include "models/CommandPaletteIndex.h"
#include "platform/Graphemes.h"
#include "platform/Uuid.h"
#include "terminal/TerminalBlockRecorder.h"
#include "terminal/TerminalSessionManager.h"
#include "ui/palette/CommandPaletteCandidates.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace orv {

// `sources` is copied into m_sources and then moved into m_runner, and the pause timer reads
// m_sources.timers. Members are initialised in declaration order, so m_sources must be declared
// before both.
CommandPaletteLogic::CommandPaletteLogic(CommandPaletteServices services, CommandPaletteSources sources,
                                         std::function<void()> onDismiss, QObject *parent)
    : QObject(parent), m_services(services), m_sources(sources), m_runner(services.run, std::move(sources)),
      m_onDismiss(std::move(onDismiss)), m_symbolPause(this, [this] { startLookup(); }, m_sources.timers)
{
    m_symbolPause.setInterval(kSymbolPause);
    m_tabRows = CommandPaletteCandidates::tabs(services.tabList.tabs());
    TabListState *tabs = &services.tabList;
    connect(tabs, &TabListState::tabInserted, this, &CommandPaletteLogic::onTabInserted);
    connect(tabs, &TabListState::tabRemoved, this, &CommandPaletteLogic::onTabRemoved);
    connect(tabs, &TabListState::tabChanged, this, &CommandPaletteLogic::onTabChanged);
    connect(tabs, &TabListState::tabMoved, this, &CommandPaletteLogic::onTabMoved);
    connect(tabs, &TabListState::tabsReset, this, &CommandPaletteLogic::resetTabRows);
    // The blocks listed are the selected tab's.
    connect(tabs, &TabListState::activeTabIdChanged, this, &CommandPaletteLogic::rank);
    connect(&services.workspaces, &OrvWorkspaceStore::workspacesChanged, this, &CommandPaletteLogic::rank);
    // Fills the results for the initial query, so rows exist before anything is typed.
    rank();
}

CommandPaletteLogic::~CommandPaletteLogic()
{
    // A search still running holds copies and its own share of the flag, not this object, so it
    // may end after the destructor. The flag makes it drop its result.
    cancelLookup();
}

QList<CommandPaletteItem> CommandPaletteLogic::items() const
{
    namespace C = CommandPaletteCandidates;
    QList<CommandPaletteItem> all = m_tabRows;
    all += C::actions();
    all += C::workspaces(m_services.workspaces.workspaces());
    // The source callbacks are optional; calling an empty std::function would throw, so each is
    // tested and a missing one adds no rows.
    if (m_sources.routines)
        all += C::routines(m_sources.routines());
    if (m_sources.snippets)
        all += C::snippets(m_sources.snippets());
    // Only a shell that already runs: the palette never starts one.
    if (const auto tabId = m_services.tabList.activeTabId()) {
        if (const auto session = m_services.sessions.find(*tabId); session && session->blockRecorder())
            all += C::blocks(session->blockRecorder()->blocks());
    }
    if (m_sources.skills)
        all += C::skills(m_sources.skills());
    if (m_sources.historyCommands)
        all += C::history(m_sources.historyCommands());
    return all;
}

void CommandPaletteLogic::rank()
{
    // The selection is left as it is, so after a shorter ranking m_selectedIndex can lie past the
    // end; runSelected() checks for that.
    m_results = CommandPaletteIndex::search(m_query, items() + m_symbols, CommandPaletteCandidates::kMaxResults);
    Q_EMIT resultsChanged();
}

// ---- Tab rows --------------------------------------------------------------------------

qsizetype CommandPaletteLogic::tabRowIndex(const QUuid &id) const
{
    const QString rowId = CommandPaletteItem::prefix(CommandPaletteItem::Kind::tab) + uuidText(id);
    for (qsizetype i = 0; i < m_tabRows.size(); ++i) {
        if (m_tabRows.at(i).id == rowId)
            return i;
    }
    return -1;
}

void CommandPaletteLogic::onTabInserted(qsizetype index, const QUuid &id)
{
    const std::optional<TerminalTab> tab = m_services.tabList.tab(id);
    if (!tab)
        return;
    // The upper bound is size(), since inserting just past the last row appends. onTabMoved()
    // stops at size() - 1, because a move needs an existing position.
    m_tabRows.insert(std::clamp(index, qsizetype(0), m_tabRows.size()), CommandPaletteCandidates::tab(*tab));
    rank();
}

void CommandPaletteLogic::onTabRemoved(const QUuid &id)
{
    const qsizetype at = tabRowIndex(id);
    if (at < 0)
        return;
    m_tabRows.removeAt(at);
    rank();
}

void CommandPaletteLogic::onTabChanged(const QUuid &id)
{
    const std::optional<TerminalTab> tab = m_services.tabList.tab(id);
    const qsizetype at = tabRowIndex(id);
    if (!tab || at < 0)
        return;
    const CommandPaletteItem row = CommandPaletteCandidates::tab(*tab);
    CommandPaletteItem &shown = m_tabRows[at];
    // The id comes from the same tab and cannot differ, so title and subtitle decide whether a new
    // ranking is worthwhile.
    if (row.title == shown.title && row.subtitle == shown.subtitle)
        return; // what changed is not on the row
    shown = row;
    rank();
}

void CommandPaletteLogic::onTabMoved(const QUuid &id, qsizetype index)
{
    const qsizetype at = tabRowIndex(id);
    if (at < 0)
        return;
    m_tabRows.move(at, std::clamp(index, qsizetype(0), m_tabRows.size() - 1));
    rank();
}

void CommandPaletteLogic::resetTabRows()
{
    m_tabRows = CommandPaletteCandidates::tabs(m_services.tabList.tabs());
    rank();
}

void CommandPaletteLogic::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    // The order counts: updateSymbols() reads the new m_query and may clear the symbols, rank()
    // then uses both, and listeners of selectionChanged find the new results in place.
    m_query = query;
    m_selectedIndex = 0;
    updateSymbols();
    rank();
    Q_EMIT selectionChanged();
}

void CommandPaletteLogic::select(int index)
{
    if (m_results.isEmpty())
        return;
    // Clamps instead of wrapping: with 30 results, 30 becomes 29 and -1 becomes 0. Moving past
    // either end therefore changes nothing and emits no signal.
    const int next = std::max(std::min(index, int(m_results.size()) - 1), 0);
    if (next != m_selectedIndex) {
        m_selectedIndex = next;
        Q_EMIT selectionChanged();
    }
}

void CommandPaletteLogic::moveUp()
{
    select(m_selectedIndex - 1);
}

void CommandPaletteLogic::moveDown()
{
    select(m_selectedIndex + 1);
}

void CommandPaletteLogic::runSelected()
{
    if (m_selectedIndex >= 0 && m_selectedIndex < m_results.size())
        m_runner.run(m_results[m_selectedIndex], m_onDismiss);
}

void CommandPaletteLogic::runAt(int index)
{
    if (index < 0 || index >= m_results.size())
        return;
    // Selects the row before running it, so the selection shown matches what runs. The dismiss
    // callback goes to the runner and is not called here.
    m_selectedIndex = index;
    Q_EMIT selectionChanged();
    m_runner.run(m_results[index], m_onDismiss);
}

void CommandPaletteLogic::dismiss()
{
    if (m_onDismiss)
        m_onDismiss();
}

// ---- Symbols ---------------------------------------------------------------------------

void CommandPaletteLogic::cancelLookup()
{
    // Covers each stage of a lookup: the ticket voids an answer on its way back, stopping the
    // timer prevents one not yet started, and the flag tells a running worker to give up.
    ++m_lookupTicket;
    m_symbolPause.stop();
    if (m_lookupCancelled)
        m_lookupCancelled->store(true);
    m_lookupCancelled.reset();
}

void CommandPaletteLogic::setSymbols(QList<CommandPaletteItem> symbols)
{
    // Nothing replaced by nothing needs no ranking. An empty answer after earlier symbols still
    // passes, and takes the old rows away.
    if (symbols.isEmpty() && m_symbols.isEmpty())
        return;
    m_symbols = std::move(symbols);
    rank();
}

void CommandPaletteLogic::updateSymbols()
{
    cancelLookup();
    const auto tab = m_services.tabList.activeTab();
    // Counts graphemes rather than UTF-16 units, so a single emoji made of several units does not
    // start a search.
    if (Graphemes::count(m_query) < 2 || !tab) {
        m_symbols.clear(); // rank() follows in setQuery
        return;
    }
    // The old symbols stay until the new lookup publishes.
    m_symbolRoot = tab->currentDirectory;
    m_symbolPause.start();
}

void CommandPaletteLogic::startLookup()
{
    if (!m_sources.findSymbols)
        return;
    // The values are copied now because the members may change while the worker runs. If ticket 7
    // is taken here and another query raises the counter to 8, the answer for 7 is discarded.
    const quint64 ticket = m_lookupTicket;
    const QString query = m_query;
    const QString root = m_symbolRoot;
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_lookupCancelled = cancelled;
    auto *watcher = new QFutureWatcher<QList<CodeSymbol>>(this);
    // Connected before setFuture(), so even a search that ends at once finds its handler.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket, query] {
        // Comes before the stale check, so the watcher is released whether or not its answer is
        // used.
        watcher->deleteLater();
        if (ticket != m_lookupTicket || query != m_query)
            return; // a newer query or the close came first
        QList<CommandPaletteItem> found;
        for (const CodeSymbol &symbol : watcher->result())
            found.append(CommandPaletteCandidates::symbol(symbol));
        setSymbols(std::move(found));
    });
    // Runs on a pool thread and captures no `this`; it must not touch members. The flag is read
    // before the search, to skip one cancelled while queued, and again after it.
    watcher->setFuture(QtConcurrent::run([find = m_sources.findSymbols, query, root, cancelled] {
        if (cancelled->load())
            return QList<CodeSymbol>();
        QList<CodeSymbol> found = find(query, root, CommandPaletteCandidates::kMaxSymbols);
        return cancelled->load() ? QList<CodeSymbol>() : found;
    }));
}

} // namespace orv

#include "moc_CommandPaletteLogic.cpp"
