#pragma once
// The input bar at the bottom of the main window: one bar state per tab (each tab keeps
// its text, history and attachments; the route is shared), shown for the active tab
// and hidden while a settings, cockpit, timeline or remote-repositories tab is active.
// Top to bottom: the status line, the @-reference and skill popups, the shell
// completions, the quick actions, the no-provider notice, the tab's agent error with
// the suggested command, then the input container (attachments, resize grip, editor
// with its action buttons, toolbar). Its rules live in InputBarLogic; this widget only
// draws them and passes the user's actions on. GUI thread.
#include "ui/agent/InputBarLogic.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QMimeData;
class QToolButton;
class QVBoxLayout;

namespace orv {

class AgentRequestSink;
class CommandCompletionBar;
class ContentStores;
class DelayTimer;
class FilePicking;
class GrowingTextEditor;
class MCPManager;
class QueuedMessagesBar;
class RoutineStore;
class SettingsOpener;
class SkillAutocompleteView;
class SkillStore;
class StandardDefaults;
class TabListState;
class TerminalSessionManager;

class InputBarView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // What every bar state of the view reads and changes (the selected tab, its kind,
        // the settings, the status line, its agent, the providers).
        InputBarModels models;
        // Which tab is selected and changes of its record; the focused pane of a mosaic tab.
        TabListState &tabList;
        // The shell the context gauge reads.
        TerminalSessionManager &shells;
        // The skills and routines when none are given below; the shelf's attach request.
        ContentStores &contents;
        // The "Configurar provedor" buttons.
        SettingsOpener &settingsOpener;
        // The attach button's picker when pickFiles is empty.
        FilePicking &filePicker;
        AgentRequestSink &sink;
        StandardDefaults &defaults;
        CommandCompletionEngine *completionEngine = nullptr;
        // The file picker of the attach button: the chosen paths, empty when cancelled.
        // Empty: filePicker.
        std::function<QStringList(QWidget *parent, const QString &startDirectory)> pickFiles = {};
        // The clear-context confirmation: true for "Limpar". Empty: a message box.
        std::function<bool(QWidget *parent)> confirmClearContext = {};
        // Hooks the logic takes as they are (skills, routines, pins, extraction); the
        // view gives it its models.
        InputBarServices logicHooks = {};
        // The skills of the "/" list and of empty skill hooks, and the routines of an
        // empty routines hook; none: the content stores'.
        SkillStore *skills = nullptr;
        RoutineStore *routines = nullptr;
        // Carries out an attachment chip's drag of `data`; empty: a drag that copies the
        // file wherever it is dropped.
        std::function<void(QWidget *chip, std::unique_ptr<QMimeData> data)> startDrag = {};
        // The servers' statuses on the @-popup's MCP rows, kept current while it is open;
        // none: the rows show no status.
        MCPManager *mcp = nullptr;
    };

    explicit InputBarView(Services services, QWidget *parent = nullptr);
    ~InputBarView() override;

    // The bar state of the active tab (or of the window without a tab).
    InputBarLogic &logic() const { return *m_logic; }
    GrowingTextEditor *editor() const { return m_editor; }
    // Whether the bar takes part for the active tab's mode.
    bool isShownForActiveTab() const;
    // The status line is on screen in the bar (the window shows it elsewhere otherwise).
    bool showsStatusLine() const;

public Q_SLOTS:
    // A request of the window for the bar: the editor takes the focus while the bar shows.
    void focusEditor();

Q_SIGNALS:
    // The bar came or went with the active tab's mode.
    void presenceChanged();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class ResizeGrip;
    class AtReferencePopup;

    void bindActiveTab();
    // The bar state of a tab that closed goes with it.
    void dropLogic(const QUuid &tabId);
    void rebind(InputBarLogic *logic);
    // The view stops hearing its bar state and has none until the next rebind.
    void unbindLogic();
    InputBarLogic *makeLogic();
    void refresh();
    void rebuildStatus();
    void rebuildPopups();
    void rebuildQuickActions();
    void rebuildHint();
    void rebuildError();
    void rebuildAttachments();
    void rebuildActions();
    void rebuildToolbar();
    void openFilePicker(bool fromPopup);
    void startAttachmentDrag(QWidget *chip, std::unique_ptr<QMimeData> data);
    void confirmClearContext();
    void runSuggestedCommand();

    Services m_services;
    QHash<QUuid, InputBarLogic *> m_logics;
    InputBarLogic *m_noTabLogic = nullptr;
    InputBarLogic *m_logic = nullptr;
    QMetaObject::Connection m_logicChanged;
    QMetaObject::Connection m_logicText;
    QMetaObject::Connection m_logicFocus;
    QMetaObject::Connection m_logicConfirm;
    bool m_dragOver = false;
    bool m_focused = false;
    bool m_shown = true;

    static constexpr int kTypingRefreshMs = 60;
    std::unique_ptr<DelayTimer> m_typingRefresh;
    bool m_typing = false;
    QLabel *m_status = nullptr;
    QVBoxLayout *m_queueSlot = nullptr;
    QPointer<QueuedMessagesBar> m_queueBar;
    std::optional<QUuid> m_queueTab;
    AtReferencePopup *m_atPopup = nullptr;
    SkillAutocompleteView *m_skillPopup = nullptr;
    CommandCompletionBar *m_completionBar = nullptr;
    QWidget *m_quickActions = nullptr;
    QWidget *m_hint = nullptr;
    QWidget *m_errorBand = nullptr;
    QWidget *m_container = nullptr;
    QWidget *m_attachmentsRow = nullptr;
    GrowingTextEditor *m_editor = nullptr;
    QLabel *m_placeholder = nullptr;
    QWidget *m_actions = nullptr;
    QWidget *m_toolbar = nullptr;
};

} // namespace orv
