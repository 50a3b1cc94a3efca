/*
 * Shows one commit's facts and changed files beside the diff of one of those files, all read from
 * the history model. The constructor builds the pages once; after that each commitDetailChanged
 * runs refresh(), which chooses the loading, empty or detail page, refills the left column and
 * ends in refreshDiff() for the right one. A click on a file only asks the model to load or close
 * a diff, and the view follows when the model signals. Stack pages are chosen by index, so the
 * order in which they are added is part of the logic.
 */
#include "ui/git/GitCommitDetailView.h"

#include "git/GitHistoryModel.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/git/GitColors.h"
#include "ui/git/GitDiffLogic.h"
#include "ui/git/GitGraphLogic.h"
#include "ui/git/GitPatchView.h"
#include "ui/git/GitResizeHandle.h"
#include "ui/git/GitWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv {

namespace W = GitWidgets;
namespace D = GitDiffLogic;

namespace {

// An item's display text is its full path; these roles add the status as an int and the picked
// flag, written in refresh() and read back in paint().
constexpr int kStatusRole = Qt::UserRole + 1;
constexpr int kSelectedRole = Qt::UserRole + 2;

// One changed file: status badge, name (semibold when picked), folder at the right.
class FileRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height depends on the font alone and not on the row, which the list's uniform item sizes
    // rely on.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {200, QFontMetrics(W::font(11)).height() + 8};
    }

    // Lays the row out from both ends and gives the name what is left. In a row 300 wide starting
    // at 0, the badge covers 10 to 25; an 80 wide folder starts at 299 - 10 - 80 = 209; the name
    // starts at 31 and is 209 - 6 - 25 - 6 = 172 wide.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString path = index.data(Qt::DisplayRole).toString();
        const auto kind = GitFileStatusKind(index.data(kStatusRole).toInt());
        const bool selected = index.data(kSelectedRole).toBool();
        const QRect row = option.rect;
        // The view paints its other rows with the same painter, so the pen, font and antialiasing
        // set here must be undone by the restore() at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (selected)
            painter->fillRect(row, OrvTheme::accentDim());
        const QRect badge(row.left() + 10, row.center().y() - 8, 16, 16);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(badge), 3, 3);
        painter->fillPath(shape, GitColors::named(D::statusBadgeColorName(kind)));
        painter->setFont(W::font(8, QFont::Bold, true));
        painter->setPen(Qt::white);
        painter->drawText(badge, Qt::AlignCenter, D::statusLetter(kind));
        const QString folder = D::folder(path);
        const QFont folderFont = W::font(9);
        // A long folder gets at most half the row, 150 of 300, so the name keeps some room; it is
        // then elided on the left, which keeps the innermost directories readable.
        const int folderWidth = folder.isEmpty() ? 0 : std::min(row.width() / 2, QFontMetrics(folderFont).horizontalAdvance(folder));
        const QRect folderBox(row.right() - 10 - folderWidth, row.top(), folderWidth, row.height());
        const QFont nameFont = W::font(11, selected ? QFont::DemiBold : QFont::Normal);
        // In a very narrow row the difference goes below zero; the name then gets an empty box.
        const QRect nameBox(badge.right() + 6, row.top(), std::max(0, folderBox.left() - 6 - badge.right() - 6), row.height());
        painter->setFont(nameFont);
        painter->setPen(OrvTheme::textPrimary());
        painter->drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(nameFont).elidedText(D::fileName(path), Qt::ElideRight, nameBox.width()));
        if (!folder.isEmpty()) {
            painter->setFont(folderFont);
            painter->setPen(withAlpha(OrvTheme::textSecondary(), 0.5));
            painter->drawText(folderBox, Qt::AlignVCenter | Qt::AlignRight,
                              QFontMetrics(folderFont).elidedText(folder, Qt::ElideLeft, folderBox.width()));
        }
        painter->restore();
    }
};

// Builds a message page, centred by equal stretches above and below. With the spinner on, the
// symbol and its size are ignored, so callers may pass them empty.
QWidget *centredState(const QString &symbol, qreal symbolPoints, const QString &text, qreal textPoints, bool spinner,
                      QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setSpacing(8);
    column->addStretch(1);
    if (spinner)
        column->addWidget(new MiniSpinner(box), 0, Qt::AlignHCenter);
    else
        column->addWidget(W::symbol(symbol, symbolPoints, withAlpha(OrvTheme::textSecondary(), 0.3), box), 0,
                          Qt::AlignHCenter);
    QLabel *label = W::text(text, textPoints, OrvTheme::textSecondary(), box);
    label->setAlignment(Qt::AlignCenter);
    // One sentence for a screen reader; word wrap breaks it on screen. Without an
    // alignment in the layout the label takes the column's width and grows to its lines.
    label->setWordWrap(true);
    label->setContentsMargins(16, 0, 16, 0);
    column->addWidget(label);
    column->addStretch(1);
    return box;
}

} // namespace

// The history may be null: nothing is connected, refresh() returns at once and the view stays on
// its first page, the spinner.
GitCommitDetailView::GitCommitDetailView(GitHistoryModel *history, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_history(history), m_onClose(std::move(onClose))
{
    W::fill(this, OrvTheme::bg());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);
    // The pages must be added in the order of State's values, loading, empty, detail, because
    // refresh() casts a State to a page index and state() casts the index back.
    m_stack->addWidget(centredState({}, 0, QStringLiteral("Carregando detalhes..."), 11, true, this));
    m_stack->addWidget(centredState(QStringLiteral("arrow.up.circle"), 28,
                                    QStringLiteral("Selecione um commit no grafo para ver os detalhes"), 12, false, this));

    auto *detail = new QWidget(this);
    auto *row = new QHBoxLayout(detail);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_left = new QWidget(detail);
    // The fixed width makes the file column ignore window resizing; the diff side has the row's
    // stretch and takes up the difference.
    m_left->setFixedWidth(m_fileListWidth);
    auto *left = new QVBoxLayout(m_left);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);

    auto *meta = new QVBoxLayout;
    meta->setContentsMargins(10, 8, 10, 8);
    meta->setSpacing(4);
    auto *subjectRow = new QHBoxLayout;
    m_subject = W::text({}, 12, OrvTheme::textPrimary(), m_left, QFont::DemiBold);
    m_subject->setWordWrap(true);
    m_subject->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Caps the wrapped subject at two lines: with a line spacing of 15 the limit is 32 pixels, and
    // further lines are cut off.
    m_subject->setMaximumHeight(QFontMetrics(m_subject->font()).lineSpacing() * 2 + 2);
    subjectRow->addWidget(m_subject, 1);
    m_close = W::iconButton(QStringLiteral("xmark"), 10, OrvTheme::textSecondary(), QStringLiteral("Fechar detalhe"), 20, m_left);
    connect(m_close, &QToolButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so a view made without a close callback
        // ignores the click.
        if (m_onClose)
            m_onClose();
    });
    subjectRow->addWidget(m_close, 0, Qt::AlignTop);
    meta->addLayout(subjectRow);
    auto *facts = new QHBoxLayout;
    facts->setSpacing(8);
    // Takes the label member by reference and fills it in, so that refresh() can set its text
    // later.
    const auto fact = [this, facts](const QString &symbol, QLabel *&label) {
        auto *pair = new QHBoxLayout;
        pair->setSpacing(3);
        pair->addWidget(W::symbol(symbol, 9, OrvTheme::textSecondary(), m_left));
        label = W::text({}, 10, OrvTheme::textSecondary(), m_left);
        pair->addWidget(label);
        facts->addLayout(pair);
    };
    fact(QStringLiteral("person.fill"), m_author);
    fact(QStringLiteral("calendar"), m_date);
    m_hash = W::text({}, 10, OrvTheme::textSecondary(), m_left, QFont::Normal, true);
    m_hash->setTextInteractionFlags(Qt::TextSelectableByMouse);
    facts->addWidget(m_hash);
    facts->addStretch(1);
    meta->addLayout(facts);
    // Holds badges, a stretch and the change counts; refresh() rebuilds it, and countsText() and
    // badgeTexts() read it back.
    m_refs = new QHBoxLayout;
    m_refs->setSpacing(4);
    meta->addLayout(m_refs);
    left->addLayout(meta);
    left->addWidget(W::divider(Qt::Horizontal, m_left));
    auto *filesHeader = new QWidget(m_left);
    W::fill(filesHeader, withAlpha(OrvTheme::surface(), 0.5));
    auto *headerRow = new QHBoxLayout(filesHeader);
    headerRow->setContentsMargins(10, 5, 10, 5);
    headerRow->setSpacing(6);
    headerRow->addWidget(W::symbol(QStringLiteral("doc.on.doc"), 9, OrvTheme::textSecondary(), filesHeader));
    m_filesHeader = W::text({}, 10, OrvTheme::textPrimary(), filesHeader, QFont::DemiBold);
    headerRow->addWidget(m_filesHeader);
    headerRow->addStretch(1);
    left->addWidget(filesHeader);
    left->addWidget(W::divider(Qt::Horizontal, m_left));
    m_files = new QListWidget(m_left);
    m_files->setFrameShape(QFrame::NoFrame);
    // Qt's own selection is off because the picked file belongs to the model; the highlight comes
    // from kSelectedRole instead.
    m_files->setSelectionMode(QAbstractItemView::NoSelection);
    m_files->setUniformItemSizes(true);
    // The list doesn't take ownership of a delegate, so the parent is what frees it.
    m_files->setItemDelegate(new FileRowDelegate(m_files));
    connect(m_files, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { clickFile(m_files->row(item)); });
    left->addWidget(m_files, 1);
    row->addWidget(m_left);

    auto *handle = new GitResizeHandle(Qt::Horizontal, GitResizeHandle::Look::verticalLine, detail);
    connect(handle, &GitResizeHandle::dragStarted, this, [this] { m_dragStartWidth = m_fileListWidth; });
    // The translation is added to the width saved at the drag's start, not to the current one, so
    // successive events don't pile up: from 300, translations of 10 and then 25 give 310 and 325,
    // limits aside.
    connect(handle, &GitResizeHandle::dragged, this,
            [this](QPoint translation) { setFileListWidth(draggedWidth(m_dragStartWidth, translation.x())); });
    row->addWidget(handle);

    // The diff panel.
    m_diffStack = new QStackedWidget(detail);
    // Page 0 is the placeholder and page 1 the diff panel; refreshDiff() and
    // showsDiffPlaceholder() use these numbers directly.
    m_diffStack->addWidget(centredState(QStringLiteral("arrow.left.circle"), 28,
                                        QStringLiteral("Clique em um arquivo para ver o diff"), 12, false, this));
    auto *panel = new QWidget(detail);
    auto *panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->setSpacing(0);
    auto *diffHeader = new QWidget(panel);
    W::fill(diffHeader, withAlpha(OrvTheme::surface(), 0.5));
    auto *diffHeaderRow = new QHBoxLayout(diffHeader);
    diffHeaderRow->setContentsMargins(10, 6, 10, 6);
    diffHeaderRow->setSpacing(6);
    diffHeaderRow->addWidget(W::symbol(QStringLiteral("doc.text"), 10, OrvTheme::accent(), diffHeader));
    auto *path = new ElidedLabel(diffHeader);
    path->setElideMode(Qt::ElideMiddle);
    path->setFont(W::font(11, QFont::Medium, true));
    W::setLabelColor(path, OrvTheme::textPrimary());
    // refreshDiff() casts this member back to ElidedLabel without a check, so it must keep
    // pointing to one.
    m_diffPath = path;
    diffHeaderRow->addWidget(m_diffPath, 1);
    m_diffAdded = W::text({}, 10, OrvTheme::green(), diffHeader, QFont::Medium, true);
    m_diffRemoved = W::text({}, 10, OrvTheme::red(), diffHeader, QFont::Medium, true);
    diffHeaderRow->addWidget(m_diffAdded);
    diffHeaderRow->addWidget(m_diffRemoved);
    m_diffClose = W::iconButton(QStringLiteral("xmark.circle.fill"), 12, OrvTheme::textSecondary(),
                                QStringLiteral("Fechar diff"), 20, diffHeader);
    connect(m_diffClose, &QToolButton::clicked, this, [this] {
        // Closes only the diff, through the model; the commit stays on show.
        if (m_history)
            m_history->closeDetailDiff();
    });
    diffHeaderRow->addWidget(m_diffClose);
    panelColumn->addWidget(diffHeader);
    panelColumn->addWidget(W::divider(Qt::Horizontal, panel));
    m_diffBody = new QStackedWidget(panel);
    m_patch = new GitPatchView(panel);
    m_patch->setMetrics(10, 14, 4, 0.5);
    m_patch->setContentMargin(4);
    m_patch->setRowBackgroundFill(OrvTheme::bg());
    // Page 0 is the patch and page 1 the message for a diff without hunks.
    m_diffBody->addWidget(m_patch);
    m_diffBody->addWidget(centredState(QStringLiteral("doc.plaintext"), 24,
                                       QStringLiteral("Arquivo binário ou sem diferenças textuais"), 11, false, panel));
    panelColumn->addWidget(m_diffBody, 1);
    m_diffStack->addWidget(panel);
    row->addWidget(m_diffStack, 1);
    m_stack->addWidget(detail);

    if (m_history)
        connect(m_history, &GitHistoryModel::commitDetailChanged, this, &GitCommitDetailView::refresh);
    // Must come after the widgets it writes to are built; it also picks up a commit the model
    // already holds, without waiting for a signal.
    refresh();
}

int GitCommitDetailView::draggedWidth(int startWidth, int dx)
{
    return std::clamp(startWidth + dx, kMinFileListWidth, kMaxFileListWidth);
}

void GitCommitDetailView::setFileListWidth(int width)
{
    // Stores the clamped width, so the next drag starts from what is on screen.
    m_fileListWidth = std::clamp(width, kMinFileListWidth, kMaxFileListWidth);
    m_left->setFixedWidth(m_fileListWidth);
}

GitCommitDetailView::State GitCommitDetailView::state() const
{
    return State(m_stack->currentIndex());
}

void GitCommitDetailView::refresh()
{
    if (!m_history)
        return;
    const GitHistoryModel &model = *m_history;
    // Loading is tested first, so a detail the model still holds doesn't show while another load
    // runs.
    if (model.isLoadingDetail()) {
        m_stack->setCurrentIndex(int(State::loading));
        return;
    }
    if (!model.commitDetail()) {
        m_stack->setCurrentIndex(int(State::empty));
        return;
    }
    m_stack->setCurrentIndex(int(State::detail));
    const GitCommitDetail &detail = *model.commitDetail();
    m_subject->setText(detail.subject);
    m_author->setText(detail.authorName);
    // Worked out against the present moment, so the text ages only when refresh() runs again.
    m_date->setText(GitGraphLogic::relativeDate(detail.date, QDateTime::currentDateTime()));
    m_hash->setText(detail.shortHash);
    // takeAt() hands over the layout item but not its widget, so both are deleted. The stretch has
    // no widget, and deleting null does nothing. Without this loop the previous commit's badges
    // would remain.
    while (QLayoutItem *item = m_refs->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto badge = [this](const QString &name, const QColor &color, const QString &icon) {
        auto *pill = new W::Pill(m_left);
        pill->setRadius(3);
        pill->setColors(color);
        auto *pillRow = new QHBoxLayout(pill);
        pillRow->setContentsMargins(5, 1, 5, 1);
        pillRow->setSpacing(2);
        pillRow->addWidget(W::symbol(icon, 7, Qt::white, pill));
        QLabel *text = W::text(name, 9, Qt::white, pill, QFont::DemiBold);
        // badgeTexts() finds the label by this name.
        text->setObjectName(QStringLiteral("refBadge"));
        pillRow->addWidget(text);
        m_refs->addWidget(pill);
    };
    for (const QString &branch : detail.branches)
        badge(branch, GitColors::blue(), QStringLiteral("arrow.triangle.branch"));
    for (const QString &tag : detail.tags)
        badge(tag, OrvTheme::orange(), QStringLiteral("tag.fill"));
    // Pushes the counts to the right edge, away from the badges. The loop above removed the former
    // stretch, so it is added anew.
    m_refs->addStretch(1);
    if (detail.additions >= 1)
        m_refs->addWidget(W::text(QStringLiteral("+%1").arg(detail.additions), 10, OrvTheme::green(), m_left, QFont::Medium, true));
    if (detail.deletions >= 1)
        m_refs->addWidget(W::text(QStringLiteral("-%1").arg(detail.deletions), 10, OrvTheme::red(), m_left, QFont::Medium, true));
    m_filesHeader->setText(QStringLiteral("Arquivos (%1)").arg(detail.changedFiles.size()));

    // Rows are added in the order of changedFiles, and clickFile() uses the row number as an index
    // into that list; sorting or filtering here would open the wrong file.
    m_files->clear();
    for (const GitFileStatus &file : detail.changedFiles) {
        auto *item = new QListWidgetItem(file.path, m_files);
        item->setData(kStatusRole, int(file.status));
        // With no picked file the first test fails, nothing is dereferenced and no row is marked.
        item->setData(kSelectedRole, model.detailSelectedFile() && *model.detailSelectedFile() == file.path);
    }
    refreshDiff();
}

// Dereferences the history without a test of its own; refresh() has already made sure of it and of
// the commit.
void GitCommitDetailView::refreshDiff()
{
    const GitHistoryModel &model = *m_history;
    if (!model.detailFileDiff()) {
        m_diffStack->setCurrentIndex(0);
        return;
    }
    m_diffStack->setCurrentIndex(1);
    const GitFileDiff &diff = *model.detailFileDiff();
    static_cast<ElidedLabel *>(m_diffPath)->setFullText(diff.filePath);
    const GitDiffLogic::Stats stats = GitDiffLogic::stats(diff);
    m_diffAdded->setText(QStringLiteral("+%1").arg(stats.additions));
    // A zero count is hidden rather than left out, and diffStatsText() goes by that hidden state.
    m_diffAdded->setVisible(stats.additions >= 1);
    m_diffRemoved->setText(QStringLiteral("-%1").arg(stats.deletions));
    m_diffRemoved->setVisible(stats.deletions >= 1);
    // The header above is already filled in, so the path still shows over the message. The patch
    // keeps its former rows, out of sight.
    if (diff.hunks.isEmpty()) {
        m_diffBody->setCurrentIndex(1);
        return;
    }
    m_patch->setRows(GitDiffLogic::rows(diff, 0.6));
    m_diffBody->setCurrentIndex(0);
}

// Works as a toggle: clicking the picked file closes its diff, another file loads its own. A row
// outside the list, such as -1, or a click with no commit on show is ignored.
void GitCommitDetailView::clickFile(int row)
{
    if (!m_history || !m_history->commitDetail())
        return;
    const GitCommitDetail &detail = *m_history->commitDetail();
    if (row < 0 || row >= detail.changedFiles.size())
        return;
    const QString path = detail.changedFiles.at(row).path;
    if (m_history->detailSelectedFile() && *m_history->detailSelectedFile() == path)
        m_history->closeDetailDiff();
    else
        m_history->loadDetailFileDiff(detail.hash, path);
}

QString GitCommitDetailView::countsText() const
{
    QStringList texts;
    // Counts are labels placed directly in the row, whereas a badge's label sits inside its pill
    // and isn't reached here. The stretch yields a null widget, which the cast passes on as null.
    // With 12 additions and 3 deletions the result is "+12 -3".
    for (int i = 0; i < m_refs->count(); ++i) {
        if (auto *label = qobject_cast<QLabel *>(m_refs->itemAt(i)->widget()))
            texts << label->text();
    }
    return texts.join(QLatin1Char(' '));
}

QStringList GitCommitDetailView::badgeTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_refs->count(); ++i) {
        // Skips the stretch; the count labels have no child named "refBadge" and drop out below.
        // Branches come before tags, as refresh() added them.
        if (QWidget *widget = m_refs->itemAt(i)->widget()) {
            if (auto *label = widget->findChild<QLabel *>(QStringLiteral("refBadge")))
                texts << label->text();
        }
    }
    return texts;
}

QString GitCommitDetailView::filesHeaderText() const
{
    return m_filesHeader->text();
}

bool GitCommitDetailView::showsDiffPlaceholder() const
{
    return m_diffStack->currentIndex() == 0;
}

QString GitCommitDetailView::diffStatsText() const
{
    QStringList texts;
    // isHidden() reports the label's own state, while isVisible() would also be false whenever a
    // parent isn't on screen. With 3 additions and no deletions the text is "+3".
    if (!m_diffAdded->isHidden())
        texts << m_diffAdded->text();
    if (!m_diffRemoved->isHidden())
        texts << m_diffRemoved->text();
    return texts.join(QLatin1Char(' '));
}

} // namespace orv

#include "moc_GitCommitDetailView.cpp"
