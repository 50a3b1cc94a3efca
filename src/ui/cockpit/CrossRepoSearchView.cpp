/*
 * Runs one commit query over the store's repositories on a worker thread and shows the answer
 * grouped by repository in a dialog. A search takes a new generation number and a fresh
 * cancellation token, then posts its results back to the GUI thread, where an answer of an older
 * generation is dropped. The area under the query bar is replaced as a whole from the results, the
 * searching flag and the field's text, so those must be set before it is rebuilt. Opening a
 * repository hands its path to the owner's callback and closes the dialog, and closing cancels a
 * running search.
 */
#include "ui/cockpit/CrossRepoSearchView.h"

#include "config/WorkspaceStore.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/cockpit/CockpitTexts.h"
#include "ui/git/GitGraphLogic.h"
#include "ui/git/GitWidgets.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace orv {

namespace W = GitWidgets;
namespace Search = CrossRepoSearchService;

namespace {

// Strips spaces and tabs only; a line break at either end stays. For " fix " start stops at 1 and
// end at 4, so mid(1, 3) gives "fix". In an all-blank text start runs up to end, the second loop
// does nothing and the result is empty.
QString trimmedBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(start, end - start);
}

// The switch has no default, so a compiler that checks enum switches can point out a mode added
// without a symbol. The return after it covers a value outside the enumerators.
QString modeSymbol(Search::Mode mode)
{
    switch (mode) {
    case Search::Mode::message: return u"text.magnifyingglass"_s;
    case Search::Mode::hash: return u"number"_s;
    case Search::Mode::author: return u"person.crop.circle"_s;
    }
    return {};
}

QString placeholder(Search::Mode mode)
{
    switch (mode) {
    case Search::Mode::message: return u"Texto do commit (ex: 'fix login')"_s;
    case Search::Mode::hash: return u"SHA completo ou abreviado (ex: a1b2c3d)"_s;
    case Search::Mode::author: return u"Nome ou email do autor"_s;
    }
    return {};
}

// A row that takes clicks over its whole rectangle.
class ClickRow : public QWidget {
public:
    // An empty callback is allowed; the release handler tests it before calling.
    ClickRow(std::function<void()> onClick, QWidget *parent) : QWidget(parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on release and only inside the rectangle, so a press can be taken back by dragging off
    // the row. A button placed on the row handles its own clicks and does not trigger this one.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

// The store is used for as long as the dialog lives and must outlive it. The widgets are built
// first and the state is applied at the end, because setMode, updateHeader, updateControls and
// rebuildContent use the field, the buttons and the content layout without null checks.
CrossRepoSearchView::CrossRepoSearchView(OpenRepository openRepository, WorkspaceStore &store, QWidget *parent)
    : QDialog(parent), m_openRepository(std::move(openRepository)), m_store(store)
{
    setObjectName(u"crossRepoSearch"_s);
    setWindowTitle(u"Busca cross-repo"_s);
    setMinimumSize(720, 520);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *top = new QHBoxLayout(header);
    top->setContentsMargins(14, 10, 14, 10);
    top->setSpacing(10);
    top->addWidget(W::symbol(u"text.magnifyingglass"_s, 14, OrvTheme::accent(), header));
    top->addWidget(W::text(u"Busca cross-repo"_s, 14, OrvTheme::textPrimary(), header, QFont::Bold));
    m_count = W::text(QString(), 11, OrvTheme::textSecondary(), header);
    top->addWidget(m_count);
    top->addStretch(1);
    m_progress = new QWidget(header);
    auto *progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->addWidget(new MiniSpinner(m_progress));
    progress->addWidget(W::text(u"Buscando\u2026"_s, 11, OrvTheme::textSecondary(), m_progress));
    m_progress->hide();
    top->addWidget(m_progress);
    auto *close = new QPushButton(u"Fechar"_s, header);
    // Push buttons in a dialog are auto-default, so with the focus on this one Return would close
    // the dialog instead of searching.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject); // Escape rejects as well
    top->addWidget(close);
    column->addWidget(header);
    column->addWidget(W::divider(Qt::Horizontal, this));

    auto *bar = new QWidget(this);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(14, 10, 14, 10);
    barRow->setSpacing(10);
    auto *segments = new QWidget(bar);
    segments->setAccessibleName(u"Modo"_s);
    segments->setFixedWidth(280);
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    // The buttons are appended in the order of kModes, and setMode relies on that when it pairs
    // button i with mode i.
    for (Search::Mode mode : Search::kModes) {
        auto *b = new QToolButton(segments);
        b->setCheckable(true);
        b->setText(Search::toRaw(mode));
        b->setIcon(symbolIcon(modeSymbol(mode), OrvTheme::textPrimary()));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // There is no button group: setMode keeps exactly one segment checked. A click on the
        // current segment first unchecks it, and setMode checks it again. Listening to clicked,
        // not toggled, keeps setChecked from calling back into setMode.
        connect(b, &QToolButton::clicked, this, [this, mode] { setMode(mode); });
        segmentRow->addWidget(b);
        m_modeButtons.append(b);
    }
    barRow->addWidget(segments);
    auto *box = new W::Pill(bar);
    box->setRadius(6);
    box->setColors(OrvTheme::surface(), OrvTheme::border(), 0.5);
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(10, 6, 10, 6);
    boxRow->setSpacing(4);
    boxRow->addWidget(W::symbol(u"magnifyingglass"_s, 11, OrvTheme::textSecondary(), box));
    m_query = new QLineEdit(box);
    m_query->setFrame(false);
    m_query->setStyleSheet(u"QLineEdit { background: transparent; }"_s);
    // Typing never starts a search. Results on screen, or a search under way, stay as they are
    // while the text changes.
    connect(m_query, &QLineEdit::textChanged, this, [this] {
        updateControls();
        if (m_results.isEmpty() && !m_searching)
            rebuildContent(); // the empty state's words follow the field
    });
    // Return in the field presses the default button, "Buscar".
    boxRow->addWidget(m_query, 1);
    m_clear = W::iconButton(u"xmark.circle.fill"_s, 10, OrvTheme::textSecondary(), u"Limpar busca"_s, 18, box);
    connect(m_clear, &QToolButton::clicked, m_query, &QLineEdit::clear);
    boxRow->addWidget(m_clear);
    barRow->addWidget(box, 1);
    m_searchButton = new QPushButton(u"Buscar"_s, bar);
    m_searchButton->setIcon(symbolIcon(u"play.fill"_s, Qt::white));
    // The disabled colour is the accent at 40 % opacity. It needs the HexArgb form, since the
    // plain name() used for the normal state leaves the alpha out.
    m_searchButton->setStyleSheet(u"QPushButton { background: %1; color: white; border-radius: 6px; padding: 5px 12px; "
                                  "font-weight: 600; } QPushButton:disabled { background: %2; }"_s.arg(
                                      OrvTheme::accent().name(), withAlpha(OrvTheme::accent(), 0.4).name(QColor::HexArgb)));
    m_searchButton->setDefault(true);
    connect(m_searchButton, &QPushButton::clicked, this, &CrossRepoSearchView::runSearch);
    barRow->addWidget(m_searchButton);
    column->addWidget(bar);
    column->addWidget(W::divider(Qt::Horizontal, this));

    auto *contentArea = new QWidget(this);
    m_contentLayout = new QVBoxLayout(contentArea);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(contentArea, 1);

    // Both the header and the empty page quote the number of repositories. A search already
    // running keeps the project list it started with.
    connect(&m_store, &WorkspaceStore::projectsChanged, this, [this] {
        updateHeader();
        if (m_results.isEmpty() && !m_searching)
            rebuildContent();
    });
    setMode(Search::Mode::message);
    updateHeader();
    updateControls();
    rebuildContent();
    m_query->setFocus();
}

CrossRepoSearchView::~CrossRepoSearchView()
{
    // The worker is not waited for. It holds its own copies of what it needs, and its answer finds
    // the guard null once the dialog is gone.
    m_cancel.cancel();
}

// Changes only the next search: results on screen stay, and a running search keeps the mode it
// copied at its start.
void CrossRepoSearchView::setMode(Search::Mode mode)
{
    m_mode = mode;
    for (qsizetype i = 0; i < m_modeButtons.size(); ++i)
        m_modeButtons.at(i)->setChecked(Search::kModes[i] == mode);
    m_query->setPlaceholderText(placeholder(mode));
    m_query->setFont(W::font(12, QFont::Normal, mode == Search::Mode::hash));
}

// Repositories that answered without hits and without an error are left out. From one with two
// hits, one with none and one that failed, the first and the third remain, in their original
// order.
QList<Search::RepoResult> CrossRepoSearchView::filteredResults() const
{
    QList<Search::RepoResult> shown;
    for (const Search::RepoResult &r : m_results) {
        if (!r.hits.isEmpty() || r.error)
            shown.append(r);
    }
    return shown;
}

// Counts the repositories in the store, not those with results.
void CrossRepoSearchView::updateHeader()
{
    m_count->setText(u"%1 repos"_s.arg(m_store.projects().size()));
    m_progress->setVisible(m_searching);
}

// The clear button looks at the raw text, the search button at the trimmed one: with two spaces in
// the field the text can be cleared but not searched.
void CrossRepoSearchView::updateControls()
{
    m_clear->setVisible(!m_query->text().isEmpty());
    m_searchButton->setEnabled(!trimmedBlanks(m_query->text()).isEmpty());
}

// Replaces any search still running. Results are emptied and the searching flag set before the
// redraw, so the area goes blank instead of reporting that nothing was found.
void CrossRepoSearchView::runSearch()
{
    const QString query = trimmedBlanks(m_query->text());
    if (query.isEmpty())
        return;
    m_cancel.cancel(); // the older search's children go; its answer is dropped below
    // The older search keeps the cancelled token; reusing it would stop the new search as well.
    m_cancel = CancellationToken();
    // Tells answers apart: if search 1 finishes after search 2 has started, its 1 no longer
    // matches the current 2 and it is dropped, even when it came too late to be cancelled.
    const quint64 generation = ++m_generation;
    m_searching = true;
    m_results.clear();
    updateHeader();
    rebuildContent();
    // Mode, projects and token are copied here on the GUI thread, so the worker never reads the
    // dialog's members.
    const Search::Mode mode = m_mode;
    const QList<WorkspaceProject> projects = m_store.projects();
    const CancellationToken cancel = m_cancel;
    QPointer<CrossRepoSearchView> guard(this);
    (void)QtConcurrent::run([mode, query, projects, cancel, guard, generation] {
        QList<Search::RepoResult> results = Search::search(mode, query, projects, kWindow, cancel);
        // Posted to the application object because the dialog may be deleted while the worker
        // runs. The guard is then tested on the GUI thread, where the dialog is also destroyed, so
        // it cannot vanish between the test and the use.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, generation, results = std::move(results)] {
                if (!guard || guard->m_generation != generation)
                    return;
                // Results and flag come before the two refreshes, which read them; with the flag
                // still set the spinner would stay and an empty answer would show a blank list.
                guard->m_results = results;
                guard->m_searching = false;
                guard->updateHeader();
                guard->rebuildContent();
            },
            Qt::QueuedConnection);
    });
}

// Raising the generation also covers a worker that has already finished and whose answer is
// waiting in the event queue, where cancelling the token has no effect.
void CrossRepoSearchView::cancelSearch()
{
    m_cancel.cancel();
    ++m_generation;
    m_searching = false;
}

// accept() and reject() both end here, so opening a repository, "Fechar" and Escape all stop the
// search.
void CrossRepoSearchView::done(int result)
{
    cancelSearch();
    QDialog::done(result);
}

// Builds either the empty page or the result list and makes it the single widget of the content
// layout.
void CrossRepoSearchView::rebuildContent()
{
    if (m_content) {
        m_contentLayout->removeWidget(m_content);
        // deleteLater frees the old page only once control is back in the event loop; hidden, it
        // does not show beside its replacement until then.
        m_content->hide();
        m_content->deleteLater();
    }
    const QList<Search::RepoResult> shown = filteredResults();
    // While a search runs the list branch is taken with no sections in it, since runSearch has
    // emptied the results.
    if (shown.isEmpty() && !m_searching) {
        auto *page = new QWidget(this);
        page->setObjectName(u"crossRepoEmpty"_s);
        auto *column = new QVBoxLayout(page);
        column->setSpacing(10);
        column->addStretch(1);
        column->addWidget(W::symbol(u"magnifyingglass.circle"_s, 36, withAlpha(OrvTheme::textSecondary(), 0.5), page),
                          0, Qt::AlignHCenter);
        const bool blank = m_query->text().isEmpty();
        column->addWidget(W::text(blank ? u"Digite uma consulta"_s : u"Nenhum hit encontrado"_s, 12,
                                  OrvTheme::textPrimary(), page, QFont::DemiBold),
                          0, Qt::AlignHCenter);
        auto *line = W::text(blank ? u"Busca em paralelo nos %1 repos do Cockpit."_s.arg(m_store.projects().size())
                                   : u"Tente outro modo (Mensagem, Hash, Autor) ou ajuste o termo."_s,
                             10, OrvTheme::textSecondary(), page);
        line->setAlignment(Qt::AlignHCenter);
        line->setContentsMargins(30, 0, 30, 0);
        column->addWidget(line, 0, Qt::AlignHCenter);
        column->addStretch(1);
        m_content = page;
    } else {
        auto *area = new QScrollArea(this);
        area->setObjectName(u"crossRepoResults"_s);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        auto *list = new QWidget(area);
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(10);
        for (const Search::RepoResult &r : shown)
            column->addWidget(repoSection(r, list));
        // Takes up the spare height, so that a few sections stay at the top instead of spreading
        // out.
        column->addStretch(1);
        area->setWidget(list);
        m_content = area;
    }
    m_contentLayout->addWidget(m_content);
    m_content->show();
}

// An error takes the place of the hit badge, yet hits that came with it are still listed below.
// Without hits the section is just its header line.
QWidget *CrossRepoSearchView::repoSection(const Search::RepoResult &result, QWidget *parent)
{
    auto *section = new QWidget(parent);
    section->setObjectName(u"crossRepoSection"_s);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(W::symbol(u"folder.fill"_s, 10, OrvTheme::accent(), section));
    header->addWidget(W::text(result.repoName, 12, OrvTheme::textPrimary(), section, QFont::DemiBold));
    if (result.error) {
        auto *error = W::text(u"erro: "_s + *result.error, 9, OrvTheme::red(), section);
        error->setObjectName(u"crossRepoError"_s);
        header->addWidget(error);
    } else {
        auto *badge = new W::Pill(section);
        badge->setRadius(8);
        badge->setColors(OrvTheme::surface());
        auto *l = new QHBoxLayout(badge);
        l->setContentsMargins(5, 0, 5, 0);
        auto *text = W::text(CockpitTexts::hitBadge(result.hits.size()), 9, OrvTheme::textSecondary(), badge,
                             QFont::DemiBold, true);
        text->setObjectName(u"crossRepoBadge"_s);
        l->addWidget(text);
        header->addWidget(badge);
    }
    header->addStretch(1);
    auto *open = W::textButton(u"arrow.up.right.square"_s, u"Abrir aba Git"_s, 10, OrvTheme::accent(), section);
    // The path is captured by value: result belongs to a list local to rebuildContent and is gone
    // when the button is clicked.
    connect(open, &QToolButton::clicked, this, [this, path = result.repoPath] { openRepository(path); });
    header->addWidget(open);
    column->addLayout(header);
    if (!result.hits.isEmpty()) {
        auto *box = new W::Pill(section);
        box->setRadius(8);
        box->setColors(withAlpha(OrvTheme::surface(), 0.4), OrvTheme::border(), 0.5);
        auto *rows = new QVBoxLayout(box);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const Search::Hit &hit : result.hits) {
            rows->addWidget(hitRow(hit, result.repoPath, box));
            // A divider follows each hit except the last, so three hits get two. The last one is
            // recognised by its id, which therefore has to be unique within the repository.
            if (hit.id() != result.hits.last().id())
                rows->addWidget(W::divider(Qt::Horizontal, box));
        }
        column->addWidget(box);
    }
    return section;
}

// Hash, author and date have fixed widths, so these columns line up from row to row and the
// subject gets what is left. A click on the row opens the repository, not the single commit.
QWidget *CrossRepoSearchView::hitRow(const Search::Hit &hit, const QString &repoPath, QWidget *parent)
{
    auto *row = new ClickRow([this, repoPath] { openRepository(repoPath); }, parent);
    row->setObjectName(u"crossRepoHit"_s);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(10, 5, 10, 5);
    l->setSpacing(10);
    auto *hash = W::text(hit.shortHash, 11, OrvTheme::accent(), row, QFont::DemiBold, true);
    hash->setFixedWidth(60);
    l->addWidget(hash);
    auto *subject = W::text(hit.subject, 12, OrvTheme::textPrimary(), row);
    subject->setMinimumWidth(0);
    // Ignored drops the text's own width from the layout, so a long subject is cut off instead of
    // pushing the row wider than the dialog.
    subject->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->addWidget(subject, 1);
    auto *author = W::text(hit.authorName, 10, OrvTheme::textSecondary(), row);
    author->setFixedWidth(120);
    l->addWidget(author);
    // The age is worked out when the row is built and does not advance while the row stays on
    // screen.
    auto *date = W::text(GitGraphLogic::relativeDate(hit.date, QDateTime::currentDateTime()), 10,
                         OrvTheme::textSecondary(), row);
    date->setFixedWidth(80);
    date->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->addWidget(date);
    auto *copy = W::iconButton(u"doc.on.doc"_s, 9, OrvTheme::textSecondary(), u"Copiar SHA completo"_s, 22, row);
    // Copies the full hash, although the row shows the short one, and leaves the dialog open.
    connect(copy, &QToolButton::clicked, this, [hash = hit.hash] {
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(hash);
    });
    l->addWidget(copy);
    return row;
}

// Closes the dialog even when no callback was given. Closing goes through done(), so a search
// still running is cancelled too.
void CrossRepoSearchView::openRepository(const QString &path)
{
    if (m_openRepository)
        m_openRepository(path);
    accept();
}

} // namespace orv

#include "moc_CrossRepoSearchView.cpp"
