/*
 * Covers its parent with a dimmed backdrop and a search panel, and lists hits from two sources for
 * one query: the user's own work and the file search engine. An edit goes through onTextChanged,
 * which restarts both sources; engine hits are announced by signal, while work hits come through a
 * delayed chain of futures guarded by a cancel flag and a generation number. Both paths end in
 * refresh, which picks the page and rebuilds the rows. The selection is a source plus an index,
 * and the arrow keys walk both sources as one sequence, work first.
 */
#include "ui/search/GlobalSearchView.h"

#include "app/ContentStores.h"
#include "platform/DisplayFormat.h"

#include "app/PanelState.h"
#include "app/TabOperations.h"
#include "app/WorkspaceState.h"
#include "config/OrvWorkspaceStore.h"
#include "config/ShelfStore.h"
#include "config/SkillStore.h"
#include "editor/TextFileTypes.h"
#include "files/FavoritesStore.h"
#include "files/FileItem.h"
#include "platform/DesktopOpener.h"
#include "terminal/TerminalBlockArchive.h"
#include "tools/ClipboardHistoryStore.h"
#include "tools/SnippetStore.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/PaintedListAccessible.h"
#include "ui/base/SymbolIcons.h"
#include "ui/search/RecordedCommandGate.h"

#include <QAccessible>
#include <QApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

constexpr int kPanelWidth = 620;
constexpr int kPanelHeight = 440;
constexpr int kPanelTop = 60;
constexpr int kSpotlightRole = Qt::UserRole + 1; // position in the engine's results
constexpr int kContextRole = Qt::UserRole + 2;   // position in the work results

// The values are page numbers of m_content and also index the names in contentState, so this
// order, the order of the addWidget calls and that array must change together.
enum Content { emptyContent, loadingContent, noneContent, resultsContent };

// Gives the symbol name and the badge text for a work hit. The return after the switch catches a
// value outside the listed cases; its badge is empty, and the row then shows none.
std::pair<QString, QString> originLook(UnifiedSearchResult::Origin origin)
{
    using O = UnifiedSearchResult::Origin;
    switch (origin) {
    case O::file: return {u"doc.text"_s, u"Arquivo"_s};
    case O::folder: return {u"folder"_s, u"Pasta"_s};
    case O::block: return {u"terminal"_s, u"Comando"_s};
    case O::skill: return {u"sparkle"_s, u"Skill"_s};
    case O::snippet: return {u"text.quote"_s, u"Trecho"_s};
    case O::note: return {u"square.stack.3d.up"_s, u"Workspace"_s};
    case O::shelf: return {u"tray.full"_s, u"Prateleira"_s};
    }
    return {u"doc"_s, QString()};
}

QLabel *textLabel(const QString &text, int size, const QColor &color, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(size);
    label->setFont(font);
    OrvTheme::setTextColor(label, color);
    return label;
}

// A row's texts as they read left to right, top to bottom, as one line.
QString rowWords(const QStringList &parts)
{
    // Empty parts are dropped so that a reader hears no stray pauses: "notes", "", "PDF" becomes
    // "notes, PDF".
    QStringList said;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            said << part;
    }
    return said.join(u", "_s);
}

QString hintsHtml()
{
    const std::pair<const char *, const char *> hints[] = {
        {"\u2191\u2193", "Navegar"}, {"\u21A9", "Abrir"}, {"Ctrl+\u21A9", "Revelar"}, {"esc", "Fechar"}};
    QStringList parts;
    for (const auto &[key, label] : hints)
        parts << u"<code>%1</code>&nbsp;%2"_s.arg(QString::fromUtf8(key).toHtmlEscaped(), QString::fromUtf8(label));
    return parts.join(u"&nbsp;&nbsp;&nbsp;"_s);
}

} // namespace

// The rows are item widgets a reader cannot reach; each item carries its row's words
// (the headings their title) and the list tells them row by row.
class GlobalSearchResultList final : public QListWidget, public PaintedRows {
public:
    GlobalSearchResultList()
    {
        // With a reader on, the item view's own interface can be made while the base is
        // still being built (seen over AT-SPI): the row list takes its place.
        if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(this); made && made->tableInterface())
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }

    std::function<void(QListWidgetItem *)> onActivate;
    // Counts list rows, headings included, and is -1 when nothing is selected. It stands in for
    // the item view's own selection, which is switched off; refresh sets it.
    int selectedRow = -1;

    int accessibleRowCount() const override { return count(); }
    QString accessibleRowText(int row) const override
    {
        const QListWidgetItem *it = item(row);
        if (!it)
            return {};
        // Headings carry no accessible text, so their visible title is used instead.
        const QString said = it->data(Qt::AccessibleTextRole).toString();
        return said.isEmpty() ? it->text() : said;
    }
    QRect accessibleRowRect(int row) const override
    {
        const QListWidgetItem *it = item(row);
        return it ? visualItemRect(it) : QRect();
    }
    int accessibleRowAt(const QPoint &point) const override
    {
        const QListWidgetItem *it = itemAt(point);
        return it ? row(it) : -1;
    }
    // The check for a negative row keeps -1 from matching selectedRow when nothing is selected.
    bool accessibleRowSelected(int row) const override { return row >= 0 && row == selectedRow; }
    int accessibleCurrentRow() const override { return selectedRow; }
    bool accessibleActivateRow(int row) override
    {
        // Headings lack the selectable flag and are refused here, as are rows out of range. Result
        // rows keep the default flags and go through the same callback as a mouse click.
        QListWidgetItem *it = item(row);
        if (!it || !(it->flags() & Qt::ItemIsSelectable) || !onActivate)
            return false;
        onActivate(it);
        return true;
    }
    QWidget *rowsWidget() const override { return viewport(); }
};

// Finds the first match, ignoring case, and returns its start and length in the unescaped name.
// "Relatorio.pdf" with "PDF" gives start 10 and length min(3, 13 - 10) = 3. An empty query or no
// match gives no range.
std::optional<std::pair<qsizetype, qsizetype>> GlobalSearchView::highlightRange(const QString &name,
                                                                               const QString &query)
{
    if (query.isEmpty())
        return std::nullopt;
    const qsizetype at = name.indexOf(query, 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    return std::pair<qsizetype, qsizetype>(at, std::min(query.size(), name.size() - at));
}

// The parent must not be null: its size is taken at once, and later through the event filter. The
// pages are created once here; afterwards only their contents and the current page change.
GlobalSearchView::GlobalSearchView(Services services, std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent), m_services(services), m_onDismiss(std::move(onDismiss))
{
    setObjectName(u"globalSearch"_s);
    setGeometry(parent->rect());
    // The overlay sits in no layout, so it has to watch its parent to follow a change of size.
    parent->installEventFilter(this);

    m_panel = new QWidget(this);
    m_panel->setObjectName(u"globalSearchPanel"_s);
    m_panel->setFixedSize(kPanelWidth, kPanelHeight);
    m_panel->setAutoFillBackground(true);
    QPalette palette = m_panel->palette();
    palette.setColor(QPalette::Window, OrvTheme::bg());
    m_panel->setPalette(palette);
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *searchRow = new QWidget;
    searchRow->setFixedHeight(48);
    auto *row = new QHBoxLayout(searchRow);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(10);
    auto *glass = new QLabel;
    glass->setPixmap(symbolPixmap(u"magnifyingglass"_s, 16, OrvTheme::accent(), devicePixelRatioF()));
    row->addWidget(glass);
    m_field = new QLineEdit;
    m_field->setFrame(false);
    m_field->setPlaceholderText(u"Buscar arquivos, pastas..."_s);
    QFont fieldFont = m_field->font();
    fieldFont.setPointSize(14);
    m_field->setFont(fieldFont);
    // The field keeps the keyboard focus all the time; its filter takes the arrow, Enter and
    // Escape keys before the line edit sees them.
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);
    m_busy = new MiniSpinner;
    row->addWidget(m_busy);
    m_clear = new QToolButton;
    m_clear->setAutoRaise(true);
    m_clear->setIcon(symbolIcon(u"xmark.circle.fill"_s, OrvTheme::textSecondary()));
    m_clear->setAccessibleName(u"Limpar busca"_s);
    m_clear->setToolTip(u"Limpar busca"_s);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_engine.clear();
        m_field->clear();
        // Clearing the field from code does not emit textEdited, the signal that normally leads
        // here, so the call is made by hand. Otherwise the work hits of the old query would stay.
        onTextChanged(QString());
    });
    row->addWidget(m_clear);
    column->addWidget(searchRow);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);

    m_content = new QStackedWidget;
    auto centred = [](QList<QWidget *> parts) {
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->addStretch();
        for (QWidget *w : parts) {
            v->addWidget(w, 0, Qt::AlignHCenter);
        }
        v->addStretch();
        return box;
    };
    auto *emptyIcon = new QLabel;
    emptyIcon->setPixmap(symbolPixmap(u"sparkle.magnifyingglass"_s, 36, withAlpha(OrvTheme::textSecondary(), 0.3),
                                      devicePixelRatioF()));
    auto *hints = textLabel(hintsHtml(), 9, OrvTheme::textSecondary());
    hints->setTextFormat(Qt::RichText);
    m_content->addWidget(centred(
        {emptyIcon, textLabel(u"Buscar no seu trabalho e no sistema"_s, 13, OrvTheme::textSecondary()),
         textLabel(u"Arquivos do workspace, comandos que você rodou, skills, trechos e notas"_s, 10,
                   withAlpha(OrvTheme::textSecondary(), 0.7)),
         hints}));
    m_content->addWidget(centred({new MiniSpinner, textLabel(u"Buscando no índice de arquivos..."_s, 11,
                                                             OrvTheme::textSecondary())}));
    m_noResults = textLabel(QString(), 12, OrvTheme::textSecondary());
    // The label shows what the user typed, so plain text keeps a query such as "<b>" from being
    // taken as markup.
    m_noResults->setTextFormat(Qt::PlainText);
    m_content->addWidget(centred({m_noResults}));
    PaintedListAccessible::install();
    m_list = new GlobalSearchResultList;
    m_list->setAccessibleName(u"Resultados da busca"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    // The view's own selection and focus are off because refresh paints the selected row and the
    // field handles the keys. Turning them on would give a second selection that openSelected
    // knows nothing about.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Shared by mouse clicks and accessible activation. A result row carries exactly one of the
    // two roles and a heading carries neither, so clicking a heading does nothing. The index is
    // checked against the current results, which may have shrunk since the row was built.
    m_list->onActivate = [this](QListWidgetItem *item) {
        const QVariant spot = item->data(kSpotlightRole);
        const QVariant work = item->data(kContextRole);
        if (spot.isValid()) {
            const int index = spot.toInt();
            // The local copy keeps the hit passed to openResult valid whatever happens to the
            // engine's results during the call.
            const QList<FileSearchEngine::FileSearchResult> results = m_engine.results();
            if (index < results.size()) {
                m_selected = Selection{false, index};
                openResult(results.at(index));
            }
        } else if (work.isValid() && work.toInt() < m_contextResults.size()) {
            runContext(m_contextResults.at(work.toInt()));
        }
    };
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { m_list->onActivate(item); });
    m_content->addWidget(m_list);
    column->addWidget(m_content, 1);

    connect(m_field, &QLineEdit::textEdited, this, &GlobalSearchView::onTextChanged);
    connect(&m_engine, &FileSearchEngine::resultsChanged, this, &GlobalSearchView::refresh);
    connect(&m_engine, &FileSearchEngine::isSearchingChanged, this, &GlobalSearchView::refresh);
    m_panel->move((width() - m_panel->width()) / 2, kPanelTop);
    // Chooses the starting page and hides the spinner and the clear button before anything is
    // typed.
    refresh();
    // Focus is set once the event loop runs again, after the caller has had the chance to show the
    // view. With the field as context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(); });
}

// Background work may still be running. It holds its own reference to the flag, so it can read it
// and stop after this view is gone.
GlobalSearchView::~GlobalSearchView()
{
    if (m_contextCancelled)
        *m_contextCancelled = true;
    m_engine.cancel();
}

// The engine gets the text first, because refresh and the last check on work hits read it back
// from there. Resetting the selection makes the first row the selected one again.
void GlobalSearchView::onTextChanged(const QString &text)
{
    m_engine.setSearchText(text);
    m_selected.reset();
    m_engine.searchGlobal(text);
    updateContextResults(text);
    refresh();
}

// Local stores are searched at once; recorded commands and files follow after a pause, one after
// the other. The three lists are published together at the end, so until then the previous work
// hits stay on display. A query that is too short clears them immediately.
void GlobalSearchView::updateContextResults(const QString &text)
{
    // Done before the length check, so that even a query too short to search makes the run before
    // it stale.
    ++m_contextGeneration;
    // The flag belongs to the previous run. It is raised before the pointer is dropped, and the
    // closures of that run see it through their own copies.
    if (m_contextCancelled)
        *m_contextCancelled = true;
    m_contextCancelled.reset();
    const QString query = text.trimmed();
    if (query.size() < UnifiedSearch::kMinQueryLength) {
        m_contextResults.clear();
        Q_EMIT contextResultsChanged();
        refresh();
        return;
    }
    const ContentStores &stores = m_services.contents;
    QStringList favorites;
    for (const FavoriteItem &f : stores.favorites().favorites())
        favorites.append(f.path);
    // Without an active tab there is no current directory to add to the search roots.
    const std::optional<TerminalTab> tab = m_services.tabs.activeTab();
    const QStringList roots =
        UnifiedSearch::authorizedRoots(m_services.workspaces.activeWorkspace(),
                                       tab ? std::optional(tab->currentDirectory) : std::nullopt, favorites);
    // This part runs on the calling thread, and its result travels by value through the callbacks
    // below, so it shows the stores as they were when the text changed.
    const QList<UnifiedSearchResult> local =
        UnifiedSearch::searchLocal(query, kLocalLimit, stores.skills().skills(), stores.snippets().snippets(),
                                   m_services.workspaces.store().workspaces(), stores.shelf().items());
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_contextCancelled = cancelled;
    const quint64 generation = m_contextGeneration;
    // Each further edit raises the flag of the run before it, so a burst of typing starts the slow
    // work only for its last query. The context object drops the callback if the view is destroyed
    // during the wait.
    QTimer::singleShot(kWorkDebounceMs, this, [this, query, roots, local, cancelled, generation] {
        if (*cancelled)
            return;
        auto *blocks = new QFutureWatcher<QList<TerminalBlock>>(this);
        // Connected before setFuture, so that a future which is already finished still triggers
        // the callback. The same order is kept for the file search below.
        connect(blocks, &QFutureWatcherBase::finished, this, [this, blocks, query, roots, local, cancelled, generation] {
            blocks->deleteLater();
            if (*cancelled)
                return;
            // An invalid future counts as no recorded commands, so the file search still goes
            // ahead.
            const QList<TerminalBlock> loaded = blocks->future().isValid() ? blocks->result() : QList<TerminalBlock>();
            auto *files = new QFutureWatcher<QList<UnifiedSearchResult>>(this);
            connect(files, &QFutureWatcherBase::finished, this, [this, files, query, loaded, local, cancelled, generation] {
                files->deleteLater();
                // Tested again because the text may have changed while the files were being
                // searched. The callbacks and onTextChanged share a thread, so nothing can alter
                // the answer between this test and the assignment.
                if (*cancelled || generation != m_contextGeneration)
                    return;
                if (m_engine.searchText().trimmed() != query)
                    return; // the field moved on
                // The order of this sum is the order on screen, and a position in it is what the
                // row items and a work selection store.
                m_contextResults = local + UnifiedSearch::searchBlocks(query, loaded, kBlockLimit) + files->result();
                Q_EMIT contextResultsChanged();
                refresh();
            });
            // Runs on a pool thread. The closure captures values and the shared flag but not the
            // view, so it may outlive the view; the file search is given a way to ask whether it
            // should stop.
            files->setFuture(QtConcurrent::run([query, roots, cancelled] {
                return UnifiedSearch::searchFiles(query, roots, kFileLimit, [cancelled] { return cancelled->load(); });
            }));
        });
        blocks->setFuture(m_services.contents.blocks().loadAll(200));
    });
}

QString GlobalSearchView::contentState() const
{
    static const char *names[] = {"empty", "loading", "none", "results"};
    return QString::fromLatin1(names[m_content->currentIndex()]);
}

// Brings the panel in line with both sources. With a query typed and no hits from either, it shows
// the loading page while the engine searches and the no-results page once it stops; work hits that
// come later bring up the list through another call. As soon as one source has hits, the list is
// shown even if the engine is still busy.
void GlobalSearchView::refresh()
{
    const QList<FileSearchEngine::FileSearchResult> results = m_engine.results();
    const QString text = m_engine.searchText();
    const bool e = results.isEmpty();
    const bool c = m_contextResults.isEmpty();
    const bool t = text.isEmpty();
    const bool s = m_engine.isSearching();
    m_busy->setVisible(s);
    m_clear->setVisible(!t);
    if (e && c && t) {
        m_content->setCurrentIndex(emptyContent);
        return;
    }
    if (s && e && c) {
        m_content->setCurrentIndex(loadingContent);
        return;
    }
    if (e && c) {
        m_noResults->setText(u"Nenhum resultado para \""_s + text + u'"');
        m_content->setCurrentIndex(noneContent);
        return;
    }
    // This deletes the items and their widgets, so item pointers from an earlier pass are dead and
    // selectedRow would point at an old row.
    m_list->clear();
    m_list->selectedRow = -1;
    auto header = [this](const QString &title) {
        auto *item = new QListWidgetItem(title, m_list);
        QFont font = item->font();
        font.setPointSize(9);
        font.setWeight(QFont::DemiBold);
        item->setFont(font);
        item->setForeground(OrvTheme::textSecondary());
        // Enabled but not selectable: that is how accessibleActivateRow tells a heading from a
        // result.
        item->setFlags(Qt::ItemIsEnabled);
    };
    // The title is rendered as rich text, so callers must escape names before passing them in. An
    // empty badge or trailing text adds no label.
    auto rowWidget = [](const QPixmap &icon, const QString &titleHtml, const QString &detail, const QString &badge,
                        const QString &trailing) {
        auto *w = new QWidget;
        // Clicks go through to the list: a rich-text title would keep them otherwise.
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(12, 4, 12, 4);
        h->setSpacing(10);
        auto *iconLabel = new QLabel;
        iconLabel->setFixedWidth(24);
        iconLabel->setPixmap(icon);
        h->addWidget(iconLabel);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new QLabel(titleHtml);
        title->setTextFormat(Qt::RichText);
        texts->addWidget(title);
        auto *detailLabel = textLabel(QString(), 9, withAlpha(OrvTheme::textSecondary(), 0.8));
        // The label is created empty so that its own font can measure the text. A detail wider
        // than 440 pixels is cut in the middle, which keeps the start of a path and its last part.
        detailLabel->setText(detailLabel->fontMetrics().elidedText(detail, Qt::ElideMiddle, 440));
        texts->addWidget(detailLabel);
        h->addLayout(texts, 1);
        auto *right = new QVBoxLayout;
        right->setSpacing(2);
        if (!badge.isEmpty())
            right->addWidget(textLabel(badge, 8, withAlpha(OrvTheme::accent(), 0.85)), 0, Qt::AlignRight);
        if (!trailing.isEmpty())
            right->addWidget(textLabel(trailing, 8, withAlpha(OrvTheme::textSecondary(), 0.6)), 0, Qt::AlignRight);
        h->addLayout(right);
        return w;
    };
    // Resolved once before the rows are built; with nothing chosen yet, this is the first hit.
    const std::optional<Selection> selected = selection();
    QListWidgetItem *selectedItem = nullptr;
    // Compares source and index, then records the list row, which also counts headings. With three
    // work hits, the first system hit has index 0 but list row 5: a heading, three hits and a
    // second heading come before it.
    const auto mark = [&](QListWidgetItem *item, bool work, qsizetype i) {
        if (!selected || selected->work != work || selected->index != i)
            return;
        item->setBackground(withAlpha(OrvTheme::accent(), 0.16));
        selectedItem = item;
        m_list->selectedRow = m_list->row(item);
    };
    if (!c) {
        header(u"Do seu trabalho"_s);
        for (qsizetype i = 0; i < m_contextResults.size(); ++i) {
            const UnifiedSearchResult &r = m_contextResults.at(i);
            const auto [symbol, badge] = originLook(r.origin);
            auto *item = new QListWidgetItem(m_list);
            // The item stores a position and not the hit itself, so it is meaningful only for the
            // results this pass was built from.
            item->setData(kContextRole, int(i));
            item->setData(Qt::AccessibleTextRole,
                          rowWords({r.title, r.excerpt.simplified(), badge,
                                    r.date ? DisplayFormat::numericDate(r.date->date()) : QString()}));
            QWidget *w = rowWidget(symbolPixmap(symbol, 13, OrvTheme::accent(), devicePixelRatioF()),
                                   r.title.toHtmlEscaped(), r.excerpt.simplified(), badge,
                                   r.date ? DisplayFormat::numericDate(r.date->date()) : QString());
            // The list sizes a row from the item's hint; placing a widget on the item does not
            // make the row taller by itself.
            item->setSizeHint(w->sizeHint());
            mark(item, true, i);
            m_list->setItemWidget(item, w);
        }
    }
    if (!e) {
        header(u"No sistema"_s);
        for (qsizetype i = 0; i < results.size(); ++i) {
            const FileSearchEngine::FileSearchResult &r = results.at(i);
            QString title = r.name.toHtmlEscaped();
            // The match is looked up in the raw name and the three pieces are escaped separately,
            // since escaping first would shift positions: in "a&b.txt" the "b" is at 2, in
            // "a&amp;b.txt" at 6. The query is used as typed, outer spaces included; without a
            // match the title stays plain.
            if (const auto range = highlightRange(r.name, text))
                title = r.name.left(range->first).toHtmlEscaped() + u"<b style=\"color:%1\">"_s.arg(OrvTheme::accent().name()) +
                        r.name.mid(range->first, range->second).toHtmlEscaped() + u"</b>"_s +
                        r.name.mid(range->first + range->second).toHtmlEscaped();
            // A folder gets a word as its badge instead of a suffix, even when its name contains a
            // dot. A file without a suffix ends up with no badge.
            const QString extension = r.isDirectory ? QString() : QFileInfo(r.name).suffix().toUpper();
            auto *item = new QListWidgetItem(m_list);
            item->setData(kSpotlightRole, int(i));
            item->setData(Qt::AccessibleTextRole,
                          rowWords({r.name, r.displayPath(), r.isDirectory ? u"Pasta"_s : extension,
                                    !r.isDirectory && r.size > 0 ? formattedByteCount(r.size) : QString()}));
            QWidget *w = rowWidget(symbolPixmap(r.isDirectory ? u"folder"_s : u"doc"_s, 20, OrvTheme::textSecondary(),
                                                devicePixelRatioF()),
                                   title, r.displayPath(), r.isDirectory ? u"Pasta"_s : extension,
                                   !r.isDirectory && r.size > 0 ? formattedByteCount(r.size) : QString());
            item->setSizeHint(w->sizeHint());
            mark(item, false, i);
            m_list->setItemWidget(item, w);
        }
    }
    // Scrolling waits until both groups are complete, because rows added later would change what
    // centring the selected one means.
    if (selectedItem)
        m_list->scrollToItem(selectedItem, QAbstractItemView::PositionAtCenter);
    m_content->setCurrentIndex(resultsContent);
    // Announced last, when the rows and selectedRow both hold their new values.
    PaintedListAccessible::rowsChanged(m_list);
    PaintedListAccessible::selectionChanged(m_list);
}

// Counts hits only. List rows are more, because of the headings, so the two numberings must not be
// mixed.
int GlobalSearchView::rowCount() const
{
    return int(m_contextResults.size() + m_engine.results().size());
}

// Turns a position in the joined sequence into a source and an index. With three work hits and two
// system hits, position 4 is system hit 1. A position outside the range gives nothing, which also
// covers an empty list.
std::optional<GlobalSearchView::Selection> GlobalSearchView::rowAt(int position) const
{
    const int work = int(m_contextResults.size());
    if (position < 0 || position >= rowCount())
        return std::nullopt;
    return position < work ? Selection{true, position} : Selection{false, position - work};
}

// With no stored choice the first hit counts as selected, so Enter opens it without an arrow key.
// A stored choice is only a position: if the results change beneath it, it refers to whatever hit
// now stands there.
std::optional<GlobalSearchView::Selection> GlobalSearchView::selection() const
{
    if (!m_selected)
        return rowAt(0);
    // A row that left its list is selected no more.
    const qsizetype size = m_selected->work ? m_contextResults.size() : m_engine.results().size();
    if (m_selected->index >= size)
        return std::nullopt;
    return m_selected;
}

// Moves through both sources without wrapping at the ends. With three work hits, a step down from
// work hit 2 gives position 3, which is system hit 0. If the stored choice has left its list,
// counting starts from position 0.
void GlobalSearchView::moveSelection(int step)
{
    const int count = rowCount();
    // An empty list would give the clamp below an upper bound of -1, under its lower bound of 0,
    // which std::clamp does not allow.
    if (count == 0)
        return;
    int position = 0;
    if (const std::optional<Selection> current = selection())
        position = current->work ? current->index : int(m_contextResults.size()) + current->index;
    m_selected = rowAt(std::clamp(position + step, 0, count - 1));
    refresh();
}

// Enter opens the selected hit; with Ctrl held it is shown in the file manager instead, and the
// search stays open. Ctrl has no effect on work hits that are neither a file nor a folder.
void GlobalSearchView::openSelected()
{
    const std::optional<Selection> selected = selection();
    if (!selected)
        return;
    const bool reveal = QApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
    if (selected->work) {
        // Copied, because opening dismisses the view and the results may change while the action
        // runs.
        const UnifiedSearchResult result = m_contextResults.at(selected->index);
        using K = UnifiedSearchResult::ActionKind;
        if (reveal) {
            // Only what is a file or a folder can be shown in the file manager.
            if (result.action.kind == K::openFile || result.action.kind == K::openFolder)
                DesktopOpener::reveal(result.action.text);
            return;
        }
        runContext(result);
        return;
    }
    const FileSearchEngine::FileSearchResult result = m_engine.results().at(selected->index);
    if (reveal) {
        DesktopOpener::reveal(result.path);
        return;
    }
    openResult(result);
}

// A file hit opens the explorer on the folder that contains it, a folder hit on the folder itself.
void GlobalSearchView::openResult(const FileSearchEngine::FileSearchResult &result)
{
    const QString folder = result.isDirectory ? result.path : QFileInfo(result.path).absolutePath();
    // The services are still used after this call, so the callback must not delete the view on the
    // spot. The same holds in runContext.
    m_onDismiss();
    m_services.tabs.openTab(TabMode::explorer, folder, false);
}

// Dismisses the search, then carries out the hit's action. The action's text is a path, a command
// or text to copy, depending on the kind; resuming a workspace uses the id instead.
void GlobalSearchView::runContext(const UnifiedSearchResult &result)
{
    using K = UnifiedSearchResult::ActionKind;
    m_onDismiss();
    switch (result.action.kind) {
    case K::openFile:
        // A file the built-in editor does not take is not launched: the explorer opens on its
        // folder and the path is left with the panel state to be revealed.
        if (TextFileTypes::shouldOpenInternally(result.action.text)) {
            m_services.tabs.openTab(TabMode::textEditor, result.action.text);
        } else {
            m_services.tabs.openTab(TabMode::explorer, QFileInfo(result.action.text).absolutePath(), false);
            m_services.panels.setPendingRevealPath(result.action.text);
        }
        break;
    case K::openFolder:
        m_services.tabs.openTab(TabMode::explorer, result.action.text, false);
        break;
    case K::insertCommand:
        // A recorded command goes through the gate and not straight to a terminal. The dialog is
        // given the parent widget, since this overlay has just been dismissed.
        RecordedCommandGate(m_services.tabs, m_services.panels, RecordedCommandGate::dialog(parentWidget()))
            .run(result.action.text);
        break;
    case K::copyText:
        m_services.contents.clipboard().copyText(result.action.text);
        m_services.panels.showTransientStatus(u"Copiado"_s);
        break;
    case K::resumeWorkspace:
        m_services.tabs.resumeWorkspace(result.action.workspaceId);
        break;
    }
}

// Serves two objects: the parent, for its size, and the field, for its keys. Handled keys return
// true so that the line edit does not act on them as well; resize events and other keys pass on.
bool GlobalSearchView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        m_panel->move((width() - m_panel->width()) / 2, kPanelTop);
    }
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Up:
            moveSelection(-1);
            return true;
        case Qt::Key_Down:
            moveSelection(+1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            openSelected();
            return true;
        case Qt::Key_Escape:
            m_onDismiss();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GlobalSearchView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Black at alpha 77 of 255, about 30 percent, so the window beneath stays visible.
    p.fillRect(rect(), QColor(0, 0, 0, 77));
}

void GlobalSearchView::mousePressEvent(QMouseEvent *event)
{
    // Only a click on the backdrop closes; one that reached here through the panel does not.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        m_onDismiss();
}

} // namespace orv

#include "moc_GlobalSearchView.cpp"
