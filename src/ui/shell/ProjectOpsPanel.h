#pragma once
// The read-only sheet of the project in the current folder: its findings grouped by
// heading, the listening ports, and shortcuts that leave for a terminal, a git tab or a
// correction routine. It only reads; the diagnostics service does the collecting.
// Shown, it asks the service for a fresh reading; gone, it cancels it. It follows the
// selected tab (another tab selected, or the selected one changed). GUI thread only.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QKeyEvent;
class QLabel;

namespace orv {

class AgentSessions;
class ClipboardHistoryStore;
class ConfigStore;
class MiniSpinner;
class ProjectDiagnosticsService;
class RoutineStore;
class TabListState;
class TabOperations;
struct ProjectDiagnostics;

class ProjectOpsPanel final : public QWidget {
    Q_OBJECT
public:
    // The tab list is what the panel follows; the shortcuts open tabs, start the
    // correction routine in the agent and copy the report.
    struct Services {
        TabOperations &tabs;
        TabListState &tabList;
        ConfigStore &config;
        RoutineStore &routines;
        AgentSessions &agents;
        ClipboardHistoryStore &clipboard;
    };
    ProjectOpsPanel(const Services &services, ProjectDiagnosticsService &service, std::function<void()> onClose,
                    QWidget *parent = nullptr);
    ~ProjectOpsPanel() override;

    // The active tab's folder, else the configured default folder.
    QString currentDirectory() const;

    // The distinct groups of the findings, in order of first appearance.
    static QStringList groups(const ProjectDiagnostics &diagnostics);
    // The diagnosis as a Markdown report.
    static QString markdown(const ProjectDiagnostics &diagnostics);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void reread();
    void rebuild();
    QWidget *buildContent(const ProjectDiagnostics &shown);
    QWidget *buildActions(const ProjectDiagnostics &shown);

    Services m_services;
    ProjectDiagnosticsService &m_service;
    // The presenter may let the service go first when the window closes.
    QPointer<ProjectDiagnosticsService> m_serviceAlive;
    std::function<void()> m_onClose;
    QLabel *m_folder = nullptr;
    MiniSpinner *m_spinner = nullptr;
    QWidget *m_body = nullptr;
};

} // namespace orv
