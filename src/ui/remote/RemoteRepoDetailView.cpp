/*
 * Builds a modal dialog for one repository and keeps it in step with a detail model shared through
 * the view model. The constructor lays out a header, a tab bar and three stacked pages; connecting
 * to the model's changed signal comes last, because refreshing uses widgets made by the build
 * steps. A refresh compares the model's path, file tree, pull requests and issues with the copies
 * last shown and rebuilds only the parts that differ, while the choice of visible page is worked
 * out anew. Clicks go the other way: the breadcrumb and the file rows call navigation or load
 * methods on the model and change no page themselves.
 */
#include "ui/remote/RemoteRepoDetailView.h"

#include "git/remote/RemoteExplorerViewModel.h"
#include "git/remote/RemoteRepoDetailModel.h"
#include "platform/LocalizedStrings.h"
#include "ui/base/OrvTheme.h"
#include "ui/git/GitWidgets.h"
#include "ui/remote/RemoteExplorerLogic.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace W = GitWidgets;

namespace {

// Added first to the listing, the file text stack and both list stacks, so index 0 means "loading"
// in each of them.
QWidget *detailProgressPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    auto *bar = new QProgressBar(page);
    // A range of 0 to 0 makes QProgressBar show a busy indicator instead of a percentage, since no
    // progress figure reaches this page.
    bar->setRange(0, 0);
    bar->setMaximumWidth(140);
    layout->addStretch();
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

// Returns the scroll area and hands back, through `rows`, the layout that the refresh methods
// fill. That layout sits in a widget of its own inside an outer column, so emptying it leaves the
// column's stretch in place and refilling it needs no insert position.
QScrollArea *detailScroll(QWidget *parent, QVBoxLayout **rows, QMargins margins, int spacing)
{
    auto *scroll = new QScrollArea(parent);
    // Lets the holder follow the viewport's width, so rows span the pane; otherwise the holder
    // would keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *holder = new QWidget(scroll);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    auto *rowHolder = new QWidget(holder);
    *rows = new QVBoxLayout(rowHolder);
    (*rows)->setContentsMargins(0, 0, 0, 0);
    (*rows)->setSpacing(spacing);
    column->addWidget(rowHolder);
    // Takes the spare height, so a short list stays at the top instead of spreading its rows over
    // the whole viewport.
    column->addStretch();
    scroll->setWidget(holder);
    return scroll;
}

// The frame both list rows share: a state symbol, "#n" and the title, a detail line,
// and the open button.
QWidget *itemRow(RemoteExplorerViewModel &model, const QString &symbolName, qreal symbolPoints, const QColor &symbolColor,
                 int number, const QString &title, const QString &url, const std::function<void(QHBoxLayout *, QWidget *)> &detail,
                 QWidget *parent)
{
    auto *row = new W::Pill(parent);
    row->setColors(withAlpha(OrvTheme::surface(), 0.5));
    row->setRadius(6);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);
    layout->addWidget(W::symbol(symbolName, symbolPoints, symbolColor, row));
    auto *texts = new QWidget(row);
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto *titleLine = new QWidget(texts);
    auto *titleRow = new QHBoxLayout(titleLine);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    titleRow->addWidget(W::text(u"#"_s + QString::number(number), 10, OrvTheme::textSecondary(), titleLine, QFont::DemiBold, true));
    QLabel *titleLabel = W::text(title, 12, OrvTheme::textPrimary(), titleLine, QFont::Medium);
    titleLabel->setObjectName(u"itemTitle"_s);
    titleLabel->setMinimumWidth(40);
    // Ignored drops the label's size hint, so a long title gives way to the space left beside the
    // number instead of widening the row. The minimum of 40 keeps some of it visible.
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleRow->addWidget(titleLabel, 1);
    column->addWidget(titleLine);
    auto *detailLine = new QWidget(texts);
    auto *detailRow = new QHBoxLayout(detailLine);
    detailRow->setContentsMargins(0, 0, 0, 0);
    detailRow->setSpacing(8);
    // Runs here, before the stretch is added, so the caller's widgets stay packed to the left. The
    // callback is not kept after this call, which is why prRow and issueRow may capture their
    // record by reference.
    detail(detailRow, detailLine);
    detailRow->addStretch();
    column->addWidget(detailLine);
    layout->addWidget(texts, 1);
    QToolButton *open = W::iconButton(u"arrow.up.right.square"_s, 10, OrvTheme::textSecondary(), localized("Abrir no browser"), 22, row);
    open->setObjectName(u"openItem"_s);
    // Only web addresses open; anything else (a file, a custom handler) does nothing.
    QObject::connect(open, &QToolButton::clicked, row, [&model, url] {
        const std::optional<QUrl> address = RemoteExplorerLogic::webAddress(url);
        // openUrl is a callback that may be unset; the click then has no effect.
        if (address && model.services().openUrl)
            model.services().openUrl(*address);
    });
    layout->addWidget(open);
    return row;
}

// The open look is the default, and only closed and merged replace it. Any other status would
// therefore appear with the green pull symbol until it gets a branch of its own here.
QWidget *prRow(RemoteExplorerViewModel &model, const RemotePullRequest &pr, QWidget *parent)
{
    QString symbolName = u"arrow.triangle.pull"_s;
    QColor color = OrvTheme::green();
    if (pr.status == PRStatus::closed) {
        symbolName = u"xmark.circle"_s;
        color = OrvTheme::red();
    } else if (pr.status == PRStatus::merged) {
        symbolName = u"arrow.triangle.merge"_s;
        color = RemoteExplorerLogic::namedColor(u"purple"_s);
    }
    return itemRow(
        model, symbolName, 13, color, pr.number, pr.title, pr.url,
        [&pr](QHBoxLayout *line, QWidget *owner) {
            line->addWidget(W::text(pr.author, 9, OrvTheme::textSecondary(), owner));
            auto *branches = new QWidget(owner);
            auto *branchRow = new QHBoxLayout(branches);
            branchRow->setContentsMargins(0, 0, 0, 0);
            branchRow->setSpacing(2);
            branchRow->addWidget(W::text(pr.sourceBranch, 9, OrvTheme::accent(), branches, QFont::Normal, true));
            branchRow->addWidget(W::symbol(u"arrow.right"_s, 7, OrvTheme::textSecondary(), branches));
            branchRow->addWidget(W::text(pr.targetBranch, 9, OrvTheme::textSecondary(), branches, QFont::Normal, true));
            line->addWidget(branches);
            // Worked out once, when the row is built. The rows are rebuilt only when the list
            // itself changes, so the age does not advance while the dialog stays open.
            line->addWidget(W::text(RemoteExplorerLogic::relativeDate(pr.createdAt, QDateTime::currentDateTime()), 9,
                                    OrvTheme::textSecondary(), owner));
        },
        parent);
}

// Knows two looks: an open issue is green, and any other state is drawn as done, in purple.
QWidget *issueRow(RemoteExplorerViewModel &model, const RemoteIssue &issue, QWidget *parent)
{
    const bool open = issue.state == IssueState::open;
    return itemRow(
        model, open ? u"circle.fill"_s : u"checkmark.circle.fill"_s, 12,
        open ? OrvTheme::green() : RemoteExplorerLogic::namedColor(u"purple"_s), issue.number, issue.title, issue.url,
        [&issue](QHBoxLayout *line, QWidget *owner) {
            line->addWidget(W::text(issue.author, 9, OrvTheme::textSecondary(), owner));
            // Caps the chips at three: five labels show the first three, one label shows one, and
            // an empty list shows none.
            for (const QString &label : issue.labels.mid(0, 3)) {
                QLabel *chip = W::text(label, 8, Qt::white, owner);
                chip->setObjectName(u"issueLabel"_s);
                chip->setStyleSheet(u"QLabel { background: %1; border-radius: 3px; padding: 1px 4px; }"_s.arg(
                    RemoteStyle::css(withAlpha(OrvTheme::accent(), 0.7))));
                line->addWidget(chip);
            }
            line->addWidget(W::text(RemoteExplorerLogic::relativeDate(issue.createdAt, QDateTime::currentDateTime()), 9,
                                    OrvTheme::textSecondary(), owner));
        },
        parent);
}

} // namespace

// ---- FileNodeRow ----

FileNodeRow::FileNodeRow(const RemoteFileNode &node, std::function<void()> action, QWidget *parent)
    : QWidget(parent), m_node(node), m_action(std::move(action))
{
    // The row keeps its own copy of the node and of the action, so both stay valid after the
    // listing it was built from is replaced.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(8);
    QLabel *icon = W::symbol(node.icon(), 11, RemoteExplorerLogic::namedColor(node.iconColor()), this);
    icon->setFixedWidth(16);
    layout->addWidget(icon);
    QLabel *name = W::text(node.name, 11, OrvTheme::textPrimary(), this);
    // The name's own width hint is ignored and its stretch of 1 gives it whatever the icon and the
    // size or arrow leave over, so a long name cannot push them out of the row.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(name, 1);
    // The test is for the presence of a size, not its value, so a file known to hold 0 bytes still
    // gets a label. A file of unknown size shows nothing at the right, and the arrow marks the
    // rows that a click descends into.
    if (node.type == RemoteFileNodeType::file && node.size) {
        QLabel *size = W::text(RemoteExplorerLogic::formatSize(*node.size), 9, OrvTheme::textSecondary(), this);
        size->setObjectName(u"fileSize"_s);
        layout->addWidget(size);
    } else if (node.type == RemoteFileNodeType::directory) {
        layout->addWidget(W::symbol(u"chevron.right"_s, 8, OrvTheme::textSecondary(), this));
    }
    cursorOnHover(this, Qt::PointingHandCursor);
}

// Fires on release and only while the pointer is still over the row, so dragging off before
// letting go cancels the click. The action can lead to a refresh that takes this very row out of
// the listing, so nothing here uses the row after the call.
void FileNodeRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
        m_action();
}

// ---- RemoteRepoDetailView ----

RemoteRepoDetailView::RemoteRepoDetailView(RemoteExplorerViewModel &model, RemoteRepository repo, QWidget *parent)
    : QDialog(parent), m_model(model), m_repo(std::move(repo))
{
    setWindowTitle(m_repo.fullName);
    setModal(true);
    setMinimumSize(800, 550);
    resize(900, 620);
    setAutoFillBackground(true);
    W::fill(this, OrvTheme::bg());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(dividerLine(Qt::Horizontal, this));

    auto *tabBar = new QWidget(this);
    auto *tabRow = new QHBoxLayout(tabBar);
    tabRow->setContentsMargins(16, 8, 16, 8);
    tabRow->setSpacing(0);
    m_tabs = new QButtonGroup(this);
    // The position in this table becomes the button id, which setSelectedTab uses as the index
    // into m_pages. The pages below must be added in the same order: id 1 is "Pull Requests", and
    // index 1 of the stack is m_prPages. The loop bound of 3 has to follow the table as well.
    const struct {
        const char *text;
        QString symbol;
    } tabs[] = {{"Arquivos", u"folder"_s}, {"Pull Requests", u"arrow.triangle.pull"_s}, {"Issues", u"circle.fill"_s}};
    for (int index = 0; index < 3; ++index) {
        QPushButton *tab = RemoteStyle::symbolTextButton(tabs[index].symbol, localized(tabs[index].text), 11,
                                                         OrvTheme::textSecondary(), QFont::Normal, tabBar);
        tab->setCheckable(true);
        tab->setStyleSheet(u"QPushButton { border: 0.5px solid %1; padding: 3px 12px; background: %2; }"
                           u" QPushButton:checked { background: %3; }"_s.arg(RemoteStyle::css(OrvTheme::border()),
                                                                              RemoteStyle::css(OrvTheme::surface()),
                                                                              RemoteStyle::css(OrvTheme::accentDim())));
        m_tabs->addButton(tab, index);
        tabRow->addWidget(tab, 1);
    }
    // Matches the other starting values: m_selectedTab is 0, and a QStackedWidget shows the first
    // page added to it, so no call to setSelectedTab is needed. The group is exclusive by default,
    // so checking one tab clears the others.
    m_tabs->button(0)->setChecked(true);
    // idClicked follows a click, not a change of the checked state, so the setChecked call inside
    // setSelectedTab does not lead back into it.
    connect(m_tabs, &QButtonGroup::idClicked, this, &RemoteRepoDetailView::setSelectedTab);
    layout->addWidget(tabBar);
    layout->addWidget(dividerLine(Qt::Horizontal, this));

    m_pages = new QStackedWidget(this);
    m_pages->addWidget(buildFiles());
    // buildList returns the stack and writes the layout for its rows through the last argument, so
    // both members are set before the first refresh needs them.
    m_pages->addWidget(m_prPages = buildList(u"arrow.triangle.pull"_s, "Nenhum Pull Request encontrado", &m_prRows));
    m_pages->addWidget(m_issuePages = buildList(u"circle"_s, "Nenhuma Issue encontrada", &m_issueRows));
    layout->addWidget(m_pages, 1);

    // The model may already hold data or be in the middle of a load when the dialog opens, and the
    // direct refresh below shows that state without waiting for the next signal.
    connect(&m_model.detail(), &RemoteRepoDetailModel::changed, this, &RemoteRepoDetailView::refresh);
    refresh();
}

// Values are read once from m_repo, the dialog's own copy. refresh leaves the header alone, so
// nothing here needs to be kept for later updates.
QWidget *RemoteRepoDetailView::buildHeader()
{
    m_header = new QWidget(this);
    m_header->setAutoFillBackground(true);
    W::fill(m_header, OrvTheme::surface());
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);
    // Only GitHub has a symbol of its own; any other provider gets the cloud and differs by its
    // tint.
    const bool github = m_repo.provider == RemoteProviderType::github;
    QLabel *providerIcon =
        W::symbol(github ? u"cat"_s : u"cloud.fill"_s, 14, RemoteExplorerLogic::providerTint(m_repo.provider), m_header);
    providerIcon->setObjectName(u"providerSymbol"_s);
    row->addWidget(providerIcon);
    auto *titles = new QWidget(m_header);
    auto *titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(2);
    titleColumn->addWidget(W::text(m_repo.fullName, 14, OrvTheme::textPrimary(), titles, QFont::DemiBold));
    if (m_repo.description) {
        QLabel *description = W::text(*m_repo.description, 10, OrvTheme::textSecondary(), titles);
        description->setObjectName(u"description"_s);
        // A long description gives up width here instead of pushing the statistics and the buttons
        // off the right edge.
        description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        titleColumn->addWidget(description);
    }
    row->addWidget(titles, 1);

    auto *stats = new QWidget(m_header);
    auto *statsRow = new QHBoxLayout(stats);
    statsRow->setContentsMargins(0, 0, 0, 0);
    statsRow->setSpacing(12);
    if (m_repo.language) {
        auto *language = new QWidget(stats);
        language->setObjectName(u"language"_s);
        auto *languageRow = new QHBoxLayout(language);
        languageRow->setContentsMargins(0, 0, 0, 0);
        languageRow->setSpacing(3);
        auto *dot = new QWidget(language);
        // The radius of 4 below is half of this 8 px side, which turns the square into a round
        // dot; the two numbers have to change together.
        dot->setFixedSize(8, 8);
        dot->setStyleSheet(u"background: %1; border-radius: 4px;"_s.arg(
            RemoteStyle::css(RemoteExplorerLogic::namedColor(m_repo.languageColor()))));
        languageRow->addWidget(dot);
        languageRow->addWidget(W::text(*m_repo.language, 10, OrvTheme::textSecondary(), language));
        statsRow->addWidget(language);
    }
    const QColor yellow = RemoteExplorerLogic::namedColor(u"yellow"_s);
    // A count of 0 adds no widget at all, so the row leaves no gap where the stars would be.
    if (m_repo.stars >= 1) {
        auto *stars = new QWidget(stats);
        stars->setObjectName(u"stars"_s);
        auto *starsRow = new QHBoxLayout(stars);
        starsRow->setContentsMargins(0, 0, 0, 0);
        starsRow->setSpacing(2);
        starsRow->addWidget(W::symbol(u"star.fill"_s, 9, yellow, stars));
        starsRow->addWidget(W::text(QString::number(m_repo.stars), 10, yellow, stars));
        statsRow->addWidget(stars);
    }
    auto *branch = new QWidget(stats);
    auto *branchRow = new QHBoxLayout(branch);
    branchRow->setContentsMargins(0, 0, 0, 0);
    branchRow->setSpacing(2);
    branchRow->addWidget(W::symbol(u"arrow.triangle.branch"_s, 9, OrvTheme::textSecondary(), branch));
    branchRow->addWidget(W::text(m_repo.defaultBranch, 10, OrvTheme::textSecondary(), branch));
    statsRow->addWidget(branch);
    row->addWidget(stats);

    QPushButton *browser = RemoteStyle::symbolTextButton(u"safari"_s, localized("Abrir no Browser"), 10, OrvTheme::accent(),
                                                         QFont::Normal, m_header);
    browser->setObjectName(u"openInBrowser"_s);
    browser->setStyleSheet(RemoteStyle::filledButton(OrvTheme::accentDim(), OrvTheme::accent(), 5, 8, 4));
    connect(browser, &QPushButton::clicked, this, &RemoteRepoDetailView::openInBrowser);
    row->addWidget(browser);
    QToolButton *close = W::iconButton(u"xmark"_s, 11, OrvTheme::textSecondary(), localized("Fechar"), 28, m_header);
    close->setObjectName(u"closeDetail"_s);
    // reject is also what the Escape key triggers in a QDialog, so both ways of closing give the
    // same result code.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    return m_header;
}

// The left pane is a stack of progress and rows, the right pane one of progress, text and
// placeholder. refreshFiles picks some of these pages by number, so the order of the addWidget
// calls must hold: the listing rows are page 1 and both progress pages are page 0.
QWidget *RemoteRepoDetailView::buildFiles()
{
    auto *split = new QSplitter(Qt::Horizontal, this);
    // Neither pane can be dragged shut. The minimum widths of 280 and 400 add up to 680, which
    // fits in the dialog's minimum width of 800.
    split->setChildrenCollapsible(false);

    auto *left = new QWidget(split);
    left->setMinimumWidth(280);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    m_breadcrumb = new QWidget(left);
    m_breadcrumb->setAutoFillBackground(true);
    W::fill(m_breadcrumb, withAlpha(OrvTheme::surface(), 0.5));
    auto *crumbs = new QHBoxLayout(m_breadcrumb);
    crumbs->setContentsMargins(10, 6, 10, 6);
    crumbs->setSpacing(4);
    leftColumn->addWidget(m_breadcrumb);
    leftColumn->addWidget(dividerLine(Qt::Horizontal, left));
    m_listing = new QStackedWidget(left);
    m_listing->addWidget(detailProgressPage(m_listing));
    m_listing->addWidget(detailScroll(m_listing, &m_fileRows, {4, 4, 4, 4}, 1));
    leftColumn->addWidget(m_listing, 1);

    auto *right = new QWidget(split);
    right->setMinimumWidth(400);
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(0);
    m_fileHeader = new QWidget(right);
    m_fileHeader->setAutoFillBackground(true);
    W::fill(m_fileHeader, OrvTheme::surface());
    auto *fileHeaderRow = new QHBoxLayout(m_fileHeader);
    fileHeaderRow->setContentsMargins(12, 6, 12, 6);
    fileHeaderRow->addWidget(W::symbol(u"doc.text"_s, 10, OrvTheme::textSecondary(), m_fileHeader));
    m_filePath = W::text(QString(), 11, OrvTheme::textPrimary(), m_fileHeader, QFont::Normal, true);
    fileHeaderRow->addWidget(m_filePath, 1);
    rightColumn->addWidget(m_fileHeader);
    auto *fileDivider = dividerLine(Qt::Horizontal, right);
    // No member holds this line; refreshFiles finds it by this name and uses the result without a
    // null test, so the name must be the same in both places.
    fileDivider->setObjectName(u"fileDivider"_s);
    rightColumn->addWidget(fileDivider);
    m_content = new QStackedWidget(right);
    m_content->addWidget(detailProgressPage(m_content));
    m_text = new QPlainTextEdit(m_content);
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Has to come after setReadOnly, which sets the interaction flags itself and leaves out
    // selection by keyboard.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFont(W::font(11, QFont::Normal, true));
    m_text->document()->setDocumentMargin(12);
    m_content->addWidget(m_text);
    m_placeholder = new QWidget(m_content);
    auto *placeholder = new QVBoxLayout(m_placeholder);
    placeholder->setSpacing(8);
    placeholder->addStretch();
    placeholder->addWidget(W::symbol(u"doc.text.magnifyingglass"_s, 28, withAlpha(OrvTheme::textSecondary(), 0.3), m_placeholder),
                           0, Qt::AlignHCenter);
    placeholder->addWidget(W::text(localized("Selecione um arquivo para visualizar"), 11, OrvTheme::textSecondary(), m_placeholder),
                           0, Qt::AlignHCenter);
    placeholder->addStretch();
    m_content->addWidget(m_placeholder);
    rightColumn->addWidget(m_content, 1);
    // Only the right pane has a stretch factor, so extra width goes to the file text when the
    // dialog grows. The sizes 300 and 600 share out the 900 px it opens with.
    split->setStretchFactor(1, 1);
    split->setSizes({300, 600});
    return split;
}

// Page 0 is progress, page 1 the empty notice and page 2 the rows; refreshLists selects them by
// these numbers. `rows` receives the layout inside page 2.
QStackedWidget *RemoteRepoDetailView::buildList(const QString &emptySymbol, const char *emptyText, QVBoxLayout **rows)
{
    auto *pages = new QStackedWidget(this);
    pages->addWidget(detailProgressPage(pages));
    auto *empty = new QWidget(pages);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch();
    emptyColumn->addWidget(W::symbol(emptySymbol, 28, withAlpha(OrvTheme::textSecondary(), 0.3), empty), 0, Qt::AlignHCenter);
    emptyColumn->addWidget(W::text(localized(emptyText), 12, OrvTheme::textSecondary(), empty), 0, Qt::AlignHCenter);
    emptyColumn->addStretch();
    pages->addWidget(empty);
    pages->addWidget(detailScroll(pages, rows, {12, 12, 12, 12}, 4));
    return pages;
}

// Serves both tab clicks and calls from code. After a click the button is already checked, but a
// call from code needs this step to keep the bar in line with the page.
void RemoteRepoDetailView::setSelectedTab(int tab)
{
    m_selectedTab = tab;
    if (QAbstractButton *button = m_tabs->button(tab))
        button->setChecked(true);
    if (tab >= 0 && tab < m_pages->count())
        m_pages->setCurrentIndex(tab);
}

// Has the same two conditions as the open button of a list row: webAddress must accept the
// address, and the openUrl callback must be set.
void RemoteRepoDetailView::openInBrowser()
{
    const std::optional<QUrl> url = RemoteExplorerLogic::webAddress(m_repo.htmlURL);
    if (url && m_model.services().openUrl)
        m_model.services().openUrl(*url);
}

// Reads the rows from the layout, so they come in display order and no second list has to be kept
// in step. qobject_cast gives null for a null pointer as well, so a layout item without a widget
// is skipped.
QList<FileNodeRow *> RemoteRepoDetailView::fileRows() const
{
    QList<FileNodeRow *> rows;
    for (int index = 0; index < m_fileRows->count(); ++index) {
        if (auto *row = qobject_cast<FileNodeRow *>(m_fileRows->itemAt(index)->widget()))
            rows.append(row);
    }
    return rows;
}

// Runs on each changed signal, which does not say what changed. Both halves therefore compare
// first and do the costly rebuilding only on a difference.
void RemoteRepoDetailView::refresh()
{
    refreshFiles();
    refreshLists();
}

// Rebuilds the whole bar. For the path "src", "ui" it gives home, arrow, src, arrow, ui, then a
// stretch and the back button at the right edge; "ui", the last name, has the primary colour and
// "src" the accent. At the root only home and the stretch remain.
void RemoteRepoDetailView::refreshBreadcrumb()
{
    QLayout *crumbs = m_breadcrumb->layout();
    // A click on home or back can lead here while that button is still handling its own signal, so
    // the old buttons must not be destroyed on the spot.
    RemoteStyle::clearLayoutLater(crumbs);
    QToolButton *home = W::iconButton(u"house"_s, 10, OrvTheme::accent(), localized("Raiz do repositório"), 20, m_breadcrumb);
    home->setObjectName(u"home"_s);
    connect(home, &QToolButton::clicked, this, [this] { m_model.detail().navigateToRoot(); });
    crumbs->addWidget(home);
    const QStringList &path = m_model.detail().currentPath();
    if (!path.isEmpty())
        crumbs->addWidget(W::symbol(u"chevron.right"_s, 7, OrvTheme::textSecondary(), m_breadcrumb));
    for (int index = 0; index < path.size(); ++index) {
        if (index >= 1)
            crumbs->addWidget(W::symbol(u"chevron.right"_s, 7, OrvTheme::textSecondary(), m_breadcrumb));
        QLabel *name = W::text(path[index], 10, index == path.size() - 1 ? OrvTheme::textPrimary() : OrvTheme::accent(),
                               m_breadcrumb);
        name->setObjectName(u"crumb"_s);
        crumbs->addWidget(name);
    }
    // addStretch belongs to QBoxLayout, not QLayout. The cast relies on buildFiles having given
    // this bar a QHBoxLayout.
    static_cast<QHBoxLayout *>(crumbs)->addStretch();
    // Reset before the path is tested, so backButton() returns null at the root instead of a
    // button from the previous build.
    m_back = nullptr;
    if (!path.isEmpty()) {
        QToolButton *back = W::iconButton(u"arrow.left"_s, 10, OrvTheme::textSecondary(), localized("Voltar"), 20, m_breadcrumb);
        back->setObjectName(u"back"_s);
        connect(back, &QToolButton::clicked, this, [this] { m_model.detail().navigateBack(); });
        crumbs->addWidget(back);
        m_back = back;
    }
}

void RemoteRepoDetailView::refreshFiles()
{
    const RemoteRepoDetailModel &detail = m_model.detail();
    // The count test serves the first run: m_shownPath starts empty and equals the path of the
    // root, so the comparison alone would leave the bar without its home button.
    if (m_shownPath != detail.currentPath() || !m_breadcrumb->layout()->count()) {
        m_shownPath = detail.currentPath();
        refreshBreadcrumb();
    }
    // Progress shows only while there is nothing else to show: loading with no entries gives page
    // 0, but loading with five entries keeps them visible on page 1. A folder that turns out empty
    // also ends on page 1, without rows.
    m_listing->setCurrentIndex(detail.isLoadingContent() && detail.fileTree().isEmpty() ? 0 : 1);
    // An unchanged tree keeps its row widgets, so the arrival of a file's text does not disturb
    // the listing or its scroll position.
    if (m_shownTree != detail.fileTree()) {
        m_shownTree = detail.fileTree();
        RemoteStyle::clearLayoutLater(m_fileRows);
        for (const RemoteFileNode &node : m_shownTree) {
            std::function<void()> action;
            // Both actions capture the node by value, because m_shownTree is overwritten by the
            // next listing. Whatever is not a directory is loaded as a file.
            if (node.type == RemoteFileNodeType::directory)
                action = [this, node] { m_model.detail().navigateToDirectory(node); };
            else
                action = [this, node] { m_model.detail().loadFileContent(node); };
            // Created without a parent; adding it to the layout makes it a child of the widget
            // that holds the rows, which then owns it.
            m_fileRows->addWidget(new FileNodeRow(node, std::move(action)));
        }
    }

    const bool hasFile = detail.selectedFilePath().has_value();
    m_fileHeader->setVisible(hasFile);
    findChild<QWidget *>(u"fileDivider"_s)->setVisible(hasFile);
    m_filePath->setText(detail.selectedFilePath().value_or(QString()));
    // The same loading flag also covers the folder listing above, so the progress page needs a
    // selected file too. The test comes before the one for content, so older text is not shown
    // under the path of a file that is still loading.
    if (detail.isLoadingContent() && hasFile) {
        m_content->setCurrentIndex(0);
    } else if (detail.fileContent()) {
        // Setting the text again would reset the cursor, the selection and the scroll position, so
        // a refresh caused by something else leaves the editor as it is.
        if (m_text->toPlainText() != *detail.fileContent())
            m_text->setPlainText(*detail.fileContent());
        m_content->setCurrentWidget(m_text);
    } else {
        m_content->setCurrentWidget(m_placeholder);
    }
}

void RemoteRepoDetailView::refreshLists()
{
    const RemoteRepoDetailModel &detail = m_model.detail();
    // The copy is replaced first and the rows are then built from it. It starts empty, so a first
    // result without entries builds nothing and only the page choice below changes.
    if (m_shownPRs != detail.pullRequests()) {
        m_shownPRs = detail.pullRequests();
        RemoteStyle::clearLayoutLater(m_prRows);
        for (const RemotePullRequest &pr : m_shownPRs)
            m_prRows->addWidget(prRow(m_model, pr, nullptr));
    }
    // Loading comes first here, even when rows exist, unlike in the file listing. Once loading is
    // over, an empty list gives page 1 and a list of three gives page 2.
    m_prPages->setCurrentIndex(detail.isLoadingPRs() ? 0 : (m_shownPRs.isEmpty() ? 1 : 2));
    if (m_shownIssues != detail.issues()) {
        m_shownIssues = detail.issues();
        RemoteStyle::clearLayoutLater(m_issueRows);
        for (const RemoteIssue &issue : m_shownIssues)
            m_issueRows->addWidget(issueRow(m_model, issue, nullptr));
    }
    m_issuePages->setCurrentIndex(detail.isLoadingIssues() ? 0 : (m_shownIssues.isEmpty() ? 1 : 2));
}

} // namespace orv

#include "moc_RemoteRepoDetailView.cpp"
