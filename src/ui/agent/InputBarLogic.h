#pragma once
// The input bar's state and rules without a window: the typed text and the bar's own
// history of lines, the submission road of a line (pin directive, clearing or
// summarising the conversation, attachments, skill, routine, browser, web address,
// then the route: the tab's shell or the agent), the typing aids (skill and
// @-reference popups, shell completions looked up in the background), the attached
// files, the Escape and Tab rules, the placeholder and the intent badge.
//
// One logic per tab: each tab keeps its own text, history and attachments; the route
// setting is one value for every bar (standard default "input.route"). Rules that
// read "the active tab" read the selected tab of the bar's models (InputBarModels),
// which is the tab whose bar is on screen. GUI thread; changed() follows every change
// of state.
#include "models/FileAttachment.h"
#include "models/MCPServerConfig.h"
#include "models/Routine.h"
#include "models/Skill.h"
#include "models/TabMode.h"
#include "terminal/CommandCompletion.h"
#include "ui/agent/InputBarModels.h"
#include "ui/agent/InputRouting.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace orv {

class AgentRequestSink;
class CommandCompletionEngine;
class StandardDefaults;
class TimerSource;

// What a pin directive ("/fixar ...") came to.
struct PinOutcome {
    enum class Kind { none, usageError, stored };
    Kind kind = Kind::none;
    QString confirmation; // stored: the text to show
};

struct InputBarServices {
    // None: a bar of no tab, which reads no setting and reaches no shell or agent.
    std::optional<InputBarModels> models;
    AgentRequestSink *sink = nullptr;
    StandardDefaults *defaults = nullptr;
    // Null: no shell completions.
    CommandCompletionEngine *completionEngine = nullptr;
    // Each empty hook falls back to what this build has: the agent library's classifier,
    // no pin directives, no skills, no routines (the view installs the orchestration's
    // and the stores'), the extractor with the document reader, the configured MCP servers.
    std::function<InputIntent(const QString &, LineRoute)> classify;
    std::function<PinOutcome(const QString &)> pinDirective;
    // The skill of a typed name (normalised by the store), and the names holding a query.
    std::function<std::optional<Skill>(const QString &name)> findSkill;
    std::function<QList<Skill>(const QString &query)> searchSkills;
    std::function<QList<Routine>()> routines;
    std::function<void(const Routine &)> startRoutine;
    std::function<std::optional<FileAttachment>(const QString &path)> extract;
    std::function<QList<MCPServerConfig>()> mcpServers;
    // The pause before a completion lookup.
    int completionDelayMs = 90;
    // Where that pause, and the view's redraw after a pause in typing, take their time;
    // the system's when none.
    TimerSource *timers = nullptr;
};

class InputBarLogic : public QObject {
    Q_OBJECT
public:
    enum class HistoryDirection { up, down };

    static constexpr double kMinInputHeight = 28;
    static constexpr double kMaxInputHeight = 180;
    static constexpr int kCompletionLimit = 6;

    explicit InputBarLogic(InputBarServices services, QObject *parent = nullptr);
    ~InputBarLogic() override;

    // ---- State ----------------------------------------------------------------------
    QString inputText() const { return m_inputText; }
    // Every change of the text (typing, history, pasting, programmatic) runs the skill,
    // @-reference and completion updates, in this order.
    void setInputText(const QString &text);
    const QStringList &inputHistory() const { return m_history; }
    int historyIndex() const { return m_historyIndex; }
    bool showQuickActions() const { return m_showQuickActions; }
    void setShowQuickActions(bool value);
    bool showSkillAutocomplete() const { return m_showSkillAutocomplete; }
    QString skillQuery() const { return m_skillQuery; }
    bool showMCPAutocomplete() const { return m_showMCPAutocomplete; }
    QString mcpQuery() const { return m_mcpQuery; }
    QString browseDirectory() const { return m_browseDirectory; }
    const QList<FileAttachment> &attachments() const { return m_attachments; }
    // Documents still being read, by path, in the order they were attached.
    const QStringList &pendingAttachments() const { return m_pending; }
    bool showClearContextConfirm() const { return m_showClearContextConfirm; }
    const QList<CommandCompletion> &completions() const { return m_completions; }
    bool showNoProviderHint() const { return m_showNoProviderHint; }
    double inputAreaHeight() const { return m_inputAreaHeight; }
    // Clamped to 28 ... 180.
    void setInputAreaHeight(double height);

    InputRoute route() const;
    void setRoute(InputRoute route);

    // ---- Derived values ---------------------------------------------------------------
    bool isBrowserOpen() const;
    InputIntent detectedIntent() const;
    QString placeholderText() const;
    std::optional<InputBadge> intentBadge() const;
    InputRouting::ContextFacts contextFacts() const;
    bool isSendable() const;
    bool isAgentRunning() const;
    // The quick-actions panel shows: the flag is set and the tab's agent is not running.
    bool quickActionsVisible() const;
    // The completion row shows: completions are present and neither popup is open.
    bool completionsVisible() const;
    QList<Skill> skillMatches() const;
    QList<MCPServerConfig> serverMatches() const;
    QList<MCPServerConfig> configuredServers() const;

    // ---- Actions --------------------------------------------------------------------
    void submit();
    // The agent road of the active tab, with the current attachments.
    void submitAI(const QString &text);
    // A quick action: straight to the agent, whatever the route; closes the panel.
    void quickAction(const QString &prompt);
    void navigateHistory(HistoryDirection direction);
    // The editor's Escape; always consumed.
    void escape();
    // The editor's Tab: true when a completion was applied.
    bool tab();
    void applyCompletion(const CommandCompletion &completion);
    void applySkill(const Skill &skill);
    void pickServer(const MCPServerConfig &server);
    void dismissMCPAutocomplete();
    // A file chosen in the @-reference popup.
    void pickFileReference(const QString &path);
    // Files chosen in the file picker (the attach button, the popup's browse entry).
    void attachPaths(const QStringList &paths);
    // The popup's browse entry after its picker closed.
    void browseSystemFinished(const QStringList &paths);
    // The shelf's "paths"; gives the editor the focus when something was added.
    void attachFromShelf(const QStringList &paths);
    // One dropped file, already read; a duplicate path is skipped.
    void addDropped(const FileAttachment &attachment);
    void removeAttachment(const QString &originalPath);
    void clearAttachments();
    void dismissNoProviderHint();
    // The session actions menu's "Limpar contexto desta aba".
    void requestClearContext();
    // The confirmation's answer; "Limpar" clears the conversation of the tab active now.
    void answerClearContext(bool clear);
    // How a file is read as an attachment, independent of this object, so that another
    // thread may run it.
    std::function<std::optional<FileAttachment>(const QString &)> extractor() const;
    // The gap between two attachment roads: what they add, without duplicates.
    QList<FileAttachment> newAttachments(const QStringList &paths) const;

Q_SIGNALS:
    void changed();
    // The text was set from here (history, submit, completion); the editor copies it.
    void textReplaced();
    void focusRequested();
    void clearContextConfirmRequested();

private:
    void updateSkillAutocomplete(const QString &text);
    void updateMCPAutocomplete(const QString &text);
    void updateCompletions(const QString &text);
    void setTextFromLogic(const QString &text);
    bool providerIsAvailable(const QString &restoring);
    void submitWithSkill(const Skill &skill, const QString &prompt);
    void appendAttachments(const QList<FileAttachment> &added);
    // Every attach road: documents are read off the GUI thread and show as pending until
    // they are ready; the rest is read at once. Whether anything was added or started.
    bool attach(const QStringList &paths);
    bool startReading(const QString &path);
    void finishReading(const QString &path, const std::optional<FileAttachment> &attachment);
    void warnIfImageNeedsVision(const QList<FileAttachment> &added);
    void showStatus(const QString &text);
    // The active tab's kind; none without an active tab or state.
    const TabKind *activeKind() const;
    QString activeDirectory() const;
    InputIntent classify(const QString &text) const;
    std::optional<FileAttachment> extract(const QString &path) const;

    InputBarServices m_services;
    QString m_inputText;
    QStringList m_history;
    int m_historyIndex = -1;
    bool m_showQuickActions = false;
    bool m_showSkillAutocomplete = false;
    QString m_skillQuery;
    bool m_showMCPAutocomplete = false;
    QString m_mcpQuery;
    QString m_browseDirectory;
    QList<FileAttachment> m_attachments;
    QStringList m_pending;
    bool m_showClearContextConfirm = false;
    QList<CommandCompletion> m_completions;
    bool m_showNoProviderHint = false;
    double m_inputAreaHeight = 34;

    struct Lookup;
    std::unique_ptr<Lookup> m_lookup;
};

// What dragging an attachment chip out offers: the file on disk as a file URL
// (text/uri-list), never a copy of its extracted text.
std::unique_ptr<QMimeData> attachmentDragData(const FileAttachment &attachment);

} // namespace orv
