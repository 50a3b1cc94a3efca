#pragma once
// The thin bar at the bottom of the disk tab: the running scan's progress or the last
// tree's totals, the button of the folders the scan left out (with their popover), the
// developer-folders switch, the focused folder's path and the rescan button. It follows
// the tab and its scanner and acts only through the tab's operations. GUI thread.
#include <QWidget>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

namespace orv {

class DiskAnalyzerView;
class ElidedLabel;
class MiniSpinner;

class DiskStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit DiskStatusBar(DiskAnalyzerView &tab, QWidget *parent = nullptr);

    // What a person sees, for tests.
    QString statusText() const;
    bool showsSpinner() const;
    QToolButton *skippedButton() const { return m_skipped; }
    QCheckBox *skipToggle() const { return m_toggle; }
    QToolButton *rescanButton() const { return m_rescan; }
    QString focusedPathText() const;
    // The popover of skipped folders while it is open; null otherwise.
    QWidget *popover() const { return m_popover; }
    void togglePopover();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();
    QWidget *makePopover();

    DiskAnalyzerView &m_tab;
    MiniSpinner *m_spinner = nullptr;
    QLabel *m_check = nullptr;
    QLabel *m_status = nullptr;
    QToolButton *m_skipped = nullptr;
    QCheckBox *m_toggle = nullptr;
    ElidedLabel *m_focused = nullptr;
    QToolButton *m_rescan = nullptr;
    QWidget *m_popover = nullptr;
};

} // namespace orv
