#pragma once
// The sheet that has the repository's git operations timed and rated: a row per probe
// with its detail, a bar in proportion to its duration and its rating, the overall
// rating, suggestions and the time of the measurement. The first opening in a tab
// measures; later openings show the last report until "Re-medir". GUI thread.
#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace orv {

class GitUpkeepModel;
class MiniSpinner;

class GitPerformanceView : public QDialog {
    Q_OBJECT
public:
    enum class State { running, report, empty };

    explicit GitPerformanceView(GitUpkeepModel *upkeep, QWidget *parent = nullptr);

    State state() const;
    QPushButton *remeasureButton() const { return m_remeasure; }
    QString overallText() const;
    QStringList sampleLabels() const;
    // The filled widths of the rows' bars; -1 for a row without a bar.
    QList<int> barWidths() const;
    QStringList suggestions() const;
    QString footerText() const;
    bool showsRemeasuring() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    QPointer<GitUpkeepModel> m_upkeep;
    bool m_started = false;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_badge = nullptr;
    QLabel *m_badgeText = nullptr;
    QLabel *m_badgeIcon = nullptr;
    QPushButton *m_remeasure = nullptr;
    QWidget *m_report = nullptr;
    QVBoxLayout *m_reportLayout = nullptr;
    QList<QPair<QString, int>> m_rows;
    QStringList m_suggestions;
    QString m_footer;
    QWidget *m_remeasuring = nullptr;
};

} // namespace orv
