/*
 * Keeps the state behind the input line (text, attachments, history, suggestion lists) and decides
 * where a submitted line goes. Edits pass through setInputText, which refreshes the skill, server
 * and shell suggestions and then emits changed(); text set by the logic itself also emits
 * textReplaced(). submit() tries its destinations in a fixed order and stops at the first that
 * takes the line: the agent, a skill, a routine, the browser or the tab's shell. Shell completions
 * and document reading finish later, so their results are checked against the current state before
 * they are used. The route is not held here but read from the stored defaults each time.
 */
#include "ui/agent/InputBarLogic.h"

#include "agent/TabKindRegistry.h"
#include "ai/ModelCapabilities.h"
#include "ai/ProviderAvailability.h"
#include "app/PanelState.h"
#include "app/AgentSessions.h"
#include "app/TabOperations.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "config/McpSettings.h"
#include "config/StandardDefaults.h"
#include "files/DocumentTextExtractor.h"
#include "models/FileAttachmentExtractor.h"
#include "platform/DelayTimer.h"
#include "terminal/CommandCompletionEngine.h"
#include "ui/agent/AgentRequestSink.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMimeData>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace orv {

// The pending completion lookup: a pause, then the engine's answer on its worker.
struct InputBarLogic::Lookup {
    Lookup(QObject *context, std::function<void()> start, TimerSource *timers)
        : timer(context, std::move(start), timers)
    {
    }
    DelayTimer timer;
    // The untrimmed input text the timer was started for; the answer is compared with the input
    // text, so it must be the same form.
    QString text;
    // Raised by each call of updateCompletions and by applyCompletion, so that an answer asked for
    // under a lower number can be recognised as stale.
    quint64 generation = 0;
    QPointer<QFutureWatcher<QList<CommandCompletion>>> watcher;
};

InputBarLogic::InputBarLogic(InputBarServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    // Runs when the typing pause has passed. It reads the text from m_lookup rather than from a
    // capture, because this one callback serves each restart of the timer.
    m_lookup = std::make_unique<Lookup>(this, [this] {
        if (!m_services.completionEngine || !m_services.models)
            return;
        // Copied now because both members may change while the worker runs. If the request leaves
        // with generation 4 and a key is pressed, the member becomes 5 and the answer for 4 is
        // dropped.
        const quint64 generation = m_lookup->generation;
        const QString text = m_lookup->text;
        QStringList newestFirst;
        // m_history is stored oldest first, while the engine is given the newest line first.
        for (auto it = m_history.crbegin(); it != m_history.crend(); ++it)
            newestFirst.append(*it);
        auto *watcher = new QFutureWatcher<QList<CommandCompletion>>(this);
        m_lookup->watcher = watcher;
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, text] {
            watcher->deleteLater();
            // Cancelled by a later keystroke, or the text moved on: a stale list never shows.
            if (generation != m_lookup->generation || m_inputText != text)
                return;
            m_completions = watcher->result();
            Q_EMIT changed();
        });
        // Set after the connection above, so that a future that finishes at once still reaches the
        // handler.
        watcher->setFuture(
            m_services.completionEngine->completions(text, activeDirectory(), newestFirst, kCompletionLimit));
    }, m_services.timers);
    if (m_services.defaults) {
        // The route is stored outside this object, so a change made elsewhere must also refresh
        // the view.
        connect(m_services.defaults, &StandardDefaults::changed, this, [this](const QString &key) {
            if (key == QLatin1StringView(InputRouting::kRouteKey))
                Q_EMIT changed();
        });
    }
}

// Defined here because Lookup is a complete type only in this file, and its owner must be able to
// destroy it.
InputBarLogic::~InputBarLogic() = default;

// ---- Reads of the application ------------------------------------------------------------

const TabKind *InputBarLogic::activeKind() const
{
    // Null without application models or without an active tab; callers must accept that. The
    // pointer refers to an entry of the tab kind registry, so the caller does not own it.
    if (!m_services.models)
        return nullptr;
    if (const auto tab = m_services.models->tabs.activeTab())
        return &m_services.models->tabKinds.kind(tab->tabMode);
    return nullptr;
}

QString InputBarLogic::activeDirectory() const
{
    // Falls back in steps: the home directory without models, the active tab's directory, and the
    // configured default when no tab is active.
    if (!m_services.models)
        return QDir::homePath();
    if (const auto tab = m_services.models->tabs.activeTab())
        return tab->currentDirectory;
    return m_services.models->config.get(Settings::defaultDirectory);
}

InputIntent InputBarLogic::classify(const QString &text) const
{
    // An injected classifier receives only the line route, so a missing tab is turned into
    // shellOrAgent for it; the built-in one receives the null kind itself.
    const TabKind *kind = activeKind();
    if (m_services.classify)
        return m_services.classify(text, kind ? kind->lineRoute : LineRoute::shellOrAgent);
    return InputRouting::classify(text, kind);
}

std::function<std::optional<FileAttachment>(const QString &)> InputBarLogic::extractor() const
{
    // Returned by value, and the default below captures nothing, so that startReading can run it
    // on a pool thread without touching this object.
    if (m_services.extract)
        return m_services.extract;
    return [](const QString &path) {
        const FileAttachmentExtractor extractor(&DocumentTextExtractor::readText);
        return extractor.extract(path);
    };
}

std::optional<FileAttachment> InputBarLogic::extract(const QString &path) const
{
    // Reads on the calling thread and blocks until done; attach() therefore sends documents
    // through startReading instead.
    return extractor()(path);
}

QList<MCPServerConfig> InputBarLogic::configuredServers() const
{
    if (m_services.mcpServers)
        return m_services.mcpServers();
    return m_services.models ? m_services.models->config.get(Settings::mcpServers) : QList<MCPServerConfig>{};
}

void InputBarLogic::showStatus(const QString &text)
{
    if (m_services.models)
        m_services.models->panels.showTransientStatus(text);
}

// ---- State --------------------------------------------------------------------------------

InputRoute InputBarLogic::route() const
{
    return InputRouting::routeFromRaw(
        m_services.defaults ? m_services.defaults->stringValue(InputRouting::kRouteKey) : std::nullopt);
}

void InputBarLogic::setRoute(InputRoute route)
{
    // Written before updateCompletions, which reads the route back from the defaults. Without
    // defaults nothing is stored and the route stays as it was.
    if (m_services.defaults)
        m_services.defaults->setStringValue(InputRouting::kRouteKey, InputRouting::rawValue(route));
    updateCompletions(m_inputText);
    Q_EMIT changed();
}

void InputBarLogic::setInputText(const QString &text)
{
    // Equal text ends here, so a view that writes back the text it has just been given starts no
    // second round and cancels no lookup.
    if (text == m_inputText)
        return;
    m_inputText = text;
    // The two list updates share their flags: a "/" word closes the server list, an "@" word
    // closes the skill list, and other text closes both.
    updateSkillAutocomplete(text);
    updateMCPAutocomplete(text);
    updateCompletions(text);
    Q_EMIT changed();
}

void InputBarLogic::setTextFromLogic(const QString &text)
{
    // Compared first, since setInputText overwrites m_inputText. textReplaced() follows changed()
    // and is sent only for a real difference, unlike a user's edit, which sends changed() alone.
    const bool differs = text != m_inputText;
    setInputText(text);
    if (differs)
        Q_EMIT textReplaced();
}

void InputBarLogic::setShowQuickActions(bool value)
{
    if (m_showQuickActions == value)
        return;
    m_showQuickActions = value;
    Q_EMIT changed();
}

void InputBarLogic::setInputAreaHeight(double height)
{
    // Heights outside the limits are pulled to the nearest one rather than refused.
    m_inputAreaHeight = std::clamp(height, kMinInputHeight, kMaxInputHeight);
    Q_EMIT changed();
}

// ---- Derived ------------------------------------------------------------------------------

bool InputBarLogic::isBrowserOpen() const
{
    return m_services.models && m_services.models->tabs.activeTabId() &&
           m_services.models->agents.browserURL().has_value();
}

InputIntent InputBarLogic::detectedIntent() const
{
    // A forced route ignores what the line says; the text is classified only under the automatic
    // route.
    switch (route()) {
    case InputRoute::terminal: return InputIntent::shell;
    case InputRoute::agent: return InputIntent::agent;
    case InputRoute::automatic: break;
    }
    return classify(m_inputText);
}

QString InputBarLogic::placeholderText() const
{
    return InputRouting::placeholder(activeKind(), isBrowserOpen());
}

InputRouting::ContextFacts InputBarLogic::contextFacts() const
{
    // Facts are filled as far as they can be known: without a tab there is no file path, and
    // without a session for the tab the selection count keeps its default.
    InputRouting::ContextFacts facts;
    facts.kind = activeKind();
    facts.isBrowserOpen = isBrowserOpen();
    if (m_services.models) {
        if (const auto tab = m_services.models->tabs.activeTab()) {
            facts.filePath = tab->editorFilePath;
            if (const auto agent = m_services.models->agents.find(tab->id))
                facts.selectionCount = agent->state().explorerSelectionPaths.size();
        }
    }
    return facts;
}

std::optional<InputBadge> InputBarLogic::intentBadge() const
{
    return InputRouting::intentBadge(m_inputText, detectedIntent(), contextFacts(), configuredServers());
}

bool InputBarLogic::isSendable() const
{
    // Spaces alone do not count as text, but an attachment alone is enough. Documents still being
    // read are not counted until finishReading moves them to m_attachments.
    return !m_inputText.trimmed().isEmpty() || !m_attachments.isEmpty();
}

bool InputBarLogic::isAgentRunning() const
{
    return m_services.models && m_services.models->tabs.activeTabId() && m_services.models->agents.isAgentRunning();
}

bool InputBarLogic::quickActionsVisible() const
{
    return m_showQuickActions && !isAgentRunning();
}

bool InputBarLogic::completionsVisible() const
{
    // The server and skill lists take precedence, so shell completions stay hidden while either is
    // open, even if the list has entries.
    return !m_completions.isEmpty() && !m_showMCPAutocomplete && !m_showSkillAutocomplete;
}

QList<Skill> InputBarLogic::skillMatches() const
{
    return m_services.searchSkills ? m_services.searchSkills(m_skillQuery) : QList<Skill>{};
}

QList<MCPServerConfig> InputBarLogic::serverMatches() const
{
    return InputRouting::searchServers(m_mcpQuery, configuredServers());
}

// ---- Submission -----------------------------------------------------------------------------

bool InputBarLogic::providerIsAvailable(const QString &restoring)
{
    // More than a query: it may put text back and shows or hides the hint. Sending is blocked only
    // after a check has finished and found no provider; before the first check the request passes.
    ProviderAvailability *availability = m_services.models ? m_services.models->availability : nullptr;
    if (availability && availability->hasChecked() && availability->availableProviders().isEmpty()) {
        // submit() has already emptied the input by now, so the text is restored here and the
        // person need not type it again.
        setTextFromLogic(restoring.trimmed());
        m_showNoProviderHint = true;
        Q_EMIT changed();
        return false;
    }
    if (m_showNoProviderHint) {
        m_showNoProviderHint = false;
        Q_EMIT changed();
    }
    return true;
}

void InputBarLogic::submit()
{
    const QString t = m_inputText.trimmed();
    // 1. Nothing to send.
    if (t.isEmpty() && m_attachments.isEmpty() && m_pending.isEmpty())
        return;
    // A request never leaves without a file the person attached.
    if (!m_pending.isEmpty()) {
        // The text stays in the input, so the same line can be sent once the files are ready.
        showStatus(u"Aguarde: lendo os anexos..."_s);
        return;
    }
    // 2. Pin directives.
    if (m_services.pinDirective && !t.isEmpty()) {
        // A usage error leaves the line in place to be corrected, a stored pin clears it, and
        // another outcome lets the line continue as an ordinary request.
        const PinOutcome pin = m_services.pinDirective(t);
        if (pin.kind == PinOutcome::Kind::usageError) {
            showStatus(u"Use: /fixar <o que devo lembrar>"_s);
            return;
        }
        if (pin.kind == PinOutcome::Kind::stored) {
            setTextFromLogic(QString());
            showStatus(pin.confirmation);
            return;
        }
    }
    // 3. and 4. The session commands, only as the whole line.
    if (t == u"/limpar-contexto"_s) {
        // These commands return before the history is written, so they cannot be recalled with the
        // arrow keys. With more words, as in "/resumir agora", the line goes on to the skill and
        // routine lookup.
        setTextFromLogic(QString());
        requestClearContext();
        return;
    }
    if (t == u"/resumir"_s) {
        setTextFromLogic(QString());
        if (m_services.sink)
            m_services.sink->summarizeConversation();
        return;
    }
    // 5. Committed.
    if (!t.isEmpty())
        m_history.append(t);
    // -1 means that no history entry is being shown, so the next step up starts at the newest
    // line.
    m_historyIndex = -1;
    // The input is emptied before the line is dispatched; from here on only t holds it. The change
    // also cancels a pending completion lookup.
    setTextFromLogic(QString());
    m_showQuickActions = false;
    m_showSkillAutocomplete = false;
    dismissMCPAutocomplete();
    Q_EMIT changed();

    // 6. Attachments: to the agent, whatever the line says.
    if (!m_attachments.isEmpty()) {
        // Files without a line still need a request text, which is built from their number.
        submitAI(t.isEmpty() ? InputRouting::attachmentsRequestText(m_attachments.size()) : t);
        return;
    }
    // 7. and 8. Skills, then routines.
    if (t.startsWith(u'/')) {
        const QString rest = t.mid(1);
        // For "/deploy  prod now", rest is "deploy  prod now" and name is "deploy"; the first
        // space is at 6, so the prompt is the text from 7 on, trimmed to "prod now".
        const QString name = rest.section(u' ', 0, 0, QString::SectionSkipEmpty);
        if (m_services.findSkill && !name.isEmpty()) {
            if (const auto skill = m_services.findSkill(name.toLower())) {
                const qsizetype space = rest.indexOf(u' ');
                const QString prompt = space < 0 ? QString() : rest.mid(space + 1).trimmed();
                submitWithSkill(*skill, prompt);
                return;
            }
        }
        const QString key = name.toLower();
        if (m_services.routines && !key.isEmpty()) {
            for (const Routine &routine : m_services.routines()) {
                // The first routine with the slug wins, and words after its name are not passed
                // on. The return below also covers a missing provider, so a recognised routine
                // never falls through to the shell.
                if (routine.slug() != key)
                    continue;
                if (providerIsAvailable(t) && m_services.startRoutine)
                    m_services.startRoutine(routine);
                return;
            }
        }
    }
    // 9. A page open in the tab: its browser agent.
    if (isBrowserOpen()) {
        // Tested before the address check: with a page open, a typed address goes to the agent
        // instead of opening a new page.
        submitAI(t);
        return;
    }
    // 10. A web address.
    if (const auto url = InputRouting::detectURL(t)) {
        if (m_services.models)
            m_services.models->agents.openBrowser(*url);
        return;
    }
    // 11. The route.
    bool toShell = false;
    switch (route()) {
    case InputRoute::agent: toShell = false; break;
    case InputRoute::terminal: toShell = true; break;
    case InputRoute::automatic:
        toShell = classify(t) == InputIntent::shell; // without a tab the terminal mode decides
        break;
    }
    if (!toShell) {
        submitAI(t);
        return;
    }
    // 12. The tab's shell: "!" or ">" is the marker that forced the road.
    QString line = t;
    // One marker is removed, then the blanks around the command: "!  ls -la " becomes "ls -la",
    // while ">> x" keeps its second ">".
    if (line.startsWith(u'!') || line.startsWith(u'>')) {
        line = line.mid(1);
        while (!line.isEmpty() && (line.front() == u' ' || line.front() == u'\t'))
            line.remove(0, 1);
        while (!line.isEmpty() && (line.back() == u' ' || line.back() == u'\t'))
            line.chop(1);
    }
    if (m_services.models)
        m_services.models->tabs.sendTerminalCommand(line);
}

void InputBarLogic::submitAI(const QString &text)
{
    // Returning here leaves m_attachments untouched, so the files are still there for the next
    // try.
    if (!providerIsAvailable(text))
        return;
    const QString request = InputRouting::strippedAgentMarker(text);
    // Copied before the list is cleared, so that the sink gets the complete set.
    const QList<FileAttachment> attachments = m_attachments;
    if (m_services.sink)
        m_services.sink->submitOrEnqueue(request, attachments);
    m_attachments.clear();
    Q_EMIT changed();
}

void InputBarLogic::submitWithSkill(const Skill &skill, const QString &prompt)
{
    // The line is rebuilt in its typed form for the restore. With an empty prompt the trailing
    // space is trimmed there, leaving "/name".
    if (!providerIsAvailable(u"/"_s + skill.name + u' ' + prompt))
        return;
    const QString request =
        u"[SKILL: "_s + skill.name + u"] "_s + skill.instruction + u"\n\nUser request: "_s + prompt;
    // No attachments are passed: submit() sends a line that has any straight to the agent, before
    // skills are looked up.
    if (m_services.sink)
        m_services.sink->submitOrEnqueue(request, {});
}

void InputBarLogic::quickAction(const QString &prompt)
{
    // Takes the current attachments along but leaves typed text in the input, unless a missing
    // provider makes the prompt replace it.
    submitAI(prompt);
    setShowQuickActions(false);
}

void InputBarLogic::navigateHistory(HistoryDirection direction)
{
    // m_historyIndex counts back from the newest line. With three lines, up shows entries 2, 1 and
    // 0 of m_history and then stays; down from index 1 shows entry 2 again, and down from index 0
    // empties the input.
    const int n = int(m_history.size());
    if (n == 0)
        return;
    if (direction == HistoryDirection::up) {
        if (m_historyIndex >= n - 1)
            return;
        ++m_historyIndex;
        setTextFromLogic(m_history[n - 1 - m_historyIndex]);
    } else if (m_historyIndex < 1) {
        m_historyIndex = -1;
        setTextFromLogic(QString());
    } else {
        --m_historyIndex;
        setTextFromLogic(m_history[n - 1 - m_historyIndex]);
    }
    Q_EMIT changed();
}

void InputBarLogic::escape()
{
    // One press undoes one layer, in this order: attachments, quick actions, completions, and last
    // the text.
    if (!m_attachments.isEmpty()) {
        clearAttachments();
    } else if (m_showQuickActions) {
        setShowQuickActions(false);
    } else if (!m_completions.isEmpty()) {
        m_completions.clear();
        Q_EMIT changed();
    } else {
        setTextFromLogic(QString());
    }
}

bool InputBarLogic::tab()
{
    // False tells the caller that there was no completion to apply and the key was not used.
    if (m_completions.isEmpty())
        return false;
    applyCompletion(m_completions.first());
    return true;
}

// ---- Typing aids -----------------------------------------------------------------------------

void InputBarLogic::updateSkillAutocomplete(const QString &text)
{
    if (text.startsWith(u'/') && !text.contains(u' ')) {
        // Set before skillMatches(), which searches with it. A lone "/" opens the list
        // unconditionally; further letters keep it open only while a skill matches, and a space
        // ends the search.
        m_skillQuery = text.mid(1);
        m_showSkillAutocomplete = m_skillQuery.isEmpty() || !skillMatches().isEmpty();
        m_showMCPAutocomplete = false;
        return;
    }
    // Left to updateMCPAutocomplete, which runs next and decides about "@" words.
    if (text.startsWith(u'@'))
        return;
    m_showSkillAutocomplete = false;
    m_skillQuery.clear();
}

void InputBarLogic::updateMCPAutocomplete(const QString &text)
{
    if (text.startsWith(u'@') && !text.contains(u' ')) {
        // The browse directory is chosen only when the list opens, so later letters of the same
        // "@" word do not reset it.
        if (!m_showMCPAutocomplete) {
            const bool hasTab = m_services.models && m_services.models->tabs.activeTab();
            m_browseDirectory = hasTab ? activeDirectory() : QDir::homePath();
        }
        m_mcpQuery = text.mid(1);
        m_showMCPAutocomplete = true;
        m_showSkillAutocomplete = false;
        return;
    }
    if (!text.startsWith(u'/'))
        dismissMCPAutocomplete();
}

void InputBarLogic::dismissMCPAutocomplete()
{
    // With nothing open and nothing to clear, no changed() is sent; setInputText reaches this for
    // ordinary text on each edit.
    if (!m_showMCPAutocomplete && m_mcpQuery.isEmpty() && m_browseDirectory.isEmpty())
        return;
    m_showMCPAutocomplete = false;
    m_mcpQuery.clear();
    m_browseDirectory.clear();
    Q_EMIT changed();
}

void InputBarLogic::updateCompletions(const QString &text)
{
    // Every keystroke cancels the pending lookup.
    ++m_lookup->generation;
    // Stops a lookup that has not started yet; one already with the engine cannot be stopped this
    // way and is discarded by its generation.
    m_lookup->timer.stop();

    bool shellBound = false;
    // Follows the route step of submit(), so that command completions are offered for text bound
    // for the shell and not for the agent.
    switch (route()) {
    case InputRoute::agent: shellBound = false; break;
    case InputRoute::terminal: shellBound = true; break;
    case InputRoute::automatic: shellBound = classify(text) == InputIntent::shell; break;
    }
    QString trimmed = text;
    while (!trimmed.isEmpty() && (trimmed.front() == u' ' || trimmed.front() == u'\t'))
        trimmed.remove(0, 1);
    while (!trimmed.isEmpty() && (trimmed.back() == u' ' || trimmed.back() == u'\t'))
        trimmed.chop(1);
    // Slash commands, text of several lines and lines that mention a configured server are
    // excluded even under the terminal route.
    const bool wanted = shellBound && !trimmed.isEmpty() && !trimmed.startsWith(u'/') && !trimmed.contains(u'\n') &&
                        !InputRouting::mentionedServer(text, configuredServers()) && m_services.completionEngine;
    if (!wanted) {
        // An old list is removed at once when no lookup is wanted. When one is, it stays until the
        // new answer replaces it, which avoids a flicker between keys.
        if (!m_completions.isEmpty()) {
            m_completions.clear();
            Q_EMIT changed();
        }
        return;
    }
    m_lookup->text = text;
    m_lookup->timer.start(std::chrono::milliseconds(m_services.completionDelayMs));
}

void InputBarLogic::applyCompletion(const CommandCompletion &completion)
{
    const QString next = CommandCompletionEngine::applied(m_inputText, completion);
    // Setting the text starts a new lookup through updateCompletions, so the clearing and
    // cancelling below must come after it; otherwise the list would open again for the command
    // just completed.
    setTextFromLogic(next);
    m_completions.clear();
    ++m_lookup->generation; // the list stays empty until the next edit
    m_lookup->timer.stop();
    Q_EMIT changed();
    Q_EMIT focusRequested();
}

void InputBarLogic::applySkill(const Skill &skill)
{
    // The trailing space ends the "/" word, which closes the list and leaves the cursor text ready
    // for the prompt.
    setTextFromLogic(u"/"_s + skill.name + u' ');
    m_showSkillAutocomplete = false;
    m_skillQuery.clear();
    Q_EMIT changed();
}

void InputBarLogic::pickServer(const MCPServerConfig &server)
{
    setTextFromLogic(u"@"_s + server.name + u' ');
    dismissMCPAutocomplete();
}

// ---- Attachments -----------------------------------------------------------------------------

QList<FileAttachment> InputBarLogic::newAttachments(const QStringList &paths) const
{
    QList<FileAttachment> added;
    for (const QString &path : paths) {
        const auto attachment = extract(path);
        if (!attachment)
            continue;
        // The original path identifies a file. It is compared with the attached files and with
        // those added in this call, so a path given twice is added once. Files that cannot be
        // extracted are skipped.
        const auto same = [&](const FileAttachment &a) { return a.originalPath == attachment->originalPath; };
        if (std::any_of(m_attachments.cbegin(), m_attachments.cend(), same) ||
            std::any_of(added.cbegin(), added.cend(), same))
            continue;
        added.append(*attachment);
    }
    return added;
}

void InputBarLogic::appendAttachments(const QList<FileAttachment> &added)
{
    if (added.isEmpty())
        return;
    m_attachments.append(added);
    Q_EMIT changed();
    // Only a notice: the image stays attached, and only the newly added files are examined, so an
    // earlier image does not repeat it.
    warnIfImageNeedsVision(added);
}

void InputBarLogic::warnIfImageNeedsVision(const QList<FileAttachment> &added)
{
    if (!m_services.models)
        return;
    const auto tab = m_services.models->tabs.activeTab();
    if (!tab)
        return;
    const bool hasImage = std::any_of(added.cbegin(), added.cend(), [](const FileAttachment &a) {
        return a.fileType == FileAttachment::AttachmentType::image;
    });
    if (hasImage && !capabilities(tab->model).supportsVision)
        showStatus(u"O modelo "_s + tab->model + u" não analisa imagens. Troque de modelo ou remova o anexo."_s);
}

void InputBarLogic::pickFileReference(const QString &path)
{
    // The typed text was only the search for the file, so it is cleared once the path has been
    // handed over.
    attach({path});
    setTextFromLogic(QString());
    dismissMCPAutocomplete();
}

void InputBarLogic::attachPaths(const QStringList &paths)
{
    attach(paths);
}

void InputBarLogic::browseSystemFinished(const QStringList &paths)
{
    attachPaths(paths);
    // Runs for an empty list of paths too, so the text is cleared and the server list closed even
    // when no file was chosen.
    setTextFromLogic(QString());
    dismissMCPAutocomplete();
}

void InputBarLogic::attachFromShelf(const QStringList &paths)
{
    if (attach(paths))
        Q_EMIT focusRequested();
}

bool InputBarLogic::attach(const QStringList &paths)
{
    QStringList now;
    QStringList documents;
    // The condition yields a reference to one of the two lists, and the path is appended to it:
    // documents are read in the background, other files at once.
    for (const QString &path : paths)
        (FileAttachmentExtractor::isDocumentExtension(QFileInfo(path).suffix().toLower()) ? documents : now)
            .append(path);
    const QList<FileAttachment> added = newAttachments(now);
    appendAttachments(added);
    bool started = false;
    for (const QString &path : documents)
        started |= startReading(path);
    if (started)
        Q_EMIT changed();
    return !added.isEmpty() || started;
}

// A PDF or an Office file may take seconds (a legacy one is converted by an outside
// program): it is read on the pool and joins the attachments when it is ready.
bool InputBarLogic::startReading(const QString &path)
{
    // A path already attached or being read is refused, which keeps one read per file and one
    // entry in m_pending.
    const bool attached = std::any_of(m_attachments.cbegin(), m_attachments.cend(),
                                      [&](const FileAttachment &a) { return a.originalPath == path; });
    if (attached || m_pending.contains(path))
        return false;
    m_pending.append(path);
    auto *watcher = new QFutureWatcher<std::optional<FileAttachment>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        finishReading(path, watcher->result());
    });
    // The worker gets its own copies of the reader and the path and touches no member; the result
    // comes back through the watcher's signal.
    watcher->setFuture(QtConcurrent::run([read = extractor(), path] { return read(path); }));
    return true;
}

void InputBarLogic::finishReading(const QString &path, const std::optional<FileAttachment> &attachment)
{
    // Removed or cleared while it was read: the result is dropped.
    if (!m_pending.removeOne(path))
        return;
    const QString name = QFileInfo(path).fileName();
    if (!attachment) {
        showStatus(u"Não foi possível anexar "_s + name + u"."_s);
        Q_EMIT changed();
        return;
    }
    // A document whose text could not be taken stays attached with the reason as its
    // text, so the model knows; the person sees the reason too.
    if (const QString &text = attachment->textContent;
        text.startsWith(u"[Não foi possível extrair texto de "_s) && text.endsWith(u']'))
        showStatus(text.sliced(1).chopped(1));
    // The same file may have been dropped in, already extracted, while this read ran. The pending
    // entry is gone in either case, so changed() is still due.
    const bool present = std::any_of(m_attachments.cbegin(), m_attachments.cend(),
                                     [&](const FileAttachment &a) { return a.originalPath == path; });
    if (present)
        Q_EMIT changed();
    else
        appendAttachments({*attachment});
}

void InputBarLogic::addDropped(const FileAttachment &attachment)
{
    const bool present = std::any_of(m_attachments.cbegin(), m_attachments.cend(), [&](const FileAttachment &a) {
        return a.originalPath == attachment.originalPath;
    });
    if (!present)
        appendAttachments({attachment});
}

void InputBarLogic::removeAttachment(const QString &originalPath)
{
    // Done on its own line, so that both lists are searched. In the condition below, a match among
    // the attachments would skip the second operand.
    const bool pending = m_pending.removeOne(originalPath);
    if (m_attachments.removeIf([&](const FileAttachment &a) { return a.originalPath == originalPath; }) > 0 || pending)
        Q_EMIT changed();
}

void InputBarLogic::clearAttachments()
{
    if (m_attachments.isEmpty() && m_pending.isEmpty())
        return;
    m_attachments.clear();
    m_pending.clear();
    Q_EMIT changed();
}

void InputBarLogic::dismissNoProviderHint()
{
    if (!m_showNoProviderHint)
        return;
    m_showNoProviderHint = false;
    Q_EMIT changed();
}

void InputBarLogic::requestClearContext()
{
    // Nothing is cleared yet; the conversation is cleared only when answerClearContext is called
    // with true.
    m_showClearContextConfirm = true;
    Q_EMIT changed();
    Q_EMIT clearContextConfirmRequested();
}

void InputBarLogic::answerClearContext(bool clear)
{
    m_showClearContextConfirm = false;
    if (clear && m_services.models)
        m_services.models->agents.clearActiveTabConversation();
    Q_EMIT changed();
}

std::unique_ptr<QMimeData> attachmentDragData(const FileAttachment &attachment)
{
    // Carries the file's location rather than its content or extracted text. The caller owns the
    // returned object.
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(attachment.originalPath)});
    return data;
}

} // namespace orv

#include "moc_InputBarLogic.cpp"
