/*
 * Shows the registered repositories under a header, a row of figures and a strip of tags, all
 * drawn from one CockpitViewModel. Widgets write to the model or its store; the model's changed
 * signal then leads to a single deferred rebuild(), which brings each area up to date. The list
 * costs the most, so it first gets empty holders, and the rows are built in short slices by a zero
 * timer. Rows far out of sight wait in a set of their own until scrolling or resizing wakes them.
 * The add sheet follows a flag in the model, while the search sheet is opened directly.
 */
#include "ui/cockpit/CockpitView.h"

#include "app/TabOperations.h"
#include "config/WorkspaceStore.h"
#include "files/OrvFilePickerRequest.h"
#include "git/CockpitViewModel.h"
#include "platform/DesktopOpener.h"
#include "platform/LocalizedStrings.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/cockpit/CockpitAddSheet.h"
#include "ui/cockpit/CockpitRow.h"
#include "ui/cockpit/CockpitTexts.h"
#include "ui/cockpit/CrossRepoSearchView.h"
#include "ui/git/GitWidgets.h"
#include "files/FilePicking.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace W = GitWidgets;
using Filter = CockpitViewModel::Filter;

namespace {

QColor kpiYellow()
{
    return QColor(0xFF, 0xCC, 0x00);
}

QToolButton *headerIcon(const QString &symbol, const QString &tip, QWidget *parent)
{
    return W::iconButton(symbol, 12, OrvTheme::textSecondary(), tip, 28, parent);
}

// A rounded label with a symbol, a text and a chevron that opens `menu`.
QToolButton *menuLabel(QMenu *menu, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setMenu(menu);
    // With InstantPopup a press opens the menu straight away; the button has no action of its own.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Empties a layout but leaves the layout itself in place for refilling. Widgets are hidden at once
// and deleted later, because the click being handled may come from one of them. A nested layout is
// its own item, so it is emptied first and then freed by the delete below.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}

} // namespace

// The model is a child of the view and ends with it. The store is held by reference and must
// outlive both.
CockpitView::CockpitView(TabOperations *tabs, FilePicking *filePicker, WorkspaceStore &store, InboxOpener openInbox,
                         QWidget *parent)
    : QWidget(parent), m_tabs(tabs), m_filePicker(filePicker), m_openInbox(std::move(openInbox)),
      m_model(new CockpitViewModel(store, this))
{
    setObjectName(u"cockpitView"_s);
    setAcceptDrops(true);
    setMinimumSize(900, 600);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, OrvTheme::bg());
    setPalette(pal);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(W::divider(Qt::Horizontal, this));
    m_kpiRow = new QWidget(this);
    // The layout installs itself on m_kpiRow and stays for the life of the view; rebuildKpis only
    // replaces its contents and counts on its being a QHBoxLayout.
    new QHBoxLayout(m_kpiRow);
    m_kpiRow->layout()->setContentsMargins(14, 8, 14, 8);
    m_kpiRow->layout()->setSpacing(10);
    column->addWidget(m_kpiRow);
    column->addWidget(W::divider(Qt::Horizontal, this));
    m_tagScroll = new QScrollArea(this);
    m_tagScroll->setWidgetResizable(true);
    m_tagScroll->setFrameShape(QFrame::NoFrame);
    m_tagScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tagScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tagScroll->setFixedHeight(32);
    column->addWidget(m_tagScroll);
    m_tagDivider = W::divider(Qt::Horizontal, this);
    column->addWidget(m_tagDivider);
    // Holds the current body in its layout. The results banner is a child of it too, but stays
    // outside the layout so that it can float over the list.
    m_main = new QWidget(this);
    m_mainLayout = new QVBoxLayout(m_main);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_main, 1);

    // Every change in the model takes this one path, so no handler needs to know which areas it
    // affects.
    connect(m_model, &CockpitViewModel::changed, this, &CockpitView::scheduleRebuild);
    // The first fill is immediate and must come last, since rebuild() touches the widgets created
    // above.
    rebuild();
}

CockpitView::~CockpitView()
{
    // A search still running is stopped with its children.
    if (m_search)
        m_search->cancelSearch();
}

// Creates the header once. The count, the texts of the two menu buttons and the enabled states are
// left for rebuild(), which reads them from the model.
QWidget *CockpitView::buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(u"cockpitHeader"_s);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(10);
    row->addWidget(W::symbol(u"square.grid.2x2"_s, 14, OrvTheme::accent(), header));
    row->addWidget(W::text(u"Cockpit"_s, 14, OrvTheme::textPrimary(), header, QFont::Bold));
    m_count = W::text(QString(), 11, OrvTheme::textSecondary(), header);
    row->addWidget(m_count);
    row->addStretch(1);

    auto *searchBox = new W::Pill(header);
    searchBox->setRadius(6);
    searchBox->setColors(OrvTheme::surface(), OrvTheme::border(), 0.5);
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(8, 5, 8, 5);
    searchRow->setSpacing(4);
    searchRow->addWidget(W::symbol(u"magnifyingglass"_s, 11, OrvTheme::textSecondary(), searchBox));
    m_searchField = new QLineEdit(searchBox);
    m_searchField->setFrame(false);
    m_searchField->setPlaceholderText(u"Buscar repo, grupo ou tag\u2026"_s);
    m_searchField->setFont(W::font(12));
    m_searchField->setFixedWidth(220);
    m_searchField->setStyleSheet(u"QLineEdit { background: transparent; }"_s);
    // Typing goes straight to the model. rebuild() writes the query back to the field only when
    // the two differ, which keeps this from turning into a loop.
    connect(m_searchField, &QLineEdit::textChanged, m_model, &CockpitViewModel::setSearchQuery);
    searchRow->addWidget(m_searchField);
    row->addWidget(searchBox);

    auto *filterMenu = new QMenu(header);
    for (Filter f : CockpitViewModel::kFilters) {
        QAction *a = filterMenu->addAction(QIcon(), CockpitViewModel::title(f));
        a->setData(CockpitViewModel::title(f));
        a->setIcon(symbolIcon(CockpitTexts::filterSymbol(f), OrvTheme::textPrimary()));
        connect(a, &QAction::triggered, m_model, [this, f] { m_model->setFilter(f); });
    }
    m_filterButton = menuLabel(filterMenu, header);
    m_filterButton->setObjectName(u"cockpitFilterMenu"_s);
    row->addWidget(m_filterButton);

    auto *bulkMenu = new QMenu(header);
    // The empty section is a placeholder for the title set each time the menu opens. It must stay
    // the first action, because the handler below finds it by position.
    bulkMenu->addSection(QString());
    // The outer lambda borrows the local menu and is used only within this method. The inner one
    // outlives it, so it copies the action.
    const auto bulkEntry = [&](const QString &title, const QString &symbol, BulkAction action) {
        QAction *a = bulkMenu->addAction(title);
        a->setIcon(symbolIcon(symbol, OrvTheme::textPrimary()));
        connect(a, &QAction::triggered, m_model, [this, action] { m_model->runBulk(action); });
    };
    bulkEntry(u"Fetch + prune"_s, u"scissors"_s, BulkAction::fetchPrune);
    bulkEntry(u"Fetch"_s, u"arrow.clockwise"_s, BulkAction::fetch);
    bulkMenu->addSeparator();
    bulkEntry(u"Pull --ff-only"_s, u"arrow.down.to.line"_s, BulkAction::pull);
    bulkEntry(u"Pull --rebase"_s, u"arrow.triangle.swap"_s, BulkAction::pullRebase);
    connect(bulkMenu, &QMenu::aboutToShow, this, [this, bulkMenu] {
        const auto count = m_model->selection().size();
        bulkMenu->actions().first()->setText(count == 0 ? u"Em todos os repos"_s
                                                        : u"Em %1 selecionados"_s.arg(count));
    });
    m_bulkButton = menuLabel(bulkMenu, header);
    m_bulkButton->setObjectName(u"cockpitBulkMenu"_s);
    m_bulkButton->setToolTip(u"Executar fetch/pull em todos ou nos selecionados"_s);
    // Fill and border need the HexArgb form, since a plain name() drops the alpha and would paint
    // both colours solid.
    m_bulkButton->setStyleSheet(u"QToolButton { color: %1; background: %2; border: 0.5px solid %3; border-radius: 6px;"
                                " padding: 5px 8px; } QToolButton::menu-indicator { image: none; }"_s
                                    .arg(OrvTheme::orange().name(), withAlpha(OrvTheme::orange(), 0.12).name(QColor::HexArgb),
                                         withAlpha(OrvTheme::orange(), 0.4).name(QColor::HexArgb)));
    row->addWidget(m_bulkButton);

    m_searchButton = headerIcon(u"text.magnifyingglass"_s, u"Buscar commits cross-repo"_s, header);
    connect(m_searchButton, &QToolButton::clicked, this, &CockpitView::openSearch);
    row->addWidget(m_searchButton);
    m_inboxButton = headerIcon(u"tray.full"_s, u"PR Inbox agregado"_s, header);
    m_inboxButton->setObjectName(u"cockpitInboxButton"_s);
    connect(m_inboxButton, &QToolButton::clicked, this, [this] {
        if (m_openInbox)
            m_openInbox(this);
    });
    row->addWidget(m_inboxButton);

    auto *add = W::textButton(u"plus"_s, u"Adicionar"_s, 11, Qt::white, header);
    add->setObjectName(u"cockpitAddButton"_s);
    add->setToolTip(u"Adicionar repositório (ou arraste uma pasta)"_s);
    add->setStyleSheet(u"QToolButton { background: %1; color: white; border-radius: 6px; padding: 5px 10px; }"_s.arg(
        OrvTheme::accent().name()));
    // Only the flag is set here. The sheet opens in syncAddSheet, during the rebuild that the
    // model's change brings about.
    connect(add, &QToolButton::clicked, m_model, [this] { m_model->setShowingAddSheet(true); });
    row->addWidget(add);
    auto *refresh = headerIcon(u"arrow.clockwise"_s, u"Atualizar todos os snapshots"_s, header);
    refresh->setObjectName(u"cockpitRefreshButton"_s);
    connect(refresh, &QToolButton::clicked, m_model, [this] { m_model->refreshAll(); });
    row->addWidget(refresh);
    return header;
}

void CockpitView::scheduleRebuild()
{
    // Coalesced and deferred: a row's own click may be what changed the model.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // The view is the timer's context, so a view deleted in the meantime drops the call.
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

void CockpitView::rebuild()
{
    // Cleared before any work, so that a change signalled during this rebuild schedules another
    // one instead of being lost.
    m_rebuildPending = false;
    const bool empty = m_model->store().projects().isEmpty();
    m_count->setText(u"%1 repos"_s.arg(m_model->stats().total));
    // Setting equal text would still move the cursor while the user types, so the field is written
    // only when the query was changed elsewhere, for example by clearing the filters.
    if (m_searchField->text() != m_model->searchQuery())
        m_searchField->setText(m_model->searchQuery());
    const Filter filter = m_model->filter();
    m_filterButton->setText(CockpitViewModel::title(filter));
    m_filterButton->setIcon(symbolIcon(CockpitTexts::filterSymbol(filter), OrvTheme::textPrimary()));
    m_bulkButton->setText(m_model->isBulkRunning() ? u"Em lote \u2026"_s : u"Em lote"_s);
    m_bulkButton->setIcon(m_model->isBulkRunning() ? QIcon()
                                                   : symbolIcon(u"bolt.fill"_s, OrvTheme::orange()));
    // Bulk actions, commit search and the inbox all work on registered repositories, so an empty
    // registry disables them. The inbox also needs an opener.
    m_bulkButton->setEnabled(!empty);
    m_searchButton->setEnabled(!empty);
    m_inboxButton->setEnabled(!empty && bool(m_openInbox));
    rebuildKpis();
    rebuildTags();
    rebuildBody();
    rebuildBanner();
    syncAddSheet();
}

void CockpitView::rebuildKpis()
{
    // The figures and the size of the selection are all this row shows, so the two are enough to
    // decide whether it must be rebuilt. Anything new shown here has to join the comparison below.
    const CockpitViewModel::Stats st = m_model->stats();
    const auto selected = m_model->selection().size();
    if (m_shownStats == st && m_shownSelectionCount == selected)
        return; // a refresh that changed nothing here costs nothing here
    m_shownStats = st;
    m_shownSelectionCount = selected;
    auto *row = static_cast<QHBoxLayout *>(m_kpiRow->layout());
    clearLayout(row);
    // Builds one figure with its label. A tile with a filter applies it on click; one without,
    // such as the total, is disabled and so cannot be clicked.
    const auto tile = [&](const QString &symbol, const QString &label, int value, const QColor &color,
                          std::optional<Filter> filter) {
        auto *pill = new W::Pill(m_kpiRow);
        pill->setRadius(6);
        pill->setColors(OrvTheme::surface(), withAlpha(color, 0.25), 0.5);
        pill->setAccessibleName(label);
        auto *l = new QHBoxLayout(pill);
        l->setContentsMargins(10, 5, 10, 5);
        l->setSpacing(6);
        l->addWidget(W::symbol(symbol, 11, color, pill));
        l->addWidget(W::text(QString::number(value), 13, OrvTheme::textPrimary(), pill, QFont::Bold, true));
        l->addWidget(W::text(label, 10, OrvTheme::textSecondary(), pill));
        if (filter) {
            pill->setCursor(Qt::PointingHandCursor);
            connect(pill, &W::Pill::clicked, m_model, [this, f = *filter] { m_model->setFilter(f); });
        } else {
            pill->setEnabled(false);
        }
        row->addWidget(pill);
    };
    tile(u"tray.full"_s, u"Total"_s, st.total, OrvTheme::textPrimary(), std::nullopt);
    tile(u"exclamationmark.bubble.fill"_s, u"Atenção"_s, st.attention, OrvTheme::orange(), Filter::attention);
    tile(u"pencil.tip.crop.circle"_s, u"Com mudanças"_s, st.dirty, kpiYellow(), Filter::dirty);
    tile(u"arrow.down.circle.fill"_s, u"Atrás"_s, st.behind, OrvTheme::orange(), Filter::behind);
    tile(u"arrow.up.circle.fill"_s, u"À frente"_s, st.ahead, OrvTheme::green(), Filter::ahead);
    tile(u"xmark.octagon.fill"_s, u"Erros"_s, st.errors, OrvTheme::red(), Filter::errors);
    row->addStretch(1);
    // The button exists only while something is ticked. That is why the size of the selection
    // takes part in the early return above.
    if (!m_model->selection().isEmpty()) {
        auto *clear = new QToolButton(m_kpiRow);
        clear->setAutoRaise(true);
        clear->setObjectName(u"cockpitClearSelection"_s);
        clear->setText(u"Limpar seleção (%1)"_s.arg(m_model->selection().size()));
        clear->setFont(W::font(11));
        OrvTheme::setTextColor(clear, OrvTheme::accent());
        connect(clear, &QToolButton::clicked, m_model, [this] { m_model->setSelection({}); });
        row->addWidget(clear);
    }
}

void CockpitView::rebuildTags()
{
    const QStringList tags = m_model->allTags();
    // The strip depends on the tags and the chosen one alone. A null strip forces the longer path,
    // which covers the first call and the time after the last tag has gone.
    if (m_tagStrip && tags == m_shownTags && m_model->selectedTag() == m_shownTag)
        return;
    m_shownTags = tags;
    m_shownTag = m_model->selectedTag();
    m_tagScroll->setVisible(!tags.isEmpty());
    m_tagDivider->setVisible(!tags.isEmpty());
    // The scroll area is hidden and may still hold the old strip. Resetting the pointer makes the
    // next tag build a new one, even if the list then equals an earlier one.
    if (tags.isEmpty()) {
        m_tagStrip = nullptr;
        return;
    }
    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(14, 6, 14, 6);
    row->setSpacing(6);
    // The action is moved into the connection, so each pill owns what it runs after this method
    // has returned.
    const auto chip = [&](const QString &label, bool selected, std::function<void()> action) {
        auto *pill = new W::Pill(strip);
        pill->setRadius(10);
        pill->setColors(selected ? OrvTheme::accent() : OrvTheme::surface(),
                        selected ? OrvTheme::accent() : OrvTheme::border(), 0.5);
        auto *l = new QHBoxLayout(pill);
        l->setContentsMargins(10, 3, 10, 3);
        l->addWidget(W::text(label, 10, selected ? QColor(Qt::white) : OrvTheme::textSecondary(), pill,
                             selected ? QFont::DemiBold : QFont::Normal));
        pill->setCursor(Qt::PointingHandCursor);
        pill->setAccessibleName(label);
        pill->setProperty("selected", selected);
        connect(pill, &W::Pill::clicked, m_model, [action = std::move(action)] { action(); });
        row->addWidget(pill);
    };
    const auto selected = m_model->selectedTag();
    chip(u"Todas"_s, !selected, [this] { m_model->setSelectedTag(std::nullopt); });
    for (const QString &tag : tags) {
        // The current tag is read at the time of the click, so a click on the chosen tag clears
        // the filter and a click on another replaces it.
        chip(tag, selected == tag, [this, tag] {
            m_model->setSelectedTag(m_model->selectedTag() == tag ? std::nullopt : std::optional(tag));
        });
    }
    row->addStretch(1);
    m_tagStrip = strip;
    // The old strip is deleted on the spot, with no deleteLater. This holds because rebuilds are
    // deferred: a chip's click has finished by the time its strip goes.
    m_tagScroll->setWidget(strip); // deletes the previous strip
}

// Lays out one group with its title, its count and an empty holder for each project. It also
// enters every project in m_slots and m_dirtyRows, so rebuildBody must clear both before the first
// group is built.
QWidget *CockpitView::groupSection(const QString &title, const QList<WorkspaceProject> &projects, QWidget *parent)
{
    auto *section = new QWidget(parent);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(W::symbol(u"folder"_s, 10, OrvTheme::textSecondary(), section));
    header->addWidget(W::text(title, 11, OrvTheme::textSecondary(), section, QFont::DemiBold));
    auto *count = new W::Pill(section);
    count->setRadius(8);
    count->setColors(OrvTheme::surface());
    auto *countLayout = new QHBoxLayout(count);
    countLayout->setContentsMargins(5, 0, 5, 0);
    countLayout->addWidget(W::text(QString::number(projects.size()), 9, OrvTheme::textSecondary(), count,
                                   QFont::DemiBold, true));
    header->addWidget(count);
    header->addStretch(1);
    column->addLayout(header);

    auto *box = new W::Pill(section);
    box->setObjectName(u"cockpitGroupBox"_s);
    box->setRadius(8);
    box->setColors(withAlpha(OrvTheme::surface(), 0.4), OrvTheme::border(), 0.5);
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (qsizetype i = 0; i < projects.size(); ++i) {
        // A holder of the row's height until the row itself is built (in slices).
        auto *holder = new QWidget(box);
        auto *holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        // The reserved height gives the list nearly its final length before any row exists, so the
        // scroll range and the visibility test have something to work with.
        holder->setMinimumHeight(kRowHeight);
        rows->addWidget(holder);
        // The slot starts with no row and `built` false, which makes buildDirtyRows create the row
        // whatever its inputs are.
        m_slots.insert(projects.at(i).id, RowSlot{holder, nullptr, {}, false});
        m_dirtyRows.append(projects.at(i).id);
        // A line goes between rows but not after the last: three projects get two lines.
        if (projects.at(i).id != projects.last().id) {
            QWidget *line = W::divider(Qt::Horizontal, box);
            line->setObjectName(u"cockpitRowDivider"_s);
            rows->addWidget(line);
        }
    }
    column->addWidget(box);
    return section;
}

// Gathers everything a row is drawn from. Two equal results mean that the existing row can stay,
// so a new value shown by CockpitRow must be added here too, or its changes would not reach the
// screen.
CockpitView::RowInputs CockpitView::inputsOf(const WorkspaceProject &project) const
{
    RowInputs in;
    in.project = project;
    // Snapshots and running refreshes are looked up by path, the selection by id. A project not
    // measured yet keeps an empty snapshot.
    const auto it = m_model->snapshots().constFind(project.path);
    if (it != m_model->snapshots().cend())
        in.snapshot = *it;
    in.inFlight = m_model->inFlightPaths().contains(project.path);
    in.selected = m_model->selection().contains(project.id);
    return in;
}

// Works through the queue of rows to build until it is empty or the time slice is used up. Each id
// taken out is dropped as stale, put aside as out of sight, left alone as unchanged, or given a
// new row.
void CockpitView::buildDirtyRows()
{
    // Cleared first, so that the call at the end can arm the timer for the next slice.
    m_rowTimerPending = false;
    QElapsedTimer clock;
    clock.start();
    // A few rows per turn of the event loop: a refresh of hundreds of repositories never
    // holds the window for long.
    auto *area = qobject_cast<QScrollArea *>(m_body);
    if (area && area->widget()->layout())
        area->widget()->layout()->activate(); // the holders' places before they are tested
    // The clock is checked between rows, so a row once begun is always finished and a slice can
    // run slightly over.
    while (!m_dirtyRows.isEmpty() && clock.elapsed() < kRowSliceMs) {
        const QUuid id = m_dirtyRows.takeFirst();
        auto slot = m_slots.find(id);
        if (slot == m_slots.end() || !slot->holder)
            continue;
        // Rows out of sight wait until they scroll into view.
        if (area) {
            const QRect place(slot->holder->mapTo(area->viewport(), QPoint(0, 0)), slot->holder->size());
            // The viewport is widened by four row heights above and below, so rows just outside it
            // are ready before they scroll in. In a viewport 600 high, a holder counts as near
            // from four rows above 0 to four rows below 600.
            if (!place.intersects(area->viewport()->rect().adjusted(0, -kRowHeight * 4, 0, kRowHeight * 4))) {
                // A row put aside does not arm the timer again, so the queue comes to rest
                // although some rows are unbuilt. wakeDeferredRows brings them back.
                m_deferredRows.insert(id);
                continue;
            }
        }
        const auto project = std::find_if(m_shownProjects.cbegin(), m_shownProjects.cend(),
                                          [&id](const WorkspaceProject &p) { return p.id == id; });
        if (project == m_shownProjects.cend())
            continue;
        RowInputs in = inputsOf(*project);
        // The row on screen already shows these values, for instance when a change was undone
        // while the id waited in the queue.
        if (slot->built && in == slot->inputs)
            continue;
        CockpitRow::Actions actions;
        // The callbacks live as long as the row, while `project` points into m_shownProjects,
        // which the next full rebuild replaces. They therefore capture copies.
        const WorkspaceProject p = *project;
        actions.toggleSelect = [this, p] { m_model->toggleSelection(p); };
        // Pinning goes to the store, unlike the selection, refresh and removal, which go through
        // the model.
        actions.togglePin = [this, id = p.id] { m_model->store().togglePin(id); };
        actions.open = [this, path = p.path] { openRepository(path); };
        actions.openInFileManager = [path = p.path] { DesktopOpener::reveal(path); };
        actions.refresh = [this, p] { m_model->refresh(p); };
        actions.remove = [this, p] { m_model->remove(p); };
        auto *row = new CockpitRow(p, in.snapshot, in.inFlight, in.selected, std::move(actions), slot->holder);
        // Once hidden, the old row takes no space in the holder's layout, so the new one does not
        // sit beside it while the deletion is pending.
        if (slot->row) {
            slot->row->hide();
            slot->row->deleteLater();
        }
        slot->holder->layout()->addWidget(row);
        row->show();
        slot->row = row;
        // Keeps the values this row was drawn from; later passes compare against them to decide
        // whether it is out of date.
        slot->inputs = std::move(in);
        slot->built = true;
    }
    if (!m_dirtyRows.isEmpty())
        scheduleRows();
}

void CockpitView::wakeDeferredRows()
{
    if (m_deferredRows.isEmpty())
        return;
    // All waiting rows go back into the queue without a test here. buildDirtyRows checks each
    // again and puts aside those still out of sight.
    for (const QUuid &id : std::as_const(m_deferredRows))
        m_dirtyRows.append(id);
    m_deferredRows.clear();
    scheduleRows();
}

void CockpitView::scheduleRows()
{
    // One pending timer is enough, since a slice takes whatever is in the queue when it runs.
    // Scrolling can call this many times in one turn of the event loop.
    if (m_rowTimerPending)
        return;
    m_rowTimerPending = true;
    QTimer::singleShot(0, this, [this] { buildDirtyRows(); });
}

void CockpitView::rebuildBody()
{
    const bool emptyRegistry = m_model->store().projects().isEmpty();
    const auto groups = emptyRegistry ? QList<CockpitViewModel::Group>() : m_model->groupedFiltered();
    QList<WorkspaceProject> shown;
    // Group titles in order. The flat list of projects does not show where groups are named or
    // split, so both are compared before the body is kept.
    QStringList shape;
    for (const auto &group : groups) {
        shape.append(group.title);
        for (const WorkspaceProject &p : group.projects)
            shown.append(p);
    }
    // The same repositories in the same places: only the rows whose values changed.
    if (qobject_cast<QScrollArea *>(m_body) && !groups.isEmpty() && shown == m_shownProjects && shape == m_shownShape) {
        for (const WorkspaceProject &p : std::as_const(shown)) {
            const auto slot = m_slots.constFind(p.id);
            // Queues rows not yet built or drawn from other values, and skips ids already waiting
            // so that none is queued twice.
            if (slot != m_slots.cend() && (!slot->built || slot->inputs != inputsOf(p)) && !m_dirtyRows.contains(p.id)) {
                // The id moves from one collection to the other. Left in both, it would be queued
                // a second time at the next wake.
                m_deferredRows.remove(p.id);
                m_dirtyRows.append(p.id);
            }
        }
        scheduleRows();
        return;
    }
    m_shownProjects = shown;
    m_shownShape = shape;
    // The slots point at holders inside the body about to be discarded, and the queues name rows
    // of the old layout. All three are filled again from groupSection or by later passes.
    m_slots.clear();
    m_dirtyRows.clear();
    m_deferredRows.clear();
    // The position must be read before m_body is replaced. It stays 0 when the previous body was a
    // message page.
    int scroll = 0;
    if (auto *area = qobject_cast<QScrollArea *>(m_body))
        scroll = area->verticalScrollBar()->value();
    if (m_body) {
        m_mainLayout->removeWidget(m_body);
        m_body->hide();
        // Deletion is deferred and the body hidden at once, so that the old page disappears now
        // while events still under way can finish with it.
        m_body->deleteLater();
    }
    // Starts a page with a stretch at the top. Each caller adds another at the bottom, and the two
    // together centre the contents vertically.
    const auto centred = [this](int spacing) {
        auto *page = new QWidget(m_main);
        auto *column = new QVBoxLayout(page);
        column->setSpacing(spacing);
        column->addStretch(1);
        return std::pair{page, column};
    };
    if (emptyRegistry) {
        auto [page, column] = centred(14);
        page->setObjectName(u"cockpitEmptyState"_s);
        column->addWidget(W::symbol(u"square.stack.3d.up"_s, 42, withAlpha(OrvTheme::textSecondary(), 0.4), page),
                          0, Qt::AlignHCenter);
        column->addWidget(W::text(u"Nenhum repositório no Cockpit"_s, 14, OrvTheme::textPrimary(), page, QFont::DemiBold),
                          0, Qt::AlignHCenter);
        auto *explain = W::text(u"Adicione seus 25 sistemas para acompanhar o status de todos em um único painel \u2014 "
                                "branch, ahead/behind e mudanças locais."_s,
                                11, OrvTheme::textSecondary(), page);
        explain->setAlignment(Qt::AlignHCenter);
        // One sentence for a screen reader; word wrap breaks it on screen. Without an
        // alignment in the layout the label takes the column's width and grows to its lines.
        explain->setWordWrap(true);
        column->addWidget(explain);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addStretch(1);
        auto *manual = new QPushButton(u"Adicionar manualmente"_s, page);
        manual->setDefault(true);
        connect(manual, &QPushButton::clicked, m_model, [this] { m_model->setShowingAddSheet(true); });
        buttons->addWidget(manual);
        auto *choose = new QPushButton(u"Escolher pasta\u2026"_s, page);
        connect(choose, &QPushButton::clicked, this, &CockpitView::pickDirectoryAndAdd);
        buttons->addWidget(choose);
        buttons->addStretch(1);
        column->addLayout(buttons);
        column->addWidget(W::text(u"Dica: você também pode arrastar pastas direto aqui."_s, 10,
                                  withAlpha(OrvTheme::textSecondary(), 0.8), page),
                          0, Qt::AlignHCenter);
        column->addStretch(1);
        m_body = page;
    } else if (groups.isEmpty()) {
        auto [page, column] = centred(8);
        page->setObjectName(u"cockpitFilteredEmpty"_s);
        column->addWidget(W::symbol(u"line.3.horizontal.decrease.circle"_s, 30,
                                    withAlpha(OrvTheme::textSecondary(), 0.4), page),
                          0, Qt::AlignHCenter);
        column->addWidget(W::text(u"Nenhum repo bate com o filtro atual"_s, 12, OrvTheme::textSecondary(), page, QFont::Medium),
                          0, Qt::AlignHCenter);
        auto *clear = new QPushButton(u"Limpar filtros"_s, page);
        // This page means that repositories exist but none passes the filters, so clearing them is
        // the way back to the list.
        connect(clear, &QPushButton::clicked, m_model, [this] { m_model->clearFilters(); });
        column->addWidget(clear, 0, Qt::AlignHCenter);
        column->addStretch(1);
        m_body = page;
    } else {
        auto *area = new QScrollArea(m_main);
        area->setObjectName(u"cockpitList"_s);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        auto *list = new QWidget(area);
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(14);
        for (const auto &group : groups)
            column->addWidget(groupSection(group.title, group.projects, list));
        column->addStretch(1);
        area->setWidget(list);
        // Scrolling is what brings rows into view, so each move offers the waiting rows another
        // chance.
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { wakeDeferredRows(); });
        area->verticalScrollBar()->setValue(scroll);
        // A scroll bar clamps to its current range, which may still be too short before the new
        // list is laid out. The position is therefore set again on the next turn, with the area as
        // context in case it has been replaced by then.
        QTimer::singleShot(0, area, [area, scroll] { area->verticalScrollBar()->setValue(scroll); });
        m_body = area;
    }
    m_mainLayout->addWidget(m_body);
    m_body->show();
    scheduleRows();
    // The new body is a later child of m_main and would otherwise be drawn over a banner already
    // on show.
    if (m_banner)
        m_banner->raise();
}

void CockpitView::rebuildBanner()
{
    const QList<BulkResult> &results = m_model->bulkResults();
    // The banner is never updated in place: each rebuild discards it and makes a new one if there
    // are results. The pointer is reset so that placeBanner does not move a widget awaiting
    // deletion.
    if (m_banner) {
        m_banner->hide();
        m_banner->deleteLater();
        m_banner = nullptr;
    }
    if (results.isEmpty())
        return;
    auto *banner = new W::Pill(m_main);
    banner->setObjectName(u"cockpitBulkBanner"_s);
    banner->setRadius(8);
    banner->setColors(withAlpha(OrvTheme::surface(), 0.95), OrvTheme::border(), 0.5);
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    const bool failed = CockpitTexts::bulkHasFailures(results);
    row->addWidget(failed ? W::symbol(u"exclamationmark.triangle.fill"_s, 14, OrvTheme::orange(), banner)
                          : W::symbol(u"checkmark.seal.fill"_s, 14, OrvTheme::green(), banner));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(W::text(CockpitTexts::bulkSummary(results, m_model->lastBulkAction()), 12, OrvTheme::textPrimary(),
                             banner, QFont::DemiBold));
    if (const auto line = CockpitTexts::bulkFailureLine(results)) {
        auto *failures = W::text(*line, 10, OrvTheme::textSecondary(), banner);
        failures->setObjectName(u"cockpitBulkFailures"_s);
        failures->setWordWrap(true);
        // Room for two lines plus two pixels, so long error messages cannot make the banner cover
        // the list.
        failures->setMaximumHeight(failures->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(failures);
    }
    row->addLayout(texts, 1);
    auto *close = W::iconButton(u"xmark"_s, 10, OrvTheme::textSecondary(), u"Fechar resultados"_s, 24, banner);
    connect(close, &QToolButton::clicked, m_model, [this] { m_model->dismissBulkResults(); });
    row->addWidget(close);
    m_banner = banner;
    // Placed before it is shown, so that it does not appear first at a default position.
    placeBanner();
    banner->show();
    banner->raise();
}

void CockpitView::placeBanner()
{
    if (!m_banner)
        return;
    // Leaves 12 pixels at the left, right and bottom. In a main area of 900 by 500, a banner 48
    // high gets a width of 876 and a top edge at 500 - 12 - 48 = 440.
    const int width = m_main->width() - 24;
    const int height = m_banner->sizeHint().height();
    m_banner->setGeometry(12, m_main->height() - 12 - height, width, height);
}

void CockpitView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A taller window can reveal rows without any movement of the scroll bar, so the waiting rows
    // are woken here too.
    wakeDeferredRows();
    placeBanner();
    // Placed a second time after pending layout work, when the size of m_main or the banner's size
    // hint may have changed.
    QTimer::singleShot(0, this, [this] { placeBanner(); });
}

void CockpitView::syncAddSheet()
{
    // Brings the sheet in line with the model's flag. When the two already agree neither branch
    // applies, so calling this on every rebuild is harmless.
    if (m_model->isShowingAddSheet() && !m_addSheet) {
        m_addSheet = new CockpitAddSheet(*m_model, [this] { pickDirectoryAndAdd(); }, this);
        m_addSheet->setAttribute(Qt::WA_DeleteOnClose);
        m_addSheet->open();
    } else if (!m_model->isShowingAddSheet() && m_addSheet) {
        CockpitAddSheet *sheet = m_addSheet;
        // The member is cleared before close(), so a call back into this method while the sheet
        // closes finds nothing left to close.
        m_addSheet = nullptr;
        sheet->close();
    }
}

void CockpitView::pickDirectoryAndAdd()
{
    if (!m_filePicker)
        return;
    OrvFilePickerRequest request;
    request.purpose = OrvFilePickerRequest::Purpose::openDirectories;
    request.title = localized("picker.context.repositories.title");
    request.prompt = localized("picker.action.add");
    request.allowsMultipleSelection = true;
    request.canCreateDirectories = true;
    const auto chosen = m_filePicker->run(request, this);
    // Cancelling the picker returns before the flag is touched, so an add sheet that was open
    // stays open.
    if (!chosen || chosen->isEmpty())
        return;
    for (const QString &path : *chosen) {
        // The store answers with an empty optional when it adds nothing, and then there is nothing
        // to measure. One such path does not stop the others.
        if (const auto added = m_model->store().add(path, std::nullopt, QString(), {}))
            m_model->measureAdded(*added);
    }
    // Runs once after all the paths, whether or not any was added. Called from the empty page,
    // where no sheet is open, it finds the flag already down.
    m_model->setShowingAddSheet(false);
}

CrossRepoSearchView *CockpitView::searchSheet() const
{
    return m_search;
}

CockpitAddSheet *CockpitView::addSheet() const
{
    return m_addSheet;
}

void CockpitView::openSearch()
{
    // One search at a time: while a sheet exists, the button does nothing.
    if (m_search)
        return;
    m_search = new CrossRepoSearchView([this](const QString &path) { openRepository(path); }, m_model->store(), this);
    m_search->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the cockpit keeps handling events and repositories found in the
    // search can be opened through the callback.
    m_search->open();
}

void CockpitView::openRepository(const QString &path)
{
    // Both the rows and the search sheet come here. Without tab operations the request is dropped.
    if (m_tabs)
        m_tabs->openTab(TabMode::git, path, false);
}

void CockpitView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // onAppear and onDisappear form a pair tied to visibility, so the model learns each time the
    // tab is shown or hidden, not just when it is created or destroyed.
    m_model->onAppear();
}

void CockpitView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_model->onDisappear();
}

void CockpitView::dragEnterEvent(QDragEnterEvent *event)
{
    // Any URL is enough to let the drag in; whether it names something local is decided on the
    // drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CockpitView::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    bool any = false;
    for (const QUrl &url : urls) {
        // Other addresses are skipped one by one: dropping a folder together with a web link
        // passes on the folder alone. If nothing local is among them, the drop is not accepted.
        if (url.isLocalFile()) {
            m_model->addPathFromDrop(url.toLocalFile());
            any = true;
        }
    }
    if (any)
        event->acceptProposedAction();
}

} // namespace orv

#include "moc_CockpitView.cpp"
