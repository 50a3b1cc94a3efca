#pragma once
// The git tab's left column: a header with the hygiene, speed and new-branch buttons,
// and four collapsible sections: local branches, remote branches, tags (with the next
// tag's suggestions and the new-tag popover) and stashes (rows that open in place to
// list their files, and the stash sheet). A click on a local branch checks it out; each
// row's menu runs its operations. It runs no git itself. GUI thread.
#include "git/GitRecords.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QFrame;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace orv {

class GitBranchHygieneView;
class GitPerformanceView;
class GitRefsModel;
class GitStashDetailView;
class GitUpkeepModel;
class NewTagPopover;
struct GitMenuEntry;

class GitBranchSidebar : public QWidget {
    Q_OBJECT
public:
    // The refs it lists and runs; the upkeep its hygiene and speed sheets show.
    GitBranchSidebar(GitRefsModel *refs, GitUpkeepModel *upkeep, QWidget *parent = nullptr);
    ~GitBranchSidebar() override;

    // Sections by identifier: "local", "remote", "tags", "stashes".
    bool isExpanded(const QString &section) const { return m_expandedSections.contains(section); }
    void toggleSection(const QString &section);
    void toggleStash(qint64 index);
    bool isStashExpanded(qint64 index) const { return m_expandedStashIds.contains(index); }
    // Row texts of a section as shown, for tests and screen readers.
    QStringList rowTexts(const QString &section) const;
    void clickLocalBranch(const QString &name);
    void runEntry(const GitMenuEntry &entry);

    // The new-branch popover.
    void showNewBranch();
    bool isShowingNewBranch() const;
    QLineEdit *newBranchField() const { return m_newBranchField; }
    QPushButton *createBranchButton() const { return m_createBranch; }
    void createBranch();
    void cancelNewBranch();

    // The new-tag popover, from a tag (empty: the section's "+").
    void showNewTag(const QString &seedTag);
    NewTagPopover *newTagPopover() const;

    void showHygiene();
    void showPerformance();
    void showStashDetail(qint64 index);
    GitBranchHygieneView *hygieneSheet() const;
    GitPerformanceView *performanceSheet() const;
    GitStashDetailView *stashSheet() const;
    std::optional<qint64> stashShowingDiff() const { return m_stashShowingDiff; }

private:
    void rebuild();
    void openMenu(const QList<GitMenuEntry> &entries, const QPoint &globalPosition);
    QWidget *sectionHeader(const QString &title, const QString &id, QWidget *trailing);
    QWidget *branchRow(const GitBranch &branch, bool remote);
    QWidget *tagRow(const GitTag &tag);
    QWidget *stashRow(const GitStash &stash);
    QWidget *plainText(const QString &text);

    QPointer<GitRefsModel> m_refs;
    QPointer<GitUpkeepModel> m_upkeep;
    QSet<QString> m_expandedSections{QStringLiteral("local"), QStringLiteral("remote"), QStringLiteral("tags")};
    QSet<qint64> m_expandedStashIds;
    std::optional<qint64> m_stashShowingDiff;
    QString m_newBranchName;
    QString m_newTagSourceName;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_sections = nullptr;
    QToolButton *m_plus = nullptr;
    QToolButton *m_tagPlus = nullptr;
    QFrame *m_newBranch = nullptr;
    QLineEdit *m_newBranchField = nullptr;
    QPushButton *m_createBranch = nullptr;
    QPointer<NewTagPopover> m_newTag;
    QPointer<GitBranchHygieneView> m_hygiene;
    QPointer<GitPerformanceView> m_performance;
    QPointer<GitStashDetailView> m_stashSheet;
    QPointer<QMenu> m_menu;
    bool m_rebuildWaiting = false;
};

} // namespace orv
