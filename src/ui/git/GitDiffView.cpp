/*
 * Builds a read-only view of one file's diff: a header with path, counts and close button above
 * either the patch rows or a "no difference" notice. Everything is laid out once in the
 * constructor from the diff it was given, so showing another diff takes a new view. The count
 * labels and the body widget that was created are kept in members, and the query methods answer
 * from those, not from a second look at the diff.
 */
#include "ui/git/GitDiffView.h"

#include "ui/base/OrvTheme.h"
#include "ui/git/GitDiffLogic.h"
#include "ui/git/GitPatchView.h"
#include "ui/git/GitWidgets.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv {

namespace W = GitWidgets;

// The parameters are moved into the members, so the body has to read m_diff and m_onDismiss; diff
// and onDismiss are left in a moved-from state.
GitDiffView::GitDiffView(GitFileDiff diff, std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent), m_diff(std::move(diff)), m_onDismiss(std::move(onDismiss))
{
    setMinimumSize(500, 300);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    W::fill(header, OrvTheme::surface());
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    row->addWidget(W::symbol(QStringLiteral("doc.text"), 14, OrvTheme::accent(), header));
    QLabel *path = W::text(m_diff.filePath, 13, OrvTheme::textPrimary(), header, QFont::Medium, true);
    path->setObjectName(QStringLiteral("path"));
    row->addWidget(path);
    row->addStretch(1);
    const GitDiffLogic::Stats counts = GitDiffLogic::stats(m_diff);
    auto *stats = new QHBoxLayout;
    stats->setSpacing(6);
    // A count of zero gets no label at all, so m_stats holds between zero and two labels,
    // additions first.
    if (counts.additions >= 1)
        m_stats << W::text(QStringLiteral("+%1").arg(counts.additions), 11, OrvTheme::green(), header, QFont::Medium, true);
    if (counts.deletions >= 1)
        m_stats << W::text(QStringLiteral("-%1").arg(counts.deletions), 11, OrvTheme::red(), header, QFont::Medium, true);
    for (QLabel *label : std::as_const(m_stats))
        stats->addWidget(label);
    row->addLayout(stats);
    QToolButton *close = W::iconButton(QStringLiteral("xmark"), 12, OrvTheme::textSecondary(), QStringLiteral("Fechar"),
                                       28, header);
    close->setObjectName(QStringLiteral("close"));
    connect(close, &QToolButton::clicked, this, [this] {
        // Calling an empty std::function throws, hence the test. The button does nothing but
        // report the click; closing is up to the callback.
        if (m_onDismiss)
            m_onDismiss();
    });
    row->addWidget(close);
    layout->addWidget(header);
    layout->addWidget(W::divider(Qt::Horizontal, this));

    // Exactly one of m_empty and m_patch is created. The other stays null, so patchView() returns
    // null for a diff without hunks and callers must check it.
    if (m_diff.hunks.isEmpty()) {
        m_empty = new QWidget(this);
        auto *column = new QVBoxLayout(m_empty);
        column->setSpacing(8);
        column->addStretch(1);
        column->addWidget(W::symbol(QStringLiteral("checkmark.circle"), 30, withAlpha(OrvTheme::green(), 0.5), m_empty),
                          0, Qt::AlignHCenter);
        column->addWidget(W::text(QStringLiteral("Nenhuma diferença"), 13, OrvTheme::textSecondary(), m_empty), 0,
                          Qt::AlignHCenter);
        column->addStretch(1);
        layout->addWidget(m_empty, 1);
    } else {
        m_patch = new GitPatchView(this);
        m_patch->setMetrics(11, 16, 4, 1);
        m_patch->setContentMargin(8);
        m_patch->setRowBackgroundFill(OrvTheme::bg());
        m_patch->setRows(GitDiffLogic::rows(m_diff, 0.7));
        layout->addWidget(m_patch, 1);
    }
}

QStringList GitDiffView::statsTexts() const
{
    QStringList texts;
    // Reads the labels back, so the result is the text on screen rather than a fresh count.
    for (const QLabel *label : m_stats)
        texts << label->text();
    return texts;
}

bool GitDiffView::showsNoDifference() const
{
    return m_empty != nullptr;
}

} // namespace orv

#include "moc_GitDiffView.cpp"
