#pragma once
// The first-run screen: a welcome, the permissions with their live status, one button
// that asks for every permission the application can ask for itself, the
// accessibility repair card while accessibility is off, a count with a bar, and the
// button that records the onboarding as finished and hands the window to the root
// view. The list stays empty, and nothing counts as granted, until the first check has
// ended; rows that do not apply on this desktop are shown but not counted. GUI thread.
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace orv {

class PermissionsManager;

class PermissionsView : public QWidget {
    Q_OBJECT
public:
    // What the screen shows, from the manager's state.
    struct Summary {
        bool checked = false;
        int granted = 0;
        int total = 0;
        bool allGranted = false;
        bool accessibilityNeedsRepair = false;
        bool showGrantAll = false;
        QString progressText; // "3/3 permissões", or the checking line before the first check
        QString finishText;
        QString note; // empty: none

        bool operator==(const Summary &) const = default;
    };
    static Summary summary(const PermissionsManager &manager, bool requestingAll);

    // The first check runs once the screen has been shown.
    PermissionsView(PermissionsManager &manager, std::function<void()> onComplete, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void grantAll();
    void finish();

    PermissionsManager &m_manager;
    std::function<void()> m_onComplete;
    bool m_requestingAll = false;
    bool m_checkStarted = false;
    QWidget *m_repairCard = nullptr;
    QPushButton *m_grantAll = nullptr;
    QWidget *m_requesting = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QLabel *m_progressText = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_finish = nullptr;
    QLabel *m_note = nullptr;
};

} // namespace orv
