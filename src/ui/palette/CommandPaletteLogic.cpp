#include "ui/palette/CommandPaletteLogic.h"

#include "app/AppState.h"
#include "app/WorkspaceState.h"
#include "config/OrvWorkspaceStore.h"
#include "models/CommandPaletteIndex.h"
#include "platform/Graphemes.h"
#include "terminal/TerminalBlockRecorder.h"
#include "terminal/TerminalSessionManager.h"
#include "ui/palette/CommandPaletteCandidates.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace orv {

CommandPaletteLogic::CommandPaletteLogic(AppState &state, CommandPaletteSources sources,
                                         std::function<void()> onDismiss, QObject *parent)
    : QObject(parent), m_state(state), m_sources(sources), m_runner(state, std::move(sources)),
      m_onDismiss(std::move(onDismiss)), m_symbolPause(this, [this] { startLookup(); }, m_sources.timers)
{
    m_symbolPause.setInterval(kSymbolPause);
    connect(&state, &AppState::tabListChanged, this, &CommandPaletteLogic::rank);
    connect(&state.workspaces().store(), &OrvWorkspaceStore::workspacesChanged, this, &CommandPaletteLogic::rank);
    rank();
}

CommandPaletteLogic::~CommandPaletteLogic()
{
    cancelLookup();
}

QList<CommandPaletteItem> CommandPaletteLogic::items() const
{
    namespace C = CommandPaletteCandidates;
    QList<CommandPaletteItem> all = C::tabs(m_state.tabs());
    all += C::actions();
    all += C::workspaces(m_state.workspaces().store().workspaces());
    if (m_sources.routines)
        all += C::routines(m_sources.routines());
    if (m_sources.snippets)
        all += C::snippets(m_sources.snippets());
    // Only a shell that already runs: the palette never starts one.
    if (const auto tabId = m_state.activeTabId()) {
        if (const auto session = m_state.sessionManager().find(*tabId); session && session->blockRecorder())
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
    m_results = CommandPaletteIndex::search(m_query, items() + m_symbols, CommandPaletteCandidates::kMaxResults);
    Q_EMIT resultsChanged();
}

void CommandPaletteLogic::setQuery(const QString &query)
{
    if (query == m_query)
        return;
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
    ++m_lookupTicket;
    m_symbolPause.stop();
    if (m_lookupCancelled)
        m_lookupCancelled->store(true);
    m_lookupCancelled.reset();
}

void CommandPaletteLogic::setSymbols(QList<CommandPaletteItem> symbols)
{
    if (symbols.isEmpty() && m_symbols.isEmpty())
        return;
    m_symbols = std::move(symbols);
    rank();
}

void CommandPaletteLogic::updateSymbols()
{
    cancelLookup();
    const auto tab = m_state.activeTab();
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
    const quint64 ticket = m_lookupTicket;
    const QString query = m_query;
    const QString root = m_symbolRoot;
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_lookupCancelled = cancelled;
    auto *watcher = new QFutureWatcher<QList<CodeSymbol>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket, query] {
        watcher->deleteLater();
        if (ticket != m_lookupTicket || query != m_query)
            return; // a newer query or the close came first
        QList<CommandPaletteItem> found;
        for (const CodeSymbol &symbol : watcher->result())
            found.append(CommandPaletteCandidates::symbol(symbol));
        setSymbols(std::move(found));
    });
    watcher->setFuture(QtConcurrent::run([find = m_sources.findSymbols, query, root, cancelled] {
        if (cancelled->load())
            return QList<CodeSymbol>();
        QList<CodeSymbol> found = find(query, root, CommandPaletteCandidates::kMaxSymbols);
        return cancelled->load() ? QList<CodeSymbol>() : found;
    }));
}

} // namespace orv
