/*
 * Shows the tabs as a row of items and turns clicks and menu choices into calls on the tab
 * operations. Changes come back as signals of the tab list, and the slots here then update the
 * hash of items, the order list and the row layout together. The items come first in the layout,
 * so a position in the order list is also a layout index. Menu actions go through perform, which
 * keeps the folder picker and the save prompt and passes the rest to TerminalTabsLogic. Facts
 * about folders arrive later from the probe and are matched by path.
 */
#include "ui/tabs/TerminalTabsView.h"

#include "agent/TabKindRegistry.h"
#include "app/AgentSessions.h"
#include "app/TabListState.h"
#include "app/TabOperations.h"
#include "config/ConfigStore.h"
#include "config/MosaicPresetStore.h"
#include "config/RecentDirectoriesStore.h"
#include "platform/AppPaths.h"
#include "platform/LocalizedStrings.h"
#include "ui/base/SymbolIcons.h"
#include "ui/base/OrvTheme.h"
#include "platform/PathProbe.h"
#include "files/FilePicking.h"
#include "ui/tabs/NewTabMenuLogic.h"
#include "ui/tabs/SavePresetDialog.h"
#include "ui/tabs/TabContextMenuLogic.h"
#include "ui/tabs/TabItemView.h"
#include "ui/tabs/TabMenuBuilder.h"
#include "ui/tabs/TabViewRegistry.h"
#include "ui/tabs/TerminalTabsLogic.h"
#include "ui/media/RecorderPanel.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace orv {

namespace {
constexpr int kStripHeight = 38;
constexpr int kButtonSize = 28;

// The button shows only an icon, so its tool tip also serves as the name a screen reader speaks.
// Without the no-focus policy a click would take the keyboard from the tab's content.
QToolButton *symbolButton(const QString &symbol, const QString &toolTip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setIconSize(QSize(12, 12));
    button->setIcon(symbolIcon(symbol, OrvTheme::textSecondary()));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
} // namespace

TerminalTabsView::TerminalTabsView(const Services &services, QWidget *parent)
    : QWidget(parent), m_services(services)
{
    setFixedHeight(kStripHeight);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_scroll = new QScrollArea(this);
    // A scroll area takes the keyboard on a click, and typed keys then went nowhere.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Wheel events over the row reach the viewport, not the scroll area itself, so the filter has
    // to sit here.
    m_scroll->viewport()->installEventFilter(this);
    auto *content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    m_row = new QHBoxLayout(content);
    m_row->setContentsMargins(8, 0, 8, 0);
    m_row->setSpacing(1);

    m_newTabButton = symbolButton(QStringLiteral("plus"), QStringLiteral("Nova aba"), content);
    m_newTabButton->setPopupMode(QToolButton::InstantPopup);
    m_newTabButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    m_newTabMenu = new QMenu(m_newTabButton);
    m_newTabButton->setMenu(m_newTabMenu);
    m_newTabButton->installEventFilter(this);
    // The menu is filled anew at each opening, so it shows the recent folders, presets, active tab
    // and clipboard folder of that moment.
    connect(m_newTabMenu, &QMenu::aboutToShow, this, [this] {
        m_newTabMenu->clear();
        populateMenu(m_newTabMenu, newTabMenuEntries(), [this](const TabMenuAction &action) { perform(action); });
    });
    // The button and the stretch stay behind the items, which are inserted at their list index:
    // with three tabs the items hold 0 to 2 and the button 3.
    m_row->addWidget(m_newTabButton, 0, Qt::AlignVCenter);
    m_row->addStretch(1);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);

    auto *trailing = new QHBoxLayout;
    trailing->setContentsMargins(0, 0, 8, 0);
    trailing->setSpacing(6);
    // The recorder: a recording from here waits in the pending folder for its destination.
    m_recordButton = symbolButton(QStringLiteral("record.circle"), QStringLiteral("Gravar áudio/tela (escolhe pasta no fim)"),
                                  this);
    m_recordButton->setObjectName(QStringLiteral("recordButton"));
    connect(m_recordButton, &QToolButton::clicked, this, &TerminalTabsView::showRecorder);
    trailing->addWidget(m_recordButton, 0, Qt::AlignVCenter);
    QList<const TabView *> withButtons;
    for (const TabView &view : m_services.views.views().views()) {
        if (view.stripButton)
            withButtons.append(&view);
    }
    // Kinds with an equal order keep the sequence of the registry: orders 2, 1, 2 give the second,
    // the first, then the third.
    std::stable_sort(withButtons.begin(), withButtons.end(),
                     [](const TabView *a, const TabView *b) { return a->stripButton->order < b->stripButton->order; });
    for (const TabView *view : std::as_const(withButtons)) {
        auto *button = symbolButton(view->stripButton->symbol, view->stripButton->title, this);
        connect(button, &QToolButton::clicked, this, [this, mode = view->mode] {
            m_services.views.open(mode, std::nullopt, false, this);
        });
        trailing->addWidget(button, 0, Qt::AlignVCenter);
        m_stripButtons.append(button);
    }
    outer->addLayout(trailing);

    // The strip follows the list row by row: a rename or a folder change touches one
    // item, a new or closed tab adds or drops one, a new selection restyles two.
    const TabListState &list = m_services.tabList;
    // Connected before the first rebuild at the end of the constructor, which fills the strip with
    // the tabs that already exist.
    connect(&list, &TabListState::tabInserted, this, &TerminalTabsView::insertItem);
    connect(&list, &TabListState::tabRemoved, this, &TerminalTabsView::removeItem);
    connect(&list, &TabListState::tabChanged, this, &TerminalTabsView::refreshItem);
    connect(&list, &TabListState::tabMoved, this, &TerminalTabsView::moveItem);
    connect(&list, &TabListState::tabsReset, this, &TerminalTabsView::rebuild);
    connect(&list, &TabListState::activeTabIdChanged, this, [this] {
        // The list already holds the new selection here, so the old id has to come from the
        // member. Refreshing the old item makes showTab compare it with the new selection and draw
        // it unselected; if that tab is gone, refreshItem does nothing.
        const std::optional<QUuid> previous = std::exchange(m_activeTabId, m_services.tabList.activeTabId());
        if (previous)
            refreshItem(*previous);
        if (m_activeTabId)
            refreshItem(*m_activeTabId);
        // A tab chosen past the strip's edge (a new one, or one picked from a menu) is
        // scrolled into view once the row has laid it out.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Read again when the queued call runs, because the selection may have changed or
                // the tab may have closed since it was posted.
                TabItemView *item = m_activeTabId ? m_items.value(*m_activeTabId) : nullptr;
                if (!item)
                    return;
                // The last tab brings the new-tab button, which follows it, along.
                const auto &tabs = m_services.tabList.tabs();
                // The button is brought into view first and the item last, so the item wins when
                // the strip is too narrow for both.
                if (!tabs.isEmpty() && tabs.last().id == *m_activeTabId)
                    m_scroll->ensureWidgetVisible(m_newTabButton, 0, 0);
                m_scroll->ensureWidgetVisible(item, 0, 0);
            },
            Qt::QueuedConnection);
    });
    // A tab's agent starting or ending changes only that tab's item.
    connect(&m_services.agents, &AgentSessions::sessionPhaseChanged, this, &TerminalTabsView::refreshItem);
    // Several tabs can stand on the same folder, so one answer may update more than one item. The
    // clipboard is served only if it still names this path, which makes a late answer for an
    // earlier text harmless.
    connect(&m_services.probe, &PathProbe::factsReady, this, [this](const QString &path) {
        const std::optional<PathProbe::Facts> facts = m_services.probe.cached(path);
        for (TabItemView *item : std::as_const(m_items)) {
            if (item->tab().currentDirectory == path)
                item->setGitRepo(facts && facts->hasGitEntry);
        }
        if (m_clipboardCandidate == path)
            applyClipboardFacts(path);
    });
    rebuild();
}

TerminalTabsView::~TerminalTabsView() = default;

// May be called at any time, even with the recorder open: the recorder's callback looks the
// function up when it runs. An empty function turns the hand-over off.
void TerminalTabsView::setTranscriptionStarter(std::function<void(const QStringList &paths)> start)
{
    m_startTranscription = std::move(start);
}

void TerminalTabsView::showRecorder()
{
    // The guarded pointer becomes null when the recorder is destroyed, so a second request raises
    // the open one and a later request builds a new one.
    if (m_recorder) {
        m_recorder->raise();
        return;
    }
    RecorderPanel::Inputs inputs;
    inputs.askDestinationAfterRecording = true;
    inputs.picker = &m_services.picker;
    inputs.onTranscribe = [this](const QString &path) {
        if (m_startTranscription)
            m_startTranscription({path});
    };
    m_recorder = RecorderPanel::present(std::move(inputs), m_services.recording, window());
}

QList<TabItemView *> TerminalTabsView::tabItems() const
{
    QList<TabItemView *> items;
    // The hash has no order of its own; the strip's order comes from the id list.
    for (const QUuid &id : m_order)
        items.append(m_items.value(id));
    return items;
}

// The handlers hold the id rather than the tab, so they stay right after a rename or a folder
// change. The new item is neither in the hash nor in the layout yet; insertItem or rebuild puts it
// there.
TabItemView *TerminalTabsView::makeItem(const QUuid &id)
{
    auto *item = new TabItemView(m_row->parentWidget());
    connect(item, &TabItemView::selectRequested, this, [this, id] {
        // Selected before the signal goes out, so whoever receives tabClicked finds the tab
        // already active.
        m_services.tabs.selectTab(id);
        Q_EMIT tabClicked(id);
    });
    connect(item, &TabItemView::closeRequested, this, [this, id] {
        // The views are asked first and can refuse, in which case the tab stays. The item is not
        // removed here: that happens when the list reports the tab gone.
        if (m_services.views.mayClose({id}, window()))
            m_services.tabs.closeTab(id, false);
    });
    connect(item, &TabItemView::contextMenuRequested, this, [this, id](const QPoint &pos) { showContextMenu(id, pos); });
    return item;
}

void TerminalTabsView::showTab(TabItemView *item, const TerminalTab &tab, bool appeared)
{
    // Has to be read before setTab replaces the item's tab. A new item has no earlier folder to
    // compare with.
    const QString previousDirectory = appeared ? QString() : item->tab().currentDirectory;
    const std::shared_ptr<AgentSession> agent = m_services.agents.find(tab.id);
    const bool running = agent && agent->isAgentRunning();
    // The selection is taken from the list and not from m_activeTabId, so the item is right even
    // when this runs before the member has been updated.
    item->setTab(tab, m_services.kinds.kind(tab.tabMode), m_services.tabList.activeTabId() == tab.id, running);
    // A rename or an agent's phase change leaves the folder alone and so asks nothing of the
    // probe.
    if (appeared || previousDirectory != tab.currentDirectory) {
        // The cached answer shows at once; the fresh one follows from the probe.
        const std::optional<PathProbe::Facts> facts = m_services.probe.cached(tab.currentDirectory);
        // With no cached answer the item shows no repository until factsReady brings one. The mark
        // of the former folder must not stay on the new one.
        item->setGitRepo(facts && facts->hasGitEntry);
        m_services.probe.request(tab.currentDirectory);
    }
}

void TerminalTabsView::insertItem(qsizetype index, const QUuid &id)
{
    const std::optional<TerminalTab> tab = m_services.tabList.tab(id);
    // The tab may have left the list again, or a rebuild may have made its item already; a second
    // item for the same id would leave the first one without an owner in the hash.
    if (!tab || m_items.contains(id))
        return;
    TabItemView *item = makeItem(id);
    showTab(item, *tab, true);
    m_items.insert(id, item);
    // An index past the end means the last place: with three items, 7 becomes 3, just before the
    // new-tab button. The same clamped value goes to the order list and the layout, which keeps
    // them in step.
    index = std::clamp<qsizetype>(index, 0, m_order.size());
    m_order.insert(index, id);
    m_row->insertWidget(int(index), item, 0, Qt::AlignVCenter);
    item->show();
}

void TerminalTabsView::removeItem(const QUuid &id)
{
    // Taking the item out of the hash first means later refreshes and folder answers no longer
    // reach it, and a second removal of the same id finds nothing.
    TabItemView *gone = m_items.take(id);
    if (!gone)
        return;
    m_order.removeOne(id);
    m_row->removeWidget(gone);
    gone->hide();
    gone->deleteLater(); // it may be the sender of the request being handled
}

// Does nothing for an id without an item or a tab. The agents' signal can name such an id, since
// it is connected here directly.
void TerminalTabsView::refreshItem(const QUuid &id)
{
    TabItemView *item = m_items.value(id);
    const std::optional<TerminalTab> tab = m_services.tabList.tab(id);
    if (item && tab)
        showTab(item, *tab, false);
}

void TerminalTabsView::moveItem(const QUuid &id, qsizetype index)
{
    TabItemView *item = m_items.value(id);
    if (!item)
        return;
    // The index counts places after the tab has been taken out. Moving A to 2 in A, B, C leaves B,
    // C, and inserting at 2 gives B, C, A. The layout below follows the same two steps.
    m_order.removeOne(id);
    index = std::clamp<qsizetype>(index, 0, m_order.size());
    m_order.insert(index, id);
    m_row->removeWidget(item);
    m_row->insertWidget(int(index), item, 0, Qt::AlignVCenter);
}

// Matches the whole row to a new list while keeping the items of tabs that remain. Each one is
// moved from the old hash to the new one, so whatever is left in the old hash belongs to tabs that
// are gone.
void TerminalTabsView::rebuild()
{
    // Taken over here as well, so the next selection change knows which item to draw unselected.
    m_activeTabId = m_services.tabList.activeTabId();
    const QList<TerminalTab> &tabs = m_services.tabList.tabs();
    QHash<QUuid, TabItemView *> kept;
    QList<QUuid> order;
    for (const TerminalTab &tab : tabs) {
        TabItemView *item = m_items.take(tab.id);
        const bool appeared = item == nullptr;
        if (appeared)
            item = makeItem(tab.id);
        showTab(item, tab, appeared);
        kept.insert(tab.id, item);
        order.append(tab.id);
    }
    for (TabItemView *gone : std::as_const(m_items)) {
        gone->hide();
        gone->deleteLater(); // it may be the sender of the request being handled
    }
    m_items = kept;
    // With the same ids in the same order no item was added or dropped, so the layout can stay as
    // it is.
    if (order == m_order)
        return;
    m_order = order;

    // All kept items leave the layout before any goes back, so that position i is right for each
    // insertion. Items that are gone may still sit in the layout until they are deleted, but they
    // are hidden, take no room and are pushed behind the others.
    for (const QUuid &id : std::as_const(m_order))
        m_row->removeWidget(m_items.value(id));
    for (qsizetype i = 0; i < m_order.size(); ++i) {
        TabItemView *item = m_items.value(m_order.at(i));
        m_row->insertWidget(int(i), item, 0, Qt::AlignVCenter);
        item->show();
    }
}

void TerminalTabsView::showContextMenu(const QUuid &tabId, const QPoint &globalPos)
{
    // The tab is looked up when the menu is asked for, so the entries match its present state; a
    // tab closed meanwhile gets no menu.
    const std::optional<TerminalTab> tab = TerminalTabsLogic::findTab(m_services.tabList.tabs(), tabId);
    if (!tab)
        return;
    auto *menu = new QMenu(this);
    // popup returns at once, so the menu has to outlive this method and deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    populateMenu(menu, tabContextMenu(*tab), [this](const TabMenuAction &action) { perform(action); });
    menu->popup(globalPos);
}

QList<MenuEntry> TerminalTabsView::tabContextMenu(const TerminalTab &tab) const
{
    return TabContextMenuLogic::entries(tab, m_services.tabList.tabs());
}

// Gathers what the new-tab menu depends on; the choice and order of the entries are left to
// NewTabMenuLogic. The clipboard folder is the one last confirmed, not a fresh reading of the
// clipboard.
QList<MenuEntry> TerminalTabsView::newTabMenuEntries() const
{
    NewTabMenuLogic::Input input;
    input.clipboardPath = m_detectedClipboardPath;
    input.recents = m_services.recents.recents();
    input.presets = m_services.presets.presets();
    input.activeTab = m_services.tabList.activeTab();
    input.views = &m_services.views.views();
    return NewTabMenuLogic::entries(input);
}

// The actions handled here need a dialog of this widget. The others go to TerminalTabsLogic, with
// this widget as the parent for a kind that asks something first.
void TerminalTabsView::perform(const TabMenuAction &action)
{
    using Kind = TabMenuAction::Kind;
    switch (action.kind) {
    case Kind::pickFolderForTerminal:
        // Without a chosen folder no tab is opened.
        if (const std::optional<QString> path = pickFolder())
            m_services.tabs.openTab(TabMode::terminal, *path, true);
        return;
    case Kind::saveActiveLayout:
    case Kind::saveLayoutOfTab:
        promptToSaveLayout(action.id);
        return;
    default:
        TerminalTabsLogic::perform(
            action, {m_services.tabs, m_services.config, m_services.presets, m_services.recents, m_services.views, this});
        return;
    }
}

void TerminalTabsView::duplicateTab(const TerminalTab &tab)
{
    m_services.views.duplicate(tab);
}

void TerminalTabsView::promptToSaveLayout(const QUuid &tabId)
{
    const std::optional<TerminalTab> tab = TerminalTabsLogic::findTab(m_services.tabList.tabs(), tabId);
    m_presetSourceTabId = tabId;
    m_newPresetName = tab ? tab->title : QString();
    // The dialog is built once and used again. Connecting on each prompt would save the preset
    // once more for every earlier opening.
    if (!m_saveDialog) {
        m_saveDialog = new SavePresetDialog(this);
        connect(m_saveDialog, &SavePresetDialog::saveRequested, this, [this] {
            // The typed name is copied just before saving, because saveCurrentLayout reads the
            // member and not the dialog.
            m_newPresetName = m_saveDialog->name();
            saveCurrentLayout();
        });
        // finished comes after both accepting and cancelling, so the flag falls either way.
        connect(m_saveDialog, &SavePresetDialog::finished, this, [this] { m_showSavePresetAlert = false; });
    }
    m_saveDialog->setName(m_newPresetName);
    m_showSavePresetAlert = true;
    m_saveDialog->open();
}

void TerminalTabsView::saveCurrentLayout()
{
    // The tab the prompt was opened for; the active tab when no menu named one.
    const std::optional<TerminalTab> tab =
        m_presetSourceTabId ? TerminalTabsLogic::findTab(m_services.tabList.tabs(), *m_presetSourceTabId)
                            : m_services.tabList.activeTab();
    // There are three outcomes. No value means there was nothing to save, and the prompt closes.
    // An error keeps the prompt open with the store's message, and the next attempt takes the name
    // from the dialog again. Success closes it.
    const std::optional<Result<void>> saved = TerminalTabsLogic::saveLayoutAsPreset(
        m_services.presets, tab, m_newPresetName, QDateTime::currentDateTimeUtc());
    if (saved)
        m_newPresetName.clear();
    if (saved && !*saved && m_saveDialog) {
        m_saveDialog->showSaveError(saved->error().message);
        return;
    }
    if (m_saveDialog)
        m_saveDialog->accept();
}

// The cached answer is applied at once and a fresh one is requested. Until the probe knows the
// path, the menu offers no clipboard folder, even if an earlier text had given one.
void TerminalTabsView::refreshClipboardPath()
{
    const QString text = QApplication::clipboard()->text();
    m_clipboardCandidate = NewTabMenuLogic::clipboardCandidate(text, AppPaths::homeDirectory());
    if (!m_clipboardCandidate) {
        m_detectedClipboardPath.reset();
        return;
    }
    applyClipboardFacts(*m_clipboardCandidate);
    m_services.probe.request(*m_clipboardCandidate);
}

void TerminalTabsView::applyClipboardFacts(const QString &path)
{
    const std::optional<PathProbe::Facts> facts = m_services.probe.cached(path);
    // A path that names a file, or one with no answer yet, clears the folder rather than leaving
    // the former one in the menu.
    if (facts && facts->isDirectory)
        m_detectedClipboardPath = path;
    else
        m_detectedClipboardPath.reset();
}

// Lets the user choose one existing folder; the request allows neither several folders nor
// creating one. No value comes back when none was chosen.
std::optional<QString> TerminalTabsView::pickFolder()
{
    return m_services.picker.runForOne(OrvFilePickerRequest{.purpose = OrvFilePickerRequest::Purpose::openDirectories,
                                                   .title = localized("picker.context.terminalFolder.title"),
                                                   .message = std::nullopt,
                                                   .prompt = localized("picker.action.open"),
                                                   .initialDirectory = std::nullopt,
                                                   .allowedContentTypes = {},
                                                   .allowsMultipleSelection = false,
                                                   .canCreateDirectories = false,
                                                   .suggestedName = std::nullopt},
                                 this);
}

void TerminalTabsView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintGlassBackground(painter, rect(), GlassMaterial::regular);
}

bool TerminalTabsView::eventFilter(QObject *watched, QEvent *event)
{
    // Hovering comes before the click, which gives the probe time to answer before the menu is
    // filled. The event is passed on, so the button still shows its hover state.
    if (watched == m_newTabButton && event->type() == QEvent::Enter) {
        refreshClipboardPath();
    } else if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        // A plain mouse wheel scrolls the row sideways.
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint delta = wheel->angleDelta();
        // An event with a sideways part is left to the scroll area, which handles it itself.
        if (delta.x() == 0 && delta.y() != 0) {
            QScrollBar *bar = m_scroll->horizontalScrollBar();
            // One notch of a usual wheel is 120, so the row moves 60 pixels, to the left when the
            // wheel turns up. The bar is hidden but still keeps the range and limits the value.
            bar->setValue(bar->value() - delta.y() / 2);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orv

#include "moc_TerminalTabsView.cpp"
