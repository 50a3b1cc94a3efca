#pragma once
// The diff of one working-tree file: its path, the counts of added and removed lines and
// a close button over the hunks' lines, each marked and tinted by kind. Read-only; it
// keeps nothing but what it was given. GUI thread.
#include "git/GitRecords.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace orv {

class GitPatchView;

class GitDiffView : public QWidget {
    Q_OBJECT
public:
    GitDiffView(GitFileDiff diff, std::function<void()> onDismiss, QWidget *parent = nullptr);

    const GitFileDiff &diff() const { return m_diff; }
    // The counts as shown ("+3", "-1"), in order.
    QStringList statsTexts() const;
    bool showsNoDifference() const;
    GitPatchView *patchView() const { return m_patch; }

    QSize sizeHint() const override { return {700, 500}; }

private:
    GitFileDiff m_diff;
    std::function<void()> m_onDismiss;
    QList<QLabel *> m_stats;
    GitPatchView *m_patch = nullptr;
    QWidget *m_empty = nullptr;
};

} // namespace orv
