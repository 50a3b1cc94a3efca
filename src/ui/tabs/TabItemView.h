#pragma once
// One tab of the strip: a rounded capsule with the mode icon (a spinner while the
// tab's agent runs), the git mark, the title, the pin mark and the close button. It
// knows nothing of the application state: the strip hands it the tab and two flags
// and listens to its requests. Its hover and git states live as long as the item.
#include "models/TerminalTab.h"
#include "ui/tabs/TabItemLogic.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace orv {

class TabItemView : public QWidget {
    Q_OBJECT
public:
    explicit TabItemView(QWidget *parent = nullptr);
    ~TabItemView() override;

    // `kind` must outlive the item (the application's registered kinds do).
    void setTab(const TerminalTab &tab, const TabKind &kind, bool isActive, bool isAgentRunning);
    void setGitRepo(bool isGitRepo);

    const TerminalTab &tab() const { return m_tab; }
    bool isHovered() const { return m_isHovered; }
    bool isGitRepo() const { return m_isGitRepo; }
    TabChip chip() const;
    QToolButton *closeButton() const { return m_close; }

Q_SIGNALS:
    void selectRequested();
    void closeRequested();
    void contextMenuRequested(const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    TerminalTab m_tab;
    const TabKind *m_kind = nullptr; // the application's registry outlives the strip
    bool m_isActive = false;
    bool m_isAgentRunning = false;
    bool m_isHovered = false;
    bool m_isGitRepo = false;
    bool m_pressed = false;

    QLabel *m_pin = nullptr;
    QWidget *m_spinner = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_git = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_close = nullptr;
};

} // namespace orv
