/*
 * Builds the staging area: a notice about the repository's programs, an unstaged and a staged
 * panel side by side, and a commit bar below. User actions go to the staging model or the view
 * model, whose change signals lead back to refreshLists, refreshBar, refreshNotice and
 * refreshDiffSheet, which copy the model's state into the widgets. The two selections live in the
 * view and are handed to the panels together with the files. The panels take drops and pass them
 * to the view, which checks them and asks the model to move the paths.
 */
#include "ui/git/GitStagingView.h"

#include "git/GitProgramNoticeStore.h"
#include "git/GitRefsModel.h"
#include "git/GitStagingModel.h"
#include "git/GitViewModel.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/git/GitColors.h"
#include "ui/git/GitDiffView.h"
#include "ui/git/GitFileListView.h"
#include "ui/git/GitProgramNoticeLogic.h"
#include "ui/git/GitWidgets.h"

#include <QDialog>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orv {

namespace W = GitWidgets;
namespace SL = GitStagingLogic;

namespace {

// The colour is written with its alpha, so the half-transparent grey of a disabled button survives
// in the style sheet.
QString buttonStyle(const QColor &fill)
{
    return QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 6px;"
                          " padding: 6px 8px; }")
        .arg(fill.name(QColor::HexArgb));
}

// The two stretches, above and below, keep the icon and text vertically centred whatever height
// the page gets.
QWidget *emptyState(const QString &text, bool dropZone, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setSpacing(6);
    column->addStretch(1);
    if (dropZone)
        column->addWidget(W::symbol(QStringLiteral("arrow.right.doc.on.clipboard"), 20,
                                    withAlpha(OrvTheme::textSecondary(), 0.3), box),
                          0, Qt::AlignHCenter);
    QLabel *label = W::text(text, 11, withAlpha(OrvTheme::textSecondary(), 0.6), box);
    label->setObjectName(QStringLiteral("emptyText"));
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

} // namespace

// ---- GitStagingPanel ---------------------------------------------------------------

GitStagingPanel::GitStagingPanel(bool isStaged, GitStagingView *owner, GitFileListView *list, QWidget *parent)
    : QWidget(parent), m_isStaged(isStaged), m_owner(owner), m_list(list)
{
    // Without this Qt would not deliver the drag and drop events handled below.
    setAcceptDrops(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(8, 4, 8, 4);
    m_title = W::text({}, 11, OrvTheme::textSecondary(), this, QFont::DemiBold);
    header->addWidget(m_title);
    header->addStretch(1);
    m_selectionButton = new QPushButton(this);
    m_selectionButton->setFont(W::font(10));
    if (isStaged)
        m_selectionButton->setFlat(false);
    else
        m_selectionButton->setStyleSheet(buttonStyle(OrvTheme::accent()));
    // The owner is the context object, so the connection ends with it and the captured pointer is
    // not used afterwards.
    connect(m_selectionButton, &QPushButton::clicked, owner,
            [owner, isStaged] { isStaged ? owner->unstageSelected() : owner->stageSelected(); });
    header->addWidget(m_selectionButton);
    m_allButton = W::textButton({}, isStaged ? QStringLiteral("Unstage All") : QStringLiteral("Stage All"), 10,
                                isStaged ? OrvTheme::orange() : OrvTheme::accent(), this);
    header->addWidget(m_allButton);
    column->addLayout(header);
    column->addWidget(W::divider(Qt::Horizontal, this));
    m_stack = new QStackedWidget(this);
    // The page order matters: the empty text is page 0 and the list page 1, and refreshContent and
    // showsEmptyText count on those indexes.
    m_stack->addWidget(isStaged ? emptyState(QStringLiteral("Arraste arquivos aqui para stage"), true, this)
                                : emptyState(QStringLiteral("Nenhum arquivo modificado"), false, this));
    m_stack->addWidget(list);
    column->addWidget(m_stack, 1);
}

void GitStagingPanel::setFiles(const QList<GitFileStatus> &files, const QSet<QString> &selection)
{
    // Stored before refreshContent runs, which picks the page from this count.
    m_count = files.size();
    m_title->setText((m_isStaged ? QStringLiteral("Staged (%1)") : QStringLiteral("Unstaged (%1)")).arg(files.size()));
    m_selectionButton->setText((m_isStaged ? QStringLiteral("Unstage %1 sel.") : QStringLiteral("Stage %1 sel."))
                                   .arg(selection.size()));
    // The button that acts on the selection appears once at least one path is selected; the
    // whole-list button stays in place and is merely disabled for an empty list.
    m_selectionButton->setVisible(!selection.isEmpty());
    m_allButton->setEnabled(!files.isEmpty());
    m_list->setFiles(files);
    m_list->setSelection(selection);
    refreshContent();
}

QSize GitStagingPanel::sizeHint() const
{
    // The width stays as the layout reports it; the height is replaced. Items 0 and 1 must remain
    // the header and the divider: with heights 26 and 1, rows of 20 and a frame of 1, the result
    // is 27 + kPreferredRows * 20 + 2.
    QSize hint = QWidget::sizeHint();
    // The header row and its divider, then the rows.
    const int above = layout()->itemAt(0)->sizeHint().height() + layout()->itemAt(1)->sizeHint().height();
    // Exactly that: a scroll area's own hint is taller, and would take the graph's room.
    hint.setHeight(above + kPreferredRows * m_list->rowHeight() + 2 * m_list->frameWidth());
    return hint;
}

QString GitStagingPanel::titleText() const
{
    return m_title->text();
}

bool GitStagingPanel::showsEmptyText() const
{
    return m_stack->currentIndex() == 0;
}

void GitStagingPanel::refreshContent()
{
    // A drag over an empty list hides its text and shows the (empty) list instead.
    m_stack->setCurrentIndex(m_count == 0 && !m_dropTargeted ? 0 : 1);
}

void GitStagingPanel::setDropTargeted(bool targeted)
{
    // Repeated calls with the same value cost neither a page change nor a repaint.
    if (m_dropTargeted == targeted)
        return;
    m_dropTargeted = targeted;
    refreshContent();
    update();
}

void GitStagingPanel::dragEnterEvent(QDragEnterEvent *event)
{
    // Just the type is tested here; the repository, the side and the paths are checked at the
    // drop, so a drag from another tab can still highlight the panel.
    if (!event->mimeData()->hasFormat(QString::fromLatin1(SL::kMimeType)))
        return event->ignore();
    event->acceptProposedAction();
    setDropTargeted(true);
}

void GitStagingPanel::dragMoveEvent(QDragMoveEvent *event)
{
    // Qt sends moves to a widget that accepted the enter event, so the type is not tested again.
    event->acceptProposedAction();
}

void GitStagingPanel::dragLeaveEvent(QDragLeaveEvent *)
{
    setDropTargeted(false);
}

void GitStagingPanel::dropEvent(QDropEvent *event)
{
    // A drop is not followed by a leave event, so the highlight has to be removed here.
    setDropTargeted(false);
    event->acceptProposedAction();
    m_owner->handleDrop(event->mimeData(), m_isStaged);
}

void GitStagingPanel::paintEvent(QPaintEvent *)
{
    if (!m_dropTargeted)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The pen is 2 pixels wide and centred on the path; moving the path in by 1 keeps the outline
    // from being clipped at the widget's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    painter.strokePath(path, QPen(withAlpha(m_isStaged ? OrvTheme::accent() : OrvTheme::orange(), 0.6), 2));
}

// ---- GitStagingView ----------------------------------------------------------------

GitStagingView::GitStagingView(GitViewModel *viewModel, GitMessageModelSource messageModel,
                               GitProgramNoticeStore *notices, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel), m_staging(viewModel ? &viewModel->staging() : nullptr), m_notices(notices), m_messageModel(std::move(messageModel))
{
    // The constructor builds the widgets from top to bottom, connects them to the models, and then
    // calls the refresh methods once to fill them in.
    W::fill(this, OrvTheme::bg());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The notice, the header and the lists scroll as one when a short tab cannot hold
    // them all: the notice's wrapped text then shows whole instead of being cut off. The
    // commit bar stays below, outside the scroll.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("gitStagingScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which lets the notice's text wrap; with the
    // horizontal bar off, it could not be scrolled sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *scrolled = new QWidget(scroll);
    W::fill(scrolled, OrvTheme::bg());
    auto *column = new QVBoxLayout(scrolled);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    scroll->setWidget(scrolled);
    outer->addWidget(scroll, 1);

    // The repository's own programs, named once per set: the commands given here run
    // them. Plain text: names and commands come from the repository.
    m_notice = new QWidget(this);
    m_notice->setObjectName(QStringLiteral("gitProgramNotice"));
    W::fill(m_notice, withAlpha(OrvTheme::orange(), 0.12));
    auto *noticeRow = new QHBoxLayout(m_notice);
    noticeRow->setContentsMargins(12, 8, 12, 8);
    noticeRow->setSpacing(8);
    auto *noticeIcon = W::symbol(QStringLiteral("exclamationmark.triangle.fill"), 13, OrvTheme::orange(), m_notice);
    noticeRow->addWidget(noticeIcon, 0, Qt::AlignTop);
    auto *noticeColumn = new QVBoxLayout;
    noticeColumn->setSpacing(2);
    m_noticeTitle = W::text(QString(), 11, OrvTheme::textPrimary(), m_notice, QFont::DemiBold);
    m_noticeText = W::text(QString(), 10, OrvTheme::textSecondary(), m_notice);
    for (QLabel *label : {m_noticeTitle, m_noticeText}) {
        // Plain text is set explicitly because a QLabel otherwise guesses the format and could
        // render a name that looks like markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    m_noticeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    noticeColumn->addWidget(m_noticeTitle);
    noticeColumn->addWidget(m_noticeText);
    noticeRow->addLayout(noticeColumn, 1);
    m_noticeButton = new QPushButton(QStringLiteral("Entendi"), m_notice);
    m_noticeButton->setCursor(Qt::PointingHandCursor);
    noticeRow->addWidget(m_noticeButton, 0, Qt::AlignVCenter);
    column->addWidget(m_notice);
    // Hidden until refreshNotice finds something to say.
    m_notice->hide();
    connect(m_noticeButton, &QPushButton::clicked, this, [this] {
        // The report is read at the click, so what gets acknowledged is the set the view model
        // holds now, stored under its repository. Without a store the notice is still hidden, but
        // nothing remembers it.
        if (m_viewModel && m_viewModel->repositoryPrograms() && m_notices) {
            const GitRepoProgramsReport &report = *m_viewModel->repositoryPrograms();
            m_notices->acknowledge(report.repository, report.fingerprint());
        }
        m_notice->hide();
    });
    // An acknowledgement signalled by the store makes this view decide again, wherever it was
    // given.
    if (m_notices)
        connect(m_notices, &GitProgramNoticeStore::acknowledgedChanged, this, &GitStagingView::refreshNotice);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 6, 12, 6);
    header->setSpacing(6);
    header->addWidget(W::symbol(QStringLiteral("checklist"), 12, OrvTheme::accent(), this));
    header->addWidget(W::text(QStringLiteral("Staging Area"), 12, OrvTheme::textPrimary(), this, QFont::DemiBold));
    header->addStretch(1);
    header->addWidget(W::text(QStringLiteral("Arraste arquivos entre painéis ou use Shift/Ctrl+clique para multi-select"), 9,
                              withAlpha(OrvTheme::textSecondary(), 0.5), this));
    m_spinner = new MiniSpinner(this);
    header->addWidget(m_spinner);
    column->addLayout(header);
    column->addWidget(W::divider(Qt::Horizontal, this));

    // Builds either list from the same code. The captured flag chooses the direction: a double
    // click or the selection entry stages a row of the unstaged list and unstages a row of the
    // staged one, and a diff is loaded for the matching side.
    const auto makeList = [this](bool staged) {
        GitFileListView::Callbacks callbacks;
        // The file handed over is not used; click looks it up again by index in the model's
        // current list.
        callbacks.onTap = [this, staged](const GitFileStatus &, qsizetype index, SL::ClickModifiers modifiers) {
            click(staged, index, modifiers);
        };
        callbacks.onDoubleTap = [this, staged](const GitFileStatus &file) {
            if (!m_staging)
                return;
            staged ? m_staging->unstageFiles({file}) : m_staging->stageFiles({file});
        };
        callbacks.onViewDiff = [this, staged](const GitFileStatus &file) {
            if (m_staging)
                m_staging->loadDiff(file, staged);
        };
        callbacks.onSelectionAction = [this, staged] { staged ? unstageSelected() : stageSelected(); };
        auto *list = new GitFileListView(staged, std::move(callbacks), this);
        list->setMinimumHeight(2 * list->rowHeight()); // two rows stay in view in a short window
        return list;
    };
    auto *lists = new QHBoxLayout;
    lists->setSpacing(0);
    // The lists are made with the view as parent, and each panel's constructor then moves its list
    // into its own stack.
    m_unstagedPanel = new GitStagingPanel(false, this, makeList(false), this);
    m_stagedPanel = new GitStagingPanel(true, this, makeList(true), this);
    lists->addWidget(m_unstagedPanel, 1);
    lists->addWidget(W::divider(Qt::Vertical, this));
    lists->addWidget(m_stagedPanel, 1);
    column->addLayout(lists, 1);
    outer->addWidget(W::divider(Qt::Horizontal, this));

    // The whole-list buttons belong to the panels, but their action is set here because the view
    // holds the model.
    connect(m_unstagedPanel->wholeListButton(), &QToolButton::clicked, this, [this] {
        if (m_staging)
            m_staging->stageAll();
    });
    connect(m_stagedPanel->wholeListButton(), &QToolButton::clicked, this, [this] {
        if (m_staging)
            m_staging->unstageAll();
    });

    // The commit bar.
    auto *bar = new QWidget(this);
    W::fill(bar, OrvTheme::surface());
    auto *barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(0, 0, 0, 0);
    barColumn->setSpacing(0);
    auto *messageRow = new QHBoxLayout;
    messageRow->setContentsMargins(12, 8, 12, 6);
    messageRow->setSpacing(6);
    m_message = new QLineEdit(bar);
    m_message->setPlaceholderText(QStringLiteral("Mensagem do commit..."));
    m_message->setFont(W::font(12));
    m_message->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 0.5px solid %2; border-radius: 6px;"
                                            " padding: 6px 8px; }")
                                 .arg(OrvTheme::surface().name(QColor::HexArgb), OrvTheme::border().name(QColor::HexArgb)));
    messageRow->addWidget(m_message, 1);
    m_generate = W::textButton(QStringLiteral("sparkles"), QStringLiteral("IA"), 10, OrvTheme::accent(), bar);
    m_generate->setToolTip(QStringLiteral("Gerar mensagem de commit com IA"));
    m_generate->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 0.5px solid %2; border-radius: 6px;"
                                             " padding: 6px 10px; }")
                                  .arg(withAlpha(OrvTheme::accent(), 0.12).name(QColor::HexArgb),
                                       withAlpha(OrvTheme::accent(), 0.3).name(QColor::HexArgb)));
    messageRow->addWidget(m_generate);
    barColumn->addLayout(messageRow);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(12, 0, 12, 8);
    buttonRow->setSpacing(6);
    m_commit = new QPushButton(symbolIcon(QStringLiteral("checkmark.circle.fill"), Qt::white), QStringLiteral("Commit"), bar);
    m_commit->setToolTip(QStringLiteral("Commit local (Ctrl+Return)"));
    m_commit->setCursor(Qt::PointingHandCursor);
    // "&&" shows one ampersand: a single one would make "P" a mnemonic.
    m_commitPush = new QPushButton(symbolIcon(QStringLiteral("arrow.up.circle.fill"), Qt::white),
                                   QStringLiteral("Commit && Push"), bar);
    m_commitPush->setToolTip(QStringLiteral("Commit + Push"));
    m_commitPush->setCursor(Qt::PointingHandCursor);
    m_push = W::iconButton(QStringLiteral("arrow.up.circle.fill"), 18, OrvTheme::accent(), QStringLiteral("Push"), 30, bar);
    buttonRow->addWidget(m_commit, 1);
    buttonRow->addWidget(m_commitPush, 1);
    buttonRow->addWidget(m_push);
    barColumn->addLayout(buttonRow);
    // The bar is never squeezed: the tab makes room for it (and two rows of each list).
    bar->setMinimumHeight(bar->sizeHint().height());
    outer->addWidget(bar);

    // textEdited fires for the user's typing and not for setText, so the text refreshBar writes is
    // not sent back to the model.
    connect(m_message, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_staging)
            m_staging->setCommitMessage(text);
    });
    // Return commits whatever the buttons say: the view model checks the message.
    connect(m_message, &QLineEdit::returnPressed, this, [this] {
        if (m_staging)
            m_staging->commitChanges();
    });
    connect(m_commit, &QPushButton::clicked, this, [this] {
        if (m_staging)
            m_staging->commitChanges();
    });
    connect(m_commitPush, &QPushButton::clicked, this, [this] {
        if (m_staging)
            m_staging->commitAndPush();
    });
    connect(m_push, &QToolButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->refs().push();
    });
    connect(m_generate, &QToolButton::clicked, this, &GitStagingView::generateMessage);

    // Without models the view still builds, and its buttons do nothing since their handlers test
    // for null.
    if (m_viewModel && m_staging) {
        // A new status changes both the rows and the commit buttons, because the buttons depend on
        // whether anything is staged.
        connect(m_staging, &GitStagingModel::statusChanged, this, [this] {
            refreshLists();
            refreshBar();
        });
        connect(m_viewModel, &GitViewModel::repositoryChanged, this, &GitStagingView::refreshLists);
        // The spinner follows the view model's loading state, which is separate from the busy
        // state shown in the commit bar.
        connect(m_viewModel, &GitViewModel::loadingChanged, this,
                [this] { m_spinner->setVisible(m_viewModel && m_viewModel->isLoading()); });
        connect(m_staging, &GitStagingModel::commitMessageChanged, this, &GitStagingView::refreshBar);
        connect(m_staging, &GitStagingModel::busyChanged, this, &GitStagingView::refreshBar);
        connect(m_staging, &GitStagingModel::fileDiffChanged, this, &GitStagingView::refreshDiffSheet);
        connect(m_viewModel, &GitViewModel::repositoryProgramsChanged, this, &GitStagingView::refreshNotice);
    }
    // The signals report changes, so the state that already exists is read once here; a view
    // opened on a loaded repository is filled at once.
    m_spinner->setVisible(m_viewModel && m_viewModel->isLoading());
    refreshLists();
    refreshBar();
    refreshNotice();
}

// Shows, updates or hides the notice from the current report and the stored acknowledgement; it
// can be called at any time and in any order.
void GitStagingView::refreshNotice()
{
    if (!m_viewModel)
        return;
    const std::optional<GitRepoProgramsReport> &report = m_viewModel->repositoryPrograms();
    // The acknowledgement is looked up under the report's own repository, the same key the button
    // stores it with. Without a store this stays empty, and a report that names programs is shown.
    const std::optional<QString> seen = report && m_notices ? m_notices->acknowledged(report->repository) : std::nullopt;
    const std::optional<GitProgramNoticeLogic::Notice> notice = GitProgramNoticeLogic::notice(report, seen);
    if (!notice) {
        m_notice->hide();
        return;
    }
    m_noticeTitle->setText(notice->title);
    m_noticeText->setText(notice->text);
    m_notice->setToolTip(notice->details);
    m_notice->show();
}

// The sheet is a child of this view and would otherwise be deleted by the base class, after the
// members its handlers use are gone.
GitStagingView::~GitStagingView()
{
    if (m_diffSheet)
        delete m_diffSheet.data();
}

QDialog *GitStagingView::diffSheet() const
{
    return m_diffSheet;
}

bool GitStagingView::showsSpinner() const
{
    // isHidden tells the spinner's own flag; isVisible would also be false whenever the view or
    // its window is not shown.
    return !m_spinner->isHidden();
}

// Copies the model's two file lists and the view's two selections into the panels. It is the
// common last step after a click, a finished stage or a status change.
void GitStagingView::refreshLists()
{
    if (!m_viewModel || !m_staging)
        return;
    m_unstagedPanel->list()->setRepoPath(m_viewModel->repoPath());
    m_stagedPanel->list()->setRepoPath(m_viewModel->repoPath());
    m_unstagedPanel->setFiles(m_staging->unstagedFiles(), m_unstaged.paths);
    m_stagedPanel->setFiles(m_staging->stagedFiles(), m_staged.paths);
}

void GitStagingView::refreshBar()
{
    if (!m_staging)
        return;
    const GitStagingModel &model = *m_staging;
    // setText moves the cursor to the end of the line. While the user types, the model already
    // holds the same text, so the comparison leaves the cursor where it is.
    if (m_message->text() != model.commitMessage())
        m_message->setText(model.commitMessage());
    const bool commitOff = SL::commitDisabled(model.stagedFiles(), model.commitMessage());
    m_commit->setEnabled(!commitOff);
    // The style sheet has no rule for the disabled state, so the fill is chosen and set again with
    // each change.
    m_commit->setStyleSheet(buttonStyle(commitOff ? withAlpha(GitColors::gray(), 0.5) : OrvTheme::accent()));
    // This has the commit button's conditions plus a running commit and push, during which the
    // plain commit button can remain enabled.
    const bool pushOff = SL::commitAndPushDisabled(model.stagedFiles(), model.commitMessage(), model.isCommitPushing());
    m_commitPush->setEnabled(!pushOff);
    m_commitPush->setStyleSheet(buttonStyle(pushOff ? withAlpha(GitColors::gray(), 0.5) : OrvTheme::green()));
    // The icon is removed while the commit and push runs and comes back with the next refresh
    // after it ends.
    m_commitPush->setIcon(model.isCommitPushing() ? QIcon()
                                                  : symbolIcon(QStringLiteral("arrow.up.circle.fill"), Qt::white));
    const bool generateOff = SL::generateDisabled(model.stagedFiles(), model.isGeneratingMessage());
    m_generate->setEnabled(!generateOff);
    // The ellipsis marks a message being generated; the button is disabled for that time.
    m_generate->setText(model.isGeneratingMessage() ? QStringLiteral("IA…") : QStringLiteral("IA"));
}

void GitStagingView::click(bool staged, qsizetype index, SL::ClickModifiers modifiers)
{
    if (!m_staging)
        return;
    const QList<GitFileStatus> &files = staged ? m_staging->stagedFiles() : m_staging->unstagedFiles();
    // The index comes from the list widget and is checked against the model's current list before
    // it is used.
    if (index < 0 || index >= files.size())
        return;
    // The two sides keep separate selections and anchors, so a click in one list leaves the
    // other's selection alone.
    SL::handleClick(files.at(index), index, files, modifiers, staged ? m_staged : m_unstaged);
    refreshLists();
}

// Stages the selected rows in list order. The selection is cleared in the completion callback, not
// here, so the rows stay marked while the work is under way.
void GitStagingView::stageSelected()
{
    if (!m_staging)
        return;
    const QList<GitFileStatus> files = SL::selectedFiles(m_staging->unstagedFiles(), m_unstaged.paths);
    // The callback may run after the view is gone; the guarded pointer is then null and nothing is
    // touched.
    m_staging->stageFiles(files, [self = QPointer<GitStagingView>(this)] {
        if (!self)
            return;
        // The anchor is kept: a later Shift click extends from it if its path is still listed, and
        // otherwise acts as a click without Shift.
        self->m_unstaged.paths.clear();
        self->refreshLists();
    });
}

void GitStagingView::unstageSelected()
{
    if (!m_staging)
        return;
    // The mirror of stageSelected, with the staged list and its own selection.
    const QList<GitFileStatus> files = SL::selectedFiles(m_staging->stagedFiles(), m_staged.paths);
    m_staging->unstageFiles(files, [self = QPointer<GitStagingView>(this)] {
        if (!self)
            return;
        self->m_staged.paths.clear();
        self->refreshLists();
    });
}

// Returns true when the drop was valid and handed to the model, before the move has finished;
// false means nothing was started.
bool GitStagingView::handleDrop(const QMimeData *mime, bool targetIsStaged)
{
    if (!m_viewModel || !m_staging)
        return false;
    // The files come from the side opposite the target: a drop on the staged panel is checked
    // against the unstaged list.
    const QList<GitFileStatus> &source = targetIsStaged ? m_staging->unstagedFiles() : m_staging->stagedFiles();
    const std::optional<SL::Drop> drop = SL::readDrop(mime, m_viewModel->repoPath(), targetIsStaged, source);
    if (!drop)
        return false;
    QPointer<GitStagingView> self(this);
    if (targetIsStaged) {
        m_staging->stagePaths(drop->paths, [self] {
            if (self) {
                // The source list loses its whole selection, even when the dragged row was not
                // part of it.
                self->m_unstaged.paths.clear();
                self->refreshLists();
            }
        });
    } else {
        m_staging->unstagePaths(drop->paths, [self] {
            if (self) {
                // For a move out of the staged list, it is the staged selection that is cleared.
                self->m_staged.paths.clear();
                self->refreshLists();
            }
        });
    }
    return true;
}

void GitStagingView::generateMessage()
{
    if (!m_staging || !m_messageModel)
        return;
    // The source is asked at the click, so the message is generated with the model that is current
    // then, not the one from when the view was built.
    const std::optional<GitMessageModel> model = m_messageModel();
    if (!model)
        return; // no active tab: nothing happens
    m_staging->generateCommitMessage(model->router, model->provider, model->model);
}

// Brings the dialog in line with the model: no diff to show takes the sheet down, and otherwise a
// new sheet replaces the one that is open. Closing goes through the model's closeDiff, both from
// the diff view and from the window.
void GitStagingView::refreshDiffSheet()
{
    if (!m_staging)
        return;
    if (!m_staging->isShowingDiff()) {
        if (m_diffSheet) {
            QDialog *sheet = m_diffSheet;
            // Cleared before hide, so a finished signal from hiding no longer matches m_diffSheet
            // and does not call closeDiff again.
            m_diffSheet = nullptr;
            // Deletion waits for the event loop because the request to close can come from a
            // widget inside this very sheet, whose handler is still running.
            sheet->deleteLater();
            sheet->hide();
        }
        return;
    }
    // The old sheet is replaced, not refilled. Once m_diffSheet points to the new one, a late
    // finished signal from the old one fails the comparison below and cannot close the new diff.
    if (m_diffSheet)
        m_diffSheet->deleteLater();
    auto *sheet = new QDialog(this);
    m_diffSheet = sheet;
    sheet->setWindowTitle(QStringLiteral("Diff"));
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<GitStagingModel> model = m_staging;
    // If the model is showing a diff but holds no content, the sheet opens blank; the next
    // fileDiffChanged builds another.
    if (m_staging->selectedFileDiff())
        layout->addWidget(new GitDiffView(*m_staging->selectedFileDiff(), [model] {
            if (model)
                model->closeDiff();
        }, sheet));
    sheet->resize(700, 500);
    // Closed by the window's own means: the view model hears it.
    connect(sheet, &QDialog::finished, this, [this, sheet, model] {
        // The test of isShowingDiff keeps a diff that the model has already closed from being
        // closed a second time.
        if (m_diffSheet == sheet && model && model->isShowingDiff())
            model->closeDiff();
    });
    // open makes the sheet modal to its window and returns at once, so the signal that led here is
    // not held up as it would be by exec.
    sheet->open();
}

} // namespace orv

#include "moc_GitStagingView.cpp"
