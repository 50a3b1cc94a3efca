/*
 * Shows pull requests from several repositories in a dialog with a state picker, a text search and
 * a footer for the repositories that gave errors or were skipped. A change of state goes through
 * reload(), which asks the service for rows and stores the answer in fields; refresh() then
 * redraws the dialog from those fields. Typing in the search box and changes to the project list
 * go to refresh() alone, without a new load. Each refresh() replaces the row widgets, so a pointer
 * to one must not be kept past it. Repositories and web pages are opened through callbacks handed
 * to the dialog, which the static open() ties to the tabs, the store and the desktop.
 */
#include "ui/remote/PRInboxView.h"

#include "app/TabOperations.h"
#include "config/WorkspaceStore.h"
#include "platform/LocalizedStrings.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/git/GitGraphLogic.h"
#include "ui/git/GitWidgets.h"
#include "ui/remote/RemoteExplorerLogic.h"

#include <QButtonGroup>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace W = GitWidgets;

// ---- PRInboxRow ----

PRInboxRow::PRInboxRow(const PRInboxService::InboxRow &row, std::function<void()> openInGit,
                       std::function<void()> openInBrowser, QWidget *parent)
    : QWidget(parent), m_openInBrowser(std::move(openInBrowser))
{
    // Worked out once and used for both the visible label and the spoken text, so the two agree.
    // It doesn't age while the row stands; the next rebuild of the rows brings it up to date.
    const QString relative = GitGraphLogic::relativeDate(row.pr.createdAt, QDateTime::currentDateTime());
    // What a screen reader gets for the whole row, as one line: number 12 from branch fix to main
    // reads "#12, title, repository, fix → main, author, date".
    m_spoken = QStringList{u"#"_s + QString::number(row.pr.number), row.pr.title, row.repoName,
                           row.pr.sourceBranch + u" \u2192 "_s + row.pr.targetBranch, row.pr.author, relative}
                   .join(u", "_s);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(10);

    // Green with the pull symbol is the starting choice and stays for every status other than
    // closed and merged.
    QString symbolName = u"arrow.triangle.pull"_s;
    QColor color = OrvTheme::green();
    if (row.pr.status == PRStatus::closed) {
        symbolName = u"xmark.circle"_s;
        color = OrvTheme::red();
    } else if (row.pr.status == PRStatus::merged) {
        symbolName = u"arrow.triangle.merge"_s;
        color = RemoteExplorerLogic::namedColor(u"purple"_s);
    }
    QLabel *badge = W::symbol(symbolName, 9, color, this);
    badge->setObjectName(u"statusBadge"_s);
    // A fixed 18 by 18 square with a radius of 9 makes the background a circle; change the two
    // together.
    badge->setFixedSize(18, 18);
    badge->setStyleSheet(u"QLabel { background: %1; border-radius: 9px; }"_s.arg(RemoteStyle::css(withAlpha(color, 0.15))));
    layout->addWidget(badge);

    auto *texts = new QWidget(this);
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *first = new QWidget(texts);
    auto *firstRow = new QHBoxLayout(first);
    firstRow->setContentsMargins(0, 0, 0, 0);
    firstRow->setSpacing(6);
    firstRow->addWidget(W::text(u"#"_s + QString::number(row.pr.number), 10, OrvTheme::textSecondary(), first, QFont::DemiBold, true));
    QLabel *title = W::text(row.pr.title, 12, OrvTheme::textPrimary(), first, QFont::Medium);
    // Ignored drops the label's own width from the layout, so a long title takes the space left
    // over instead of widening the row past the scroll area. The branches label below does the
    // same.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    firstRow->addWidget(title, 1);
    column->addWidget(first);
    auto *second = new QWidget(texts);
    auto *secondRow = new QHBoxLayout(second);
    secondRow->setContentsMargins(0, 0, 0, 0);
    secondRow->setSpacing(6);
    QLabel *provider = W::symbol(row.providerType == RemoteProviderType::azureDevOps ? u"cloud"_s
                                                                                    : u"chevron.left.forwardslash.chevron.right"_s,
                                 9, OrvTheme::textSecondary(), second);
    provider->setObjectName(u"providerSymbol"_s);
    secondRow->addWidget(provider);
    secondRow->addWidget(W::text(row.repoName, 9, OrvTheme::accent(), second, QFont::DemiBold));
    QLabel *branches = W::text(row.pr.sourceBranch + u" \u2192 "_s + row.pr.targetBranch, 9, OrvTheme::textSecondary(),
                               second, QFont::Normal, true);
    branches->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    secondRow->addWidget(branches, 1);
    column->addWidget(second);
    layout->addWidget(texts, 1);

    auto *author = new QWidget(this);
    // The fixed width keeps the author column and the buttons after it in line from row to row,
    // whatever the length of the name.
    author->setFixedWidth(130);
    auto *authorColumn = new QVBoxLayout(author);
    authorColumn->setContentsMargins(0, 0, 0, 0);
    authorColumn->setSpacing(2);
    authorColumn->addWidget(W::text(row.pr.author, 10, OrvTheme::textSecondary(), author), 0, Qt::AlignRight);
    authorColumn->addWidget(W::text(relative, 9,
                                    withAlpha(OrvTheme::textSecondary(), 0.8), author),
                            0, Qt::AlignRight);
    layout->addWidget(author);

    QToolButton *browser = W::iconButton(u"arrow.up.forward.app"_s, 11, OrvTheme::textSecondary(),
                                         localized("Abrir PR no navegador"), 24, this);
    browser->setObjectName(u"openInBrowser"_s);
    // This action is kept in a member because three paths use it: this button, a click on the row
    // and activation through accessibility. The Git action below has one user, so its closure owns
    // it.
    connect(browser, &QToolButton::clicked, this, [this] { m_openInBrowser(); });
    layout->addWidget(browser);
    QToolButton *git = W::iconButton(u"arrow.right.square"_s, 11, OrvTheme::textSecondary(),
                                     localized("Abrir aba Git deste repo"), 24, this);
    git->setObjectName(u"openInGit"_s);
    connect(git, &QToolButton::clicked, this, [action = std::move(openInGit)] { action(); });
    layout->addWidget(git);
}

void PRInboxRow::paintEvent(QPaintEvent *)
{
    if (!m_hovering)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), OrvTheme::surfaceHover());
}

void PRInboxRow::enterEvent(QEnterEvent *event)
{
    // Moving on to a child widget sends the row no leave event, so the highlight stays while the
    // pointer is over the buttons.
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void PRInboxRow::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

void PRInboxRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that took the press, even when the pointer has left it.
    // The check on the rectangle lets the user cancel by dragging off the row before letting go. A
    // click on one of the two tool buttons is taken by the button and doesn't arrive here.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_openInBrowser();
}

// ---- PRInboxRowList ----

PRInboxRowList::PRInboxRowList(QWidget *parent) : QWidget(parent)
{
    PaintedListAccessible::install();
    setAccessibleName(localized("Pull requests"));
}

QList<PRInboxRow *> PRInboxRowList::rows() const
{
    // The layout alternates rows and dividers, so a row's number is its place among the row
    // widgets, not its layout index: row 2 sits at layout item 4. The cast skips the dividers. The
    // list is empty until the dialog has given this widget its layout.
    QList<PRInboxRow *> found;
    if (QLayout *column = layout()) {
        for (int index = 0; index < column->count(); ++index) {
            if (auto *row = qobject_cast<PRInboxRow *>(column->itemAt(index)->widget()))
                found.append(row);
        }
    }
    return found;
}

QString PRInboxRowList::accessibleRowText(int row) const
{
    // The list is collected afresh on each call because refresh() swaps the widgets. A number left
    // over from a longer list gives an empty text here and an empty rectangle in
    // accessibleRowRect().
    const QList<PRInboxRow *> all = rows();
    return row >= 0 && row < all.size() ? all[row]->spokenText() : QString();
}

QRect PRInboxRowList::accessibleRowRect(int row) const
{
    const QList<PRInboxRow *> all = rows();
    // The rows are children of this widget, so the rectangle is in this list's coordinates, the
    // same ones accessibleRowAt() compares its point with.
    return row >= 0 && row < all.size() ? all[row]->geometry() : QRect();
}

int PRInboxRowList::accessibleRowAt(const QPoint &point) const
{
    const QList<PRInboxRow *> all = rows();
    for (int row = 0; row < all.size(); ++row) {
        if (all[row]->geometry().contains(point))
            return row;
    }
    // Also the answer for a point on a divider between two rows.
    return -1;
}

bool PRInboxRowList::accessibleActivateRow(int row)
{
    const QList<PRInboxRow *> all = rows();
    if (row < 0 || row >= all.size())
        return false;
    // Runs the same action as a mouse click on the row.
    all[row]->openInBrowser();
    return true;
}

// ---- PRInboxView ----

PRInboxView::PRInboxView(OpenRepository openRepository, PRInboxService &service, Projects projects, OpenUrl openUrl,
                         QWidget *parent)
    : QDialog(parent), m_openRepository(std::move(openRepository)), m_service(service), m_projects(std::move(projects)), m_openUrl(std::move(openUrl))
{
    setWindowTitle(u"PR Inbox"_s);
    setModal(true);
    setMinimumSize(760, 540);
    setAutoFillBackground(true);
    W::fill(this, OrvTheme::bg());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setAutoFillBackground(true);
    W::fill(header, OrvTheme::surface());
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 10, 14, 10);
    headerRow->setSpacing(10);
    headerRow->addWidget(W::symbol(u"tray.full.fill"_s, 14, OrvTheme::accent(), header));
    headerRow->addWidget(W::text(u"PR Inbox"_s, 14, OrvTheme::textPrimary(), header, QFont::Bold));
    m_count = W::text(QString(), 11, OrvTheme::textSecondary(), header);
    headerRow->addWidget(m_count);
    headerRow->addStretch();
    m_loadingHint = new QWidget(header);
    auto *loadingRow = new QHBoxLayout(m_loadingHint);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    loadingRow->setSpacing(4);
    loadingRow->addWidget(new MiniSpinner(m_loadingHint));
    loadingRow->addWidget(W::text(localized("Carregando…"), 11, OrvTheme::textSecondary(), m_loadingHint));
    headerRow->addWidget(m_loadingHint);
    QPushButton *refreshButton = RemoteStyle::symbolTextButton(u"arrow.clockwise"_s, localized("Atualizar"), 11,
                                                               OrvTheme::textSecondary(), QFont::Normal, header);
    refreshButton->setObjectName(u"refreshInbox"_s);
    refreshButton->setFlat(true);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the search
    // field would then press one of them. The other buttons built in this constructor are set the
    // same way.
    refreshButton->setAutoDefault(false);
    connect(refreshButton, &QPushButton::clicked, this, &PRInboxView::reload);
    headerRow->addWidget(refreshButton);
    auto *close = new QPushButton(localized("Fechar"), header);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject); // Escape does the same
    headerRow->addWidget(close);
    layout->addWidget(header);
    layout->addWidget(dividerLine(Qt::Horizontal, this));

    auto *controls = new QWidget(this);
    auto *controlRow = new QHBoxLayout(controls);
    controlRow->setContentsMargins(14, 8, 14, 8);
    controlRow->setSpacing(10);
    auto *segments = new QWidget(controls);
    segments->setFixedWidth(320);
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_states = new QButtonGroup(this);
    // One entry for each segment, left to right. The texts are keys that localized() looks up in
    // the loop, not the final labels.
    const struct {
        PRStatus state;
        const char *text;
        QString symbol;
    } states[] = {{PRStatus::open, "Abertos", u"arrow.triangle.pull"_s},
                  {PRStatus::merged, "Mergeados", u"arrow.triangle.merge"_s},
                  {PRStatus::closed, "Fechados", u"xmark.circle"_s}};
    for (const auto &state : states) {
        QPushButton *segment = RemoteStyle::symbolTextButton(state.symbol, localized(state.text), 11,
                                                             OrvTheme::textSecondary(), QFont::Normal, segments);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segment->setStyleSheet(u"QPushButton { border: 0.5px solid %1; padding: 3px 8px; background: %2; }"
                               u" QPushButton:checked { background: %3; }"_s.arg(RemoteStyle::css(OrvTheme::border()),
                                                                                  RemoteStyle::css(OrvTheme::surface()),
                                                                                  RemoteStyle::css(OrvTheme::accentDim())));
        // The button's id is the status value itself, which lets the click handler turn the id
        // straight back into a PRStatus and setStateFilter() find the button for a state. The
        // group is exclusive by default, so one segment is checked at a time.
        m_states->addButton(segment, int(state.state));
        segmentRow->addWidget(segment, 1);
    }
    // This only marks the segment and leaves m_stateFilter alone, so that field has to start as
    // open as well for the picker and the first load to agree.
    m_states->button(int(PRStatus::open))->setChecked(true);
    connect(m_states, &QButtonGroup::idClicked, this, [this](int id) { setStateFilter(PRStatus(id)); });
    segments->setAccessibleName(localized("Estado"));
    controlRow->addWidget(segments);
    auto *searchBox = new W::Pill(controls);
    searchBox->setColors(OrvTheme::surface(), OrvTheme::border());
    searchBox->setRadius(6);
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(10, 5, 10, 5);
    searchRow->setSpacing(4);
    searchRow->addWidget(W::symbol(u"magnifyingglass"_s, 11, OrvTheme::textSecondary(), searchBox));
    m_search = new QLineEdit(searchBox);
    m_search->setFrame(false);
    m_search->setFont(W::font(12));
    m_search->setPlaceholderText(localized("Filtrar por título, autor ou repo…"));
    m_search->setStyleSheet(u"QLineEdit { background: transparent; }"_s);
    // The search works on rows already loaded, so each keystroke redraws the list without asking
    // the service again.
    connect(m_search, &QLineEdit::textChanged, this, &PRInboxView::refresh);
    searchRow->addWidget(m_search, 1);
    controlRow->addWidget(searchBox, 1);
    controlRow->addStretch();
    layout->addWidget(controls);
    layout->addWidget(dividerLine(Qt::Horizontal, this));

    // The order in which pages are added is their index, and refresh() selects by number: 0
    // loading, 1 empty, 2 rows. A page inserted between them shifts those numbers.
    m_pages = new QStackedWidget(this);
    auto *loadingPage = new QWidget(m_pages);
    auto *loadingColumn = new QVBoxLayout(loadingPage);
    loadingColumn->addStretch();
    auto *bar = new QProgressBar(loadingPage);
    // A range from 0 to 0 makes Qt show a busy bar with no percentage.
    bar->setRange(0, 0);
    bar->setMaximumWidth(160);
    loadingColumn->addWidget(bar, 0, Qt::AlignHCenter);
    loadingColumn->addWidget(W::text(localized("Buscando PRs…"), 11, OrvTheme::textSecondary(), loadingPage), 0, Qt::AlignHCenter);
    loadingColumn->addStretch();
    m_pages->addWidget(loadingPage);
    auto *emptyPage = new QWidget(m_pages);
    auto *emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch();
    emptyColumn->addWidget(W::symbol(u"tray"_s, 32, withAlpha(OrvTheme::textSecondary(), 0.5), emptyPage), 0, Qt::AlignHCenter);
    m_emptyHeading = W::text(QString(), 12, OrvTheme::textPrimary(), emptyPage, QFont::DemiBold);
    emptyColumn->addWidget(m_emptyHeading, 0, Qt::AlignHCenter);
    m_emptyLine = W::text(QString(), 10, OrvTheme::textSecondary(), emptyPage);
    m_emptyLine->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyLine, 0, Qt::AlignHCenter);
    emptyColumn->addStretch();
    m_pages->addWidget(emptyPage);
    auto *scroll = new QScrollArea(m_pages);
    // The holder follows the width of the viewport, which is what gives the labels with an ignored
    // width a limit to fit into.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *holder = new QWidget(scroll);
    auto *holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(14, 0, 14, 0);
    auto *rows = m_rowList = new PRInboxRowList(holder);
    m_rowLayout = new QVBoxLayout(rows);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(0);
    holderColumn->addWidget(rows);
    // Takes the spare height, so a few rows stay at the top instead of spreading over the page.
    holderColumn->addStretch();
    scroll->setWidget(holder);
    m_pages->addWidget(scroll);
    layout->addWidget(m_pages, 1);

    m_footerDivider = dividerLine(Qt::Horizontal, this);
    layout->addWidget(m_footerDivider);
    m_footer = new QWidget(this);
    m_footer->setAutoFillBackground(true);
    W::fill(m_footer, withAlpha(OrvTheme::surface(), 0.4));
    // Left empty here; refreshFooter() fills this layout and relies on it being a horizontal one.
    auto *footerRow = new QHBoxLayout(m_footer);
    footerRow->setContentsMargins(14, 6, 14, 6);
    footerRow->setSpacing(12);
    layout->addWidget(m_footer);

    // Both calls come last because refresh() writes to the counter, the pages, the row layout and
    // the footer, which must all exist by then. reload() then starts the first load.
    refresh();
    reload();
}

PRInboxView *PRInboxView::open(TabOperations &tabs, PRInboxService &service, WorkspaceStore &store, QWidget *parent)
{
    // Read again on every call, so the dialog sees the store's current projects. This closure and
    // the next hold references, so the store and the tabs must outlive the dialog.
    const auto projects = [&store] {
        QList<PRInboxService::Repository> repositories;
        for (const WorkspaceProject &project : store.projects())
            repositories.append({project.path, project.name});
        return repositories;
    };
    const auto openRepository = [&tabs](const QString &path) { tabs.openTab(TabMode::git, path, false); };
    auto *inbox = new PRInboxView(openRepository, service, projects,
                                  [](const QUrl &url) { QDesktopServices::openUrl(url); }, parent);
    // The dialog deletes itself once closed, so the returned pointer is good only until then.
    inbox->setAttribute(Qt::WA_DeleteOnClose);
    connect(&store, &WorkspaceStore::projectsChanged, inbox, &PRInboxView::projectsChanged);
    // The class name is needed because the static open() of this class hides the one of QDialog.
    // That one shows the dialog and returns at once, without waiting for it to close.
    inbox->QDialog::open();
    return inbox;
}

void PRInboxView::reload()
{
    // Each load takes a new number and its callback keeps a copy. If load 5 is still running when
    // the user picks another state, load 6 starts; the answer of 5 no longer equals m_generation
    // and is dropped, and the loading hint stays until 6 answers.
    const quint64 generation = ++m_generation;
    m_loading = true;
    // Drawn before the request goes out so that the loading hint shows at once. The rows, errors
    // and skipped lists of the last load are kept until the new answer replaces them.
    refresh();
    QList<PRInboxService::Repository> projects = m_projects ? m_projects() : QList<PRInboxService::Repository>{};
    m_service.loadInbox(projects, m_stateFilter, 4, this, [this, generation](const PRInboxService::LoadResult &result) {
        // Only the newest load speaks: the rows always belong to the state on the picker.
        if (generation != m_generation)
            return;
        m_rows = result.rows;
        m_errors = result.errors;
        m_skippedNoAccount = result.skippedNoAccount;
        m_skippedNoRemote = result.skippedNoRemote;
        m_loading = false;
        refresh();
    });
}

void PRInboxView::projectsChanged()
{
    // Updates the repository count and the text of the empty page. The rows remain those of the
    // last load until reload() runs.
    refresh();
}

void PRInboxView::setStateFilter(PRStatus state)
{
    // Needed when the state is set from code rather than by a click. setChecked() doesn't emit
    // idClicked, so this can't call back into this method.
    if (QAbstractButton *button = m_states->button(int(state)))
        button->setChecked(true);
    // A click on the segment already chosen ends here and starts no load; the refresh button is
    // the way to load the same state again.
    if (state == m_stateFilter)
        return;
    m_stateFilter = state;
    reload();
}

QList<PRInboxService::InboxRow> PRInboxView::filteredRows() const
{
    // Lowered once here, so inboxRowMatches() receives the search text in lower case for every
    // row.
    const QString search = m_search->text().toLower();
    if (search.isEmpty())
        return m_rows;
    QList<PRInboxService::InboxRow> rows;
    for (const PRInboxService::InboxRow &row : m_rows) {
        if (RemoteExplorerLogic::inboxRowMatches(search, row.pr, row.repoName))
            rows.append(row);
    }
    return rows;
}

QWidget *PRInboxView::contentPage() const
{
    return m_pages->currentWidget();
}

QList<PRInboxRow *> PRInboxView::rowWidgets() const
{
    return m_rowList->rows();
}

void PRInboxView::refresh()
{
    const qsizetype projectCount = m_projects ? m_projects().size() : 0;
    // Counts what was loaded, not what the search leaves: with 12 rows loaded and 3 matching, it
    // still says 12. The numbers are listed in the order of the placeholders, pull requests first.
    m_count->setText(RemoteExplorerLogic::fillCounts(localized("%lld PRs · %lld repos"), {m_rows.size(), projectCount}));
    m_loadingHint->setVisible(m_loading);

    const QList<PRInboxService::InboxRow> rows = filteredRows();
    // The loading page appears only when there is nothing to show yet. With rows from an earlier
    // load the list stays in view, and only the hint in the header tells of the new load.
    if (m_loading && m_rows.isEmpty()) {
        m_pages->setCurrentIndex(0);
    } else if (rows.isEmpty()) {
        m_pages->setCurrentIndex(1);
        m_emptyHeading->setText(localized("Sem PRs ") + (m_stateFilter == PRStatus::open ? localized("abertos") : QString()));
        // The two flags separate the reasons for an empty page: no projects at all, nothing
        // loaded, or rows loaded that the search hides.
        m_emptyLine->setText(RemoteExplorerLogic::inboxEmptyLine(projectCount == 0, m_rows.isEmpty()));
    } else {
        m_pages->setCurrentIndex(2);
    }

    // Rows are rebuilt from scratch rather than matched with the old ones, so this has to come
    // before the loop or the old rows would stay above the new.
    RemoteStyle::clearLayoutLater(m_rowLayout);
    for (const PRInboxService::InboxRow &row : rows) {
        // Copied because the closures below live as long as the row widget, while the list this
        // loop walks ends with the method.
        const QString path = row.repoPath;
        const QString url = row.pr.url;
        m_rowLayout->addWidget(new PRInboxRow(
            row,
            [this, path] {
                if (m_openRepository)
                    m_openRepository(path);
                // Opening the repository closes the inbox, so the user lands on the Git tab.
                // Deletion on close is deferred by Qt, so the button whose click is running isn't
                // destroyed under it.
                accept();
            },
            [this, url] {
                // Only web addresses open; the sheet stays.
                const std::optional<QUrl> address = RemoteExplorerLogic::webAddress(url);
                if (address && m_openUrl)
                    m_openUrl(*address);
            }));
        // Made without a parent because addWidget() hands it to the list widget. Every row is
        // followed by one, the last included.
        auto *divider = dividerLine(Qt::Horizontal, nullptr);
        divider->setStyleSheet(u"color: %1;"_s.arg(RemoteStyle::css(withAlpha(OrvTheme::border(), 0.4))));
        m_rowLayout->addWidget(divider);
    }
    // Comes after the loop, so that accessibility is told of the change when the new rows are
    // already in the layout and rows() can find them.
    PaintedListAccessible::rowsChanged(m_rowList);
    refreshFooter();
}

void PRInboxView::refreshFooter()
{
    const bool shown = !m_errors.isEmpty() || !m_skippedNoAccount.isEmpty() || !m_skippedNoRemote.isEmpty();
    m_footerDivider->setVisible(shown);
    m_footer->setVisible(shown);
    QLayout *row = m_footer->layout();
    // Done before the early return, so a hidden footer keeps no items from the load before. It
    // empties the layout entirely, which is why the stretch is added again at the end.
    RemoteStyle::clearLayoutLater(row);
    if (!shown)
        return;
    // Builds one footer entry: a symbol and a short count in view, with the names or messages
    // behind it in the tooltip.
    const auto item = [this, row](const QString &symbolName, const QColor &color, const QString &text, const QString &help) {
        auto *holder = new QWidget(m_footer);
        holder->setObjectName(u"footerItem"_s);
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        line->addWidget(W::symbol(symbolName, 10, color, holder));
        line->addWidget(W::text(text, 10, OrvTheme::textSecondary(), holder));
        holder->setToolTip(help);
        row->addWidget(holder);
    };
    const auto counted = [](const char *key, qsizetype count) {
        return RemoteExplorerLogic::fillCounts(localized(key), {count});
    };
    if (!m_errors.isEmpty()) {
        QStringList lines;
        // One line for each repository in the tooltip, as "name: message", while the footer itself
        // shows only how many there are.
        for (const auto &[name, message] : m_errors)
            lines.append(name + u": "_s + message);
        item(u"exclamationmark.triangle.fill"_s, OrvTheme::orange(), counted("%lld repo(s) com erro", m_errors.size()),
             lines.join(u'\n'));
    }
    if (!m_skippedNoAccount.isEmpty())
        item(u"person.crop.circle.badge.questionmark"_s, OrvTheme::textSecondary(),
             counted("%lld sem conta OAuth", m_skippedNoAccount.size()), m_skippedNoAccount.join(u", "_s));
    if (!m_skippedNoRemote.isEmpty())
        item(u"link.badge.minus"_s, OrvTheme::textSecondary(), counted("%lld sem remote conhecido", m_skippedNoRemote.size()),
             m_skippedNoRemote.join(u", "_s));
    // Pushes the items to the left. The cast holds because the constructor gave the footer a
    // QHBoxLayout, and QLayout itself has no addStretch().
    static_cast<QHBoxLayout *>(row)->addStretch();
}

} // namespace orv

#include "moc_PRInboxView.cpp"
