#pragma once
// The settings tab's content until the settings window exists: a column of the panes
// built so far (MCP servers, learned context, personalisation, autonomy) beside the
// chosen pane.
#include <QWidget>

class QListWidget;
class QStackedWidget;

namespace orv {

class AppState;

class SettingsPanesView : public QWidget {
    Q_OBJECT
public:
    enum class Pane { mcp, learnedContext, personalization, autonomy };
    explicit SettingsPanesView(AppState &appState, QWidget *parent = nullptr);
    void showPane(Pane pane);
    QWidget *pane(Pane pane) const;

private:
    QListWidget *m_list = nullptr;
    QStackedWidget *m_stack = nullptr;
};

} // namespace orv
