/*
 * Lists the changed files beside the patch of the chosen one, and swaps in a loading, failure or
 * empty page as the model's state requires. The model's changed signal runs refresh(), which
 * rewrites the widgets from the model, while a choice in the list only sends its path to the
 * model. m_refreshing stops refresh()'s own selection changes from being sent back as if the user
 * had made them. The first show starts the first load.
 */
#include "ui/git/AgentReviewView.h"

#include "git/AgentReviewModel.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/git/AgentReviewLogic.h"
#include "ui/git/GitColors.h"
#include "ui/git/GitDiffLogic.h"
#include "ui/git/GitPatchView.h"
#include "ui/git/GitWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv {

namespace W = GitWidgets;
namespace R = AgentReviewLogic;

AgentReviewView::AgentReviewView(AgentReviewModel *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    W::fill(this, OrvTheme::bg());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(14, 10, 14, 10);
    header->setSpacing(10);
    header->addWidget(W::symbol(QStringLiteral("checkmark.seal"), 13, OrvTheme::accent(), this));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addWidget(W::text(QStringLiteral("Revisar mudanças do agente"), 13, OrvTheme::textPrimary(), this, QFont::DemiBold));
    m_subtitle = W::text({}, 11, OrvTheme::textSecondary(), this);
    titles->addWidget(m_subtitle);
    header->addLayout(titles);
    header->addStretch(1);
    m_totals = W::text({}, 11, OrvTheme::textSecondary(), this, QFont::Normal, true);
    header->addWidget(m_totals);
    QToolButton *reloadButton = W::iconButton(QStringLiteral("arrow.clockwise"), 12, OrvTheme::textSecondary(),
                                              QStringLiteral("Recarregar o diff"), 24, this);
    connect(reloadButton, &QToolButton::clicked, this, &AgentReviewView::reload);
    header->addWidget(reloadButton);
    column->addLayout(header);
    column->addWidget(W::divider(Qt::Horizontal, this));

    m_stack = new QStackedWidget(this);
    // Takes widgets made without a parent and gives them to the page, which then owns them; the
    // stretches above and below keep the group in the middle.
    const auto centred = [this](const QList<QWidget *> &items, int spacing) {
        auto *box = new QWidget(m_stack);
        auto *layout = new QVBoxLayout(box);
        layout->setSpacing(spacing);
        layout->addStretch(1);
        for (QWidget *item : items) {
            item->setParent(box);
            layout->addWidget(item, 0, Qt::AlignHCenter);
        }
        layout->addStretch(1);
        return box;
    };
    // Pages are added in the order loading, failure, empty, content. refresh() and state() convert
    // between State and the page index by a plain cast, so this order and the enumerators must
    // change together.
    m_stack->addWidget(centred({new MiniSpinner, W::text(QStringLiteral("Lendo o diff…"), 11, OrvTheme::textSecondary(), nullptr)}, 8));
    m_failure = W::text({}, 12, OrvTheme::textPrimary(), nullptr);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_failure->setContentsMargins(30, 0, 30, 0);
    m_stack->addWidget(centred({W::symbol(QStringLiteral("exclamationmark.triangle"), 24, OrvTheme::orange(), nullptr), m_failure}, 6));
    m_emptySubtitle = W::text({}, 11, OrvTheme::textSecondary(), nullptr);
    m_stack->addWidget(centred({W::symbol(QStringLiteral("equal.circle"), 26, OrvTheme::textSecondary(), nullptr),
                                W::text(QStringLiteral("Nada mudou ainda."), 12, OrvTheme::textPrimary(), nullptr), m_emptySubtitle},
                               6));
    auto *split = new QSplitter(Qt::Horizontal, m_stack);
    m_files = new QListWidget(split);
    m_files->setMinimumWidth(200);
    m_files->setMaximumWidth(340);
    m_files->setFrameShape(QFrame::NoFrame);
    m_files->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_files, &QListWidget::itemSelectionChanged, this, [this] {
        // Clearing and refilling the list also fires this signal; without the guard, refresh()
        // would overwrite the model's selected path while reading it.
        if (m_refreshing || !m_model)
            return;
        const QList<QListWidgetItem *> selected = m_files->selectedItems();
        // The path comes from the item's user data, since its text also carries counts and folder.
        // An emptied selection is passed on as no path.
        m_model->setSelectedPath(selected.isEmpty() ? std::nullopt
                                                    : std::optional<QString>(selected.first()->data(Qt::UserRole).toString()));
    });
    split->addWidget(m_files);
    m_paneStack = new QStackedWidget(split);
    m_paneStack->setMinimumWidth(380);
    m_patch = new GitPatchView(m_paneStack);
    m_patch->setMetrics(11, 16, 6, 1);
    m_patch->setContentMargin(12);
    // The patch is page 0 and the hint to choose a file is page 1; refresh() and showsChooseFile()
    // use these numbers directly.
    m_paneStack->addWidget(m_patch);
    QLabel *choose = W::text(QStringLiteral("Escolha um arquivo para ver o diff."), 12, OrvTheme::textSecondary(), m_paneStack);
    choose->setAlignment(Qt::AlignCenter);
    m_paneStack->addWidget(choose);
    split->addWidget(m_paneStack);
    split->setSizes({240, 600});
    m_stack->addWidget(split);
    column->addWidget(m_stack, 1);

    if (m_model)
        connect(m_model, &AgentReviewModel::changed, this, &AgentReviewView::refresh);
    // Brings the widgets in line with whatever the model already holds, without starting a load.
    refresh();
}

void AgentReviewView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loading waits until the view is first shown. Showing it again does not reload; after that,
    // this class reloads only through reload(), which the header button calls.
    if (!m_started) {
        m_started = true;
        reload();
    }
}

void AgentReviewView::reload()
{
    if (m_model)
        m_model->reload();
}

AgentReviewView::State AgentReviewView::state() const
{
    return State(m_stack->currentIndex());
}

void AgentReviewView::refresh()
{
    if (!m_model)
        return;
    // Must be set before the list is cleared and reset at the very end. An early return in between
    // would leave the list deaf to the user's choices.
    m_refreshing = true;
    const AgentReviewModel &model = *m_model;
    m_subtitle->setText(model.subtitle());
    m_emptySubtitle->setText(model.subtitle());
    // The text is written even while hidden, which is why totalsText() checks for the hidden state
    // first.
    m_totals->setVisible(!model.files().isEmpty());
    m_totals->setText(R::totalsText(model.files().size(), model.totalAdded(), model.totalRemoved()));
    // Order matters: loading wins over an error, and an error over an empty list. These three
    // branches leave the file list and patch untouched, so the earlier rows stay behind the page
    // shown.
    if (model.isLoading()) {
        m_stack->setCurrentIndex(int(State::loading));
    } else if (model.errorMessage()) {
        m_failure->setText(*model.errorMessage());
        m_stack->setCurrentIndex(int(State::failure));
    } else if (model.files().isEmpty()) {
        m_stack->setCurrentIndex(int(State::empty));
    } else {
        m_stack->setCurrentIndex(int(State::content));
        m_files->clear();
        for (const DiffFile &file : model.files()) {
            const QString colorName = R::changeColorName(file.change);
            // "secondary" is a theme text colour, so it is picked out before the lookup by name.
            const QColor tint = colorName == QLatin1String("secondary") ? OrvTheme::textSecondary() : GitColors::named(colorName);
            const QString folder = GitDiffLogic::folder(file.path);
            // Passing m_files as parent inserts the item at once, which setSelected() below needs,
            // as it has no effect on an item outside a list. A file with a folder gets it on a
            // second line; one without keeps a single line.
            auto *item = new QListWidgetItem(symbolIcon(R::changeSymbol(file.change), tint),
                                             GitDiffLogic::fileName(file.path) + QStringLiteral("    ") + R::countsText(file) +
                                                 (folder.isEmpty() ? QString() : QLatin1Char('\n') + folder),
                                             m_files);
            item->setData(Qt::UserRole, file.path);
            item->setSelected(model.selectedPath() && *model.selectedPath() == file.path);
        }
        // The patch follows the model's selected file, not the list's highlight; with none
        // selected the hint appears instead.
        if (const std::optional<DiffFile> selected = model.selectedFile()) {
            m_patch->setRows(R::rows(*selected));
            m_paneStack->setCurrentIndex(0);
        } else {
            m_paneStack->setCurrentIndex(1);
        }
    }
    m_refreshing = false;
}

QString AgentReviewView::subtitleText() const
{
    return m_subtitle->text();
}

QString AgentReviewView::totalsText() const
{
    // isHidden() reports only an explicit hide. Testing isVisible() would give an empty text
    // whenever the window itself is not on screen.
    return m_totals->isHidden() ? QString() : m_totals->text();
}

QString AgentReviewView::failureText() const
{
    // Keeps the last message after a later load succeeds, so read it together with state().
    return m_failure->text();
}

bool AgentReviewView::showsChooseFile() const
{
    // Describes the inner pane alone and keeps its last value while another page covers it; it
    // says what the user sees only when state() is content.
    return m_paneStack->currentIndex() == 1;
}

} // namespace orv

#include "moc_AgentReviewView.cpp"
