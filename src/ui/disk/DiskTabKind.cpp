#include "ui/disk/DiskTabKind.h"

#include "agent/TabKindRegistry.h"
#include "agent/TabPrompts.h"
#include "app/AppState.h"
#include "app/ContentStores.h"
#include "app/DiskState.h"
#include "app/TabListState.h"
#include "platform/PathNames.h"
#include "ui/disk/DiskAnalyzerView.h"
#include "ui/tabs/TabViewRegistry.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// The disk views of one application state, by tab; a view whose tab closed goes, as
// soon as the tab leaves the list.
class DiskTabViews : public QObject {
public:
    explicit DiskTabViews(AppState &state) : QObject(&state), m_state(state)
    {
        setObjectName(u"diskTabViews"_s);
        connect(&state.tabList(), &TabListState::tabRemoved, this, &DiskTabViews::drop);
        connect(&state.tabList(), &TabListState::tabsReset, this, &DiskTabViews::dropClosed);
    }
    ~DiskTabViews() override
    {
        for (const QPointer<DiskAnalyzerView> &view : std::as_const(m_views))
            delete view.data();
    }

    static DiskTabViews &of(AppState &state)
    {
        if (auto *views = state.findChild<DiskTabViews *>(u"diskTabViews"_s, Qt::FindDirectChildrenOnly))
            return *views;
        return *new DiskTabViews(state);
    }

    DiskAnalyzerView *viewFor(const TerminalTab &tab)
    {
        QPointer<DiskAnalyzerView> &view = m_views[tab.id];
        if (!view) {
            view = new DiskAnalyzerView(DiskAnalyzerView::Setup{
                .tabs = m_state.tabOperations(),
                .tabList = m_state.tabList(),
                .disk = m_state.disk(),
                .config = m_state.configStore(),
                .insights = m_state.contents().diskInsights(),
                .filePicker = m_state.filePicker(),
                .summaryDropped = [&state = m_state] { state.notifyTabStateChanged(); },
                .directory = tab.currentDirectory,
                .tabId = tab.id,
                .trash = &m_state.disk().trashQueue(),
                .home = {},
            });
        }
        return view;
    }

private:
    void drop(const QUuid &id)
    {
        if (const auto it = m_views.find(id); it != m_views.end()) {
            delete it.value().data();
            m_views.erase(it);
        }
    }
    // The whole list was replaced: every view whose tab is not in it goes.
    void dropClosed()
    {
        QSet<QUuid> open;
        for (const TerminalTab &tab : m_state.tabList().tabs())
            open.insert(tab.id);
        for (auto it = m_views.begin(); it != m_views.end();) {
            if (open.contains(it.key())) {
                ++it;
                continue;
            }
            delete it.value().data();
            it = m_views.erase(it);
        }
    }

    AppState &m_state;
    QHash<QUuid, QPointer<DiskAnalyzerView>> m_views;
};

// Shows a tab's kept view while the content area shows the tab; lets go of it (without
// destroying it) when the area moves on.
class DiskTabHost : public QWidget {
public:
    DiskTabHost(DiskAnalyzerView *view, QWidget *parent) : QWidget(parent), m_view(view)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        view->setParent(this);
        column->addWidget(view);
        view->show();
    }
    ~DiskTabHost() override
    {
        if (m_view && m_view->parent() == this) {
            m_view->hide();
            m_view->setParent(nullptr);
        }
    }

private:
    QPointer<DiskAnalyzerView> m_view;
};

} // namespace

void registerDiskAnalyzerTabKind(TabKindRegistry &kinds, TabViewRegistry &views, const DiskState *scans)
{
    TabKind kind;
    kind.mode = TabMode::diskAnalyzer;
    kind.title = u"Disco"_s;
    kind.icon = u"chart.pie.fill"_s;
    kind.glyph = u"\U0001F4BF"_s;
    kind.urlType = u"diskAnalyzer"_s;
    // One tab per folder: a second opening shows the scan already there.
    kind.opening.mayForceNew = false;
    kind.opening.title = [](const QString &folder, qsizetype) -> QString { return u"Disco: "_s + lastPathComponent(folder); };
    kind.opening.recordsFolder = true;
    kind.opening.startsWhenShown = true;
    kind.prompt = TabPrompts::diskAnalyzer();
    // The tab's last scan summary, then its folder.
    kind.context = [scans](const TabContextRequest &request) {
        return DiskState::promptContext(scans ? scans->snapshot(request.tab.id) : std::nullopt, request.tab);
    };
    kind.placeholder = u"Ex.: o que mais ocupa espaço?"_s;
    kind.badge = {u"chart.pie.fill"_s, u"Disco IA"_s, u"mint"_s};
    kind.quickActions = {
        {u"trash.circle"_s, u"Por que sem espaço"_s,
         u"com a lista de vilões e este scan, por que o disco encheu e o que posso limpar agora?"_s},
        {u"chart.pie"_s, u"Maiores pastas"_s, u"quais pastas filhas mais consomem espaço neste scan?"_s},
        {u"doc.on.doc"_s, u"Top extensões"_s, u"quais extensões de arquivo mais ocupam espaço aqui?"_s},
        {u"trash.circle"_s, u"Limpeza segura"_s, u"o que posso apagar com segurança neste diretório?"_s},
        {u"shippingbox"_s, u"node_modules"_s, u"quanto node_modules e caches de dev ocupam neste scan?"_s}};
    kind.systemPromptTokens = 1450;
    kinds.add(std::move(kind));

    TabView view;
    view.mode = TabMode::diskAnalyzer;
    view.makeContent = [](const TabViewServices &services, const TerminalTab &tab, QWidget *parent) {
        DiskAnalyzerView *disk = DiskTabViews::of(services.appState).viewFor(tab);
        // Another folder for the same tab starts nothing by itself: the next scan uses it.
        return TabContent{new DiskTabHost(disk, parent), [](const TerminalTab &) { return TabFollow::kept; }, {}};
    };
    // One scan per folder: an existing tab on the folder is always selected.
    view.open = [](const TabOpenRequest &request) { request.appState.openTab(TabMode::diskAnalyzer, request.folder); };
    view.newTabEntry = TabMenuItem{u"Disk Analyzer"_s, u"chart.pie.fill"_s, 30};
    view.folderEntry = TabMenuItem{u"Disk Analyzer"_s, u"chart.pie.fill"_s, 30};
    views.add(std::move(view));
}

} // namespace orv
