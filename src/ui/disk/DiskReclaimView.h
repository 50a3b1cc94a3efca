#pragma once
// The "Limpar" detail view: the reclaim probe's findings with what they add up to, each
// with its safety, history, change since the last probe and warning, and the moves to
// the Trash: one finding at a time (a finding to review after a confirmation) or every
// safe one at once. It deletes nothing itself: the probe service queues the Trash
// batches and drops the findings it sent. The Trash itself is emptied only after a
// confirmation. GUI thread.
#include "disk/DiskReclaimFinding.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace orv {

class DiskHotspotService;

class DiskReclaimView : public QWidget {
    Q_OBJECT
public:
    DiskReclaimView(DiskHotspotService &hotspot, std::function<void(const QString &)> onMessage,
                    std::function<void()> onMutated, QWidget *parent = nullptr);

    QString subtitleText() const;
    bool showsEmptyState() const;
    QPushButton *trashSafeButton() const { return m_trashSafe; }
    QList<QWidget *> rows() const;
    const std::optional<DiskReclaimFinding> &pendingReview() const { return m_pendingReview; }
    QMessageBox *confirmation() const { return m_confirmation; }

    // The row's move button: at once for a safe finding, after a confirmation otherwise.
    void requestTrash(const DiskReclaimFinding &finding);
    void trashAllSafe();
    // The confirmation's answer.
    void resolvePendingReview(bool confirmed);

    static QString subtitle(bool probing, int probedCount, qint64 total, qint64 safe, double cacheHitRate);
    static QString moveButtonTitle(const DiskReclaimFinding &finding);

private:
    void rebuild();
    void trash(const DiskReclaimFinding &finding);
    QWidget *makeRow(const DiskReclaimFinding &finding, QWidget *parent);

    DiskHotspotService &m_hotspot;
    std::function<void(const QString &)> m_onMessage;
    std::function<void()> m_onMutated;
    std::optional<DiskReclaimFinding> m_pendingReview;
    QLabel *m_subtitle = nullptr;
    QPushButton *m_trashSafe = nullptr;
    QStackedWidget *m_content = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QMessageBox *m_confirmation = nullptr;
};

} // namespace orv
