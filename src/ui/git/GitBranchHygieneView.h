#pragma once
// The upkeep sheet of a repository's local branches: those merged into a target branch
// and those without a commit for a number of days, picked in lists and deleted in bulk
// with git's safe deletion; a banner tells how many went and how many git refused.
// State lives with the sheet and starts afresh each time it is shown; only the newest
// load's answers count. GUI thread.
#include "git/GitError.h"
#include "git/GitRecords.h"

#include <QDialog>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;

namespace orv {

class GitUpkeepModel;

class GitBranchHygieneView : public QDialog {
    Q_OBJECT
public:
    enum class Section { merged, stale };
    struct Summary {
        qint64 ok = 0;
        qint64 fail = 0;
        std::optional<QString> lastError;
    };

    // The two reads of a load, each answering once on the GUI thread, in any order and
    // after any later load's; empty: the upkeep part's.
    struct Queries {
        std::function<void(const QString &target, std::function<void(GitResult<QStringList>)>)> merged;
        std::function<void(std::function<void(GitResult<QList<GitBranchAge>>)>)> ages;
    };

    explicit GitBranchHygieneView(GitUpkeepModel *upkeep, QWidget *parent = nullptr);
    GitBranchHygieneView(GitUpkeepModel *upkeep, Queries queries, QWidget *parent = nullptr);

    Section section() const { return m_section; }
    void setSection(Section section);
    QString mergedTarget() const;
    void setMergedTarget(const QString &target);
    qint64 staleDaysThreshold() const;
    void setStaleDaysThreshold(qint64 days);
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    const QStringList &merged() const { return m_merged; }
    // Names and subtitles of the list shown, in order.
    QStringList rowNames() const;
    QStringList rowSubtitles() const;
    void select(const QStringList &names);
    QSet<QString> currentSelection() const;
    QPushButton *deleteButton() const { return m_delete; }
    const std::optional<Summary> &bulkSummary() const { return m_summary; }
    QString bannerText() const;
    QString emptyTitle() const;

    void reload();
    void deleteSelected();

Q_SIGNALS:
    void loaded();
    void bulkDeleted();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void deleteNext(QStringList remaining, Summary summary, Section section);

    QPointer<GitUpkeepModel> m_upkeep;
    Queries m_queries;
    Section m_section = Section::merged;
    QStringList m_merged;
    QList<GitBranchAge> m_ageList;
    bool m_isLoading = false;
    std::optional<QString> m_errorText;
    QSet<QString> m_selectedMerged;
    QSet<QString> m_selectedStale;
    bool m_isBulkDeleting = false;
    std::optional<Summary> m_summary;
    bool m_started = false;
    quint64 m_loadGeneration = 0;
    bool m_refreshing = false;

    QToolButton *m_mergedTab = nullptr;
    QToolButton *m_staleTab = nullptr;
    QWidget *m_targetRow = nullptr;
    QLineEdit *m_target = nullptr;
    QWidget *m_staleRow = nullptr;
    QSpinBox *m_days = nullptr;
    QPushButton *m_delete = nullptr;
    QStackedWidget *m_main = nullptr;
    QLabel *m_error = nullptr;
    QListWidget *m_list = nullptr;
    QLabel *m_emptyIcon = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptySubtitle = nullptr;
    QWidget *m_bannerBox = nullptr;
    QLabel *m_bannerIcon = nullptr;
    QLabel *m_banner = nullptr;
    QLabel *m_bannerError = nullptr;
};

} // namespace orv
