#pragma once
// The main window: titled after the application and the active tab ("OrvaneTerm —
// Terminal 2"), 900 x 600 at first, its content never
// smaller than 700 x 500, and the menu commands of the application (new tabs, closing
// and selecting tabs, panels, font size, settings, what's new). The content is one
// widget, set with setRootView(). Closing the window hides it; the application goes
// on running (see OrvOperatorApp). GUI thread.
#include <QMainWindow>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

class QAction;
class QMenu;

namespace orv {

class AppState;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{900, 600};
    static constexpr QSize kMinimumContentSize{700, 500};

    explicit MainWindow(AppState &state, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The window's content; the previous one is deleted. Null leaves an empty area.
    void setRootView(QWidget *root);
    QWidget *rootView() const { return m_root; }

    // "OrvaneTerm — <tab title>", or "OrvaneTerm" with no tab (or a blank title).
    static QString titleFor(const std::optional<QString> &activeTabTitle);

    // The menu command with this title (tests, and the tray reusing the same actions).
    QAction *action(const QString &title) const;

    // Asked before "Fechar Aba" closes a tab (its unsaved work); empty: always closes.
    std::function<bool(const QUuid &tabId)> mayCloseTab;

Q_SIGNALS:
    // The user closed the window: the application goes to the background.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void updateTitle();
    void buildMenus();
    QAction *addCommand(QMenu *menu, const QString &title, const QList<QKeySequence> &shortcuts,
                        std::function<void()> action);

    AppState &m_state;
    QWidget *m_content = nullptr; // keeps the minimum size whatever the root view is
    QPointer<QWidget> m_root;
};

} // namespace orv
