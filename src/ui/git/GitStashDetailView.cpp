/*
 * Builds a dialog for one stash, identified by its index, and redraws it from the refs model's
 * stash list and details cache. The constructor lays out three stacked pages and connects the
 * model's signals to refresh(), which picks the page and fills it. The first show event requests
 * the details, and their arrival comes back through those same signals, so nothing here waits on a
 * load. Pop, drop and reload are handed to the model, and each entry point first checks that the
 * model still exists.
 */
#include "ui/git/GitStashDetailView.h"

#include "git/GitRefsModel.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/git/GitColors.h"
#include "ui/git/GitDiffLogic.h"
#include "ui/git/GitPatchView.h"
#include "ui/git/GitStagingLogic.h"
#include "ui/git/GitWidgets.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv {

namespace W = GitWidgets;

GitStashDetailView::GitStashDetailView(GitRefsModel *refs, qint64 index, QWidget *parent)
    : QDialog(parent), m_refs(refs), m_index(index)
{
    setMinimumSize(720, 480);
    resize(900, 620);
    setWindowTitle(QStringLiteral("stash@{%1}").arg(index));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(14, 14, 14, 14);
    header->setSpacing(10);
    header->addWidget(W::symbol(QStringLiteral("tray.full"), 15, GitColors::purple(), this));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = W::text(QStringLiteral("stash@{%1}").arg(index), 13, OrvTheme::textPrimary(), this, QFont::DemiBold, true);
    titles->addWidget(m_title);
    m_message = W::text({}, 11, OrvTheme::textSecondary(), this);
    m_message->setWordWrap(true);
    // Caps a wrapped message at two text lines plus 2 pixels: a line spacing of 14 gives 30. A
    // longer message is cut off rather than pushing the body down.
    m_message->setMaximumHeight(QFontMetrics(m_message->font()).lineSpacing() * 2 + 2);
    titles->addWidget(m_message);
    header->addLayout(titles, 1);
    m_copy = new QToolButton(this);
    m_copy->setAutoRaise(true);
    m_copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_copy->setFont(W::font(11));
    connect(m_copy, &QToolButton::clicked, this, &GitStashDetailView::copyPatch);
    header->addWidget(m_copy);
    auto *actions = W::textButton(QStringLiteral("ellipsis.circle"), QStringLiteral("Ações"), 11, OrvTheme::textSecondary(), this);
    actions->setFixedWidth(80);
    actions->setPopupMode(QToolButton::InstantPopup);
    // The tool button does not take ownership in setMenu(), so parenting the menu to it is what
    // frees it with the dialog.
    auto *menu = new QMenu(actions);
    menu->addAction(QStringLiteral("Aplicar (pop)"), this, &GitStashDetailView::pop);
    QAction *dropAction = menu->addAction(QStringLiteral("Remover (drop)"), this, &GitStashDetailView::drop);
    dropAction->setProperty("destructive", true);
    actions->setMenu(menu);
    header->addWidget(actions);
    header->addWidget(W::sheetCloseButton(this));
    column->addLayout(header);
    column->addWidget(W::divider(Qt::Horizontal, this));

    // Pages must be added in the order of the State enum (loading 0, details 1, missing 2),
    // because state() and refresh() cast between the enum and the page index.
    m_stack = new QStackedWidget(this);
    // Loading.
    m_stack->addWidget(W::waitingPage(QStringLiteral("Carregando diff…"), 11, 8, m_stack));
    // Details.
    auto *split = new QSplitter(Qt::Horizontal, m_stack);
    auto *files = new QWidget(split);
    W::fill(files, withAlpha(OrvTheme::surface(), 0.4));
    files->setMinimumWidth(200);
    files->setMaximumWidth(320);
    auto *filesColumn = new QVBoxLayout(files);
    filesColumn->setContentsMargins(0, 0, 0, 0);
    filesColumn->setSpacing(0);
    m_filesHeading = W::text({}, 9, OrvTheme::textSecondary(), files, QFont::DemiBold);
    m_filesHeading->setContentsMargins(12, 8, 12, 8);
    filesColumn->addWidget(m_filesHeading);
    filesColumn->addWidget(W::divider(Qt::Horizontal, files));
    m_files = new QListWidget(files);
    m_files->setFrameShape(QFrame::NoFrame);
    m_files->setSelectionMode(QAbstractItemView::NoSelection);
    // Eliding on the left keeps the file name at the end of a long path readable; the tooltip set
    // in refresh() carries the full path.
    m_files->setTextElideMode(Qt::ElideLeft);
    m_files->setFont(W::font(11, QFont::Normal, true));
    filesColumn->addWidget(m_files, 1);
    split->addWidget(files);
    // Page 0 is the patch and page 1 the empty text; refresh() and showsEmptyPatch() use these
    // numbers directly.
    m_patchStack = new QStackedWidget(split);
    m_patch = new GitPatchView(m_patchStack);
    m_patch->setMetrics(11, 0, 6, 1);
    m_patch->setContentMargin(8);
    m_patchStack->addWidget(m_patch);
    QLabel *empty = W::text(QStringLiteral("(diff vazio)"), 11, OrvTheme::textSecondary(), m_patchStack);
    empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    empty->setContentsMargins(12, 12, 12, 12);
    m_patchStack->addWidget(empty);
    split->addWidget(m_patchStack);
    // The two widths add up to the initial 900, and 240 lies inside the file column's 200 to 320
    // limits.
    split->setSizes({240, 660});
    m_stack->addWidget(split);
    // Missing.
    auto *missing = new QWidget(m_stack);
    auto *missingColumn = new QVBoxLayout(missing);
    missingColumn->setSpacing(8);
    missingColumn->addStretch(1);
    missingColumn->addWidget(W::text(QStringLiteral("Sem dados para este stash."), 12, OrvTheme::textSecondary(), missing), 0,
                             Qt::AlignHCenter);
    auto *reload = new QPushButton(QStringLiteral("Recarregar"), missing);
    connect(reload, &QPushButton::clicked, this, &GitStashDetailView::reloadDetails);
    missingColumn->addWidget(reload, 0, Qt::AlignHCenter);
    missingColumn->addStretch(1);
    m_stack->addWidget(missing);
    column->addWidget(m_stack, 1);

    // Both signals are needed: the message comes from the stash list, while the files and patch
    // come from the details cache.
    if (m_refs) {
        connect(m_refs, &GitRefsModel::stashDetailsChanged, this, &GitStashDetailView::refresh);
        connect(m_refs, &GitRefsModel::refsChanged, this, &GitStashDetailView::refresh);
    }
    updateCopyLabel();
    refresh();
}

void GitStashDetailView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once, so the flag limits the automatic load to the first
    // time; later loads go through reloadDetails().
    if (!m_started && m_refs) {
        m_started = true;
        m_refs->loadStashDetails(m_index, false);
    }
}

GitStashDetailView::State GitStashDetailView::state() const
{
    return State(m_stack->currentIndex());
}

void GitStashDetailView::refresh()
{
    // With the model gone, the dialog keeps whatever it last displayed.
    if (!m_refs)
        return;
    const GitRefsModel &model = *m_refs;
    // Starts from a hidden label, so a stash that is no longer in the list leaves no stale message
    // or blank gap.
    m_message->clear();
    m_message->hide();
    for (const GitStash &stash : model.stashes()) {
        if (stash.id == m_index) {
            m_message->setText(stash.message);
            m_message->show();
            break;
        }
    }
    const auto cached = model.stashDetailsCache().constFind(m_index);
    const bool hasDetails = cached != model.stashDetailsCache().constEnd();
    m_copy->setVisible(hasDetails && !cached->rawDiff.isEmpty());
    if (!hasDetails) {
        // No cached details means either a load in progress or nothing to show; only the second
        // page offers the reload button.
        m_stack->setCurrentIndex(int(model.loadingStashDetails().contains(m_index) ? State::loading : State::missing));
        return;
    }
    m_stack->setCurrentIndex(int(State::details));
    const GitStashDetails &details = *cached;
    m_filesHeading->setText(QStringLiteral("ARQUIVOS · %1").arg(details.files.size()));
    m_files->clear();
    for (const GitFileStatus &file : details.files) {
        // Passing the list as parent appends the item and gives the list ownership, so the clear()
        // above deletes the previous ones.
        auto *item = new QListWidgetItem(symbolIcon(GitStagingLogic::statusSymbol(file.status),
                                                    GitColors::named(GitStagingLogic::statusColorName(file.status))),
                                         file.path, m_files);
        item->setToolTip(file.path);
    }
    if (details.rawDiff.isEmpty()) {
        m_patchStack->setCurrentIndex(1);
    } else {
        // Rows are rebuilt only when the patch text differs from the last one set, since refresh()
        // also runs on signals that leave this stash's diff unchanged.
        if (m_shownDiff != details.rawDiff) {
            m_shownDiff = details.rawDiff;
            m_patch->setRows(GitDiffLogic::rawRows(details.rawDiff));
        }
        m_patchStack->setCurrentIndex(0);
    }
}

QString GitStashDetailView::titleText() const
{
    return m_title->text();
}

QString GitStashDetailView::messageText() const
{
    // Tests isHidden() rather than isVisible(), which would be false for every label until the
    // dialog itself is on screen.
    return m_message->isHidden() ? QString() : m_message->text();
}

QString GitStashDetailView::filesHeadingText() const
{
    return m_filesHeading->text();
}

bool GitStashDetailView::showsEmptyPatch() const
{
    return m_patchStack->currentIndex() == 1;
}

void GitStashDetailView::updateCopyLabel()
{
    const QColor color = m_copied ? OrvTheme::green() : OrvTheme::textSecondary();
    m_copy->setText(m_copied ? QStringLiteral("Copiado!") : QStringLiteral("Copiar diff"));
    m_copy->setIcon(QIcon(symbolPixmap(m_copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), 12, color,
                                       devicePixelRatioF())));
    QPalette palette = m_copy->palette();
    palette.setColor(QPalette::ButtonText, color);
    m_copy->setPalette(palette);
}

void GitStashDetailView::copyPatch()
{
    if (!m_refs)
        return;
    // Looks the patch up again instead of relying on the button being hidden, because this method
    // is public and can be called in any state.
    const auto cached = m_refs->stashDetailsCache().constFind(m_index);
    if (cached == m_refs->stashDetailsCache().constEnd() || cached->rawDiff.isEmpty())
        return;
    QApplication::clipboard()->setText(cached->rawDiff);
    m_copied = true;
    updateCopyLabel();
    // Using the dialog as context cancels the callback if it is destroyed before the 1500 ms pass.
    QTimer::singleShot(kCopyFeedbackMs, this, [this] {
        m_copied = false;
        updateCopyLabel();
    });
}

void GitStashDetailView::pop()
{
    if (!m_refs)
        return;
    // The dialog closes from the callback, not right after the request. The callback may outlive
    // the dialog, so it holds a QPointer and does nothing once that is null.
    m_refs->stashPop(m_index, [self = QPointer<GitStashDetailView>(this)] {
        if (self)
            self->accept();
    });
}

void GitStashDetailView::drop()
{
    if (!m_refs)
        return;
    m_refs->stashDrop(m_index, [self = QPointer<GitStashDetailView>(this)] {
        if (self)
            self->accept();
    });
}

void GitStashDetailView::reloadDetails()
{
    // Passes true where the first show passes false, so an explicit reload is a different request
    // from the automatic one.
    if (m_refs)
        m_refs->loadStashDetails(m_index, true);
}

} // namespace orv

#include "moc_GitStashDetailView.cpp"
