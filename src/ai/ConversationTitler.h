#pragma once
// Gives each tab's conversation with the agent a short Brazilian-Portuguese title,
// written by the default provider's model from what the user asked in that tab,
// and hands it to the conversation title store. It decides when a title is due:
// first at a tab's first agent run with a usable request, then again only after six
// more agent runs and five minutes. Nothing waits for it; a failure leaves a log line.
//
// Lives on the GUI thread: the decision and the in-flight set are touched there
// only. The request itself (key lookup and HTTP) runs on a pool thread; its answer
// comes back to the GUI thread. At most one request per tab runs at a time.
#include "ai/ModelRouter.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUuid>

#include <functional>
#include <optional>

namespace orv {

class ConfigStore;
class ConversationTitleStore;

class ConversationTitler : public QObject {
    Q_OBJECT
public:
    // What the titler reads of one history entry.
    struct Entry {
        std::optional<QUuid> tabId; // the tab the entry belongs to; none outside a tab
        bool isAgentRun = false;    // an agent run, not a line sent to the shell
        QString userInput;          // what the user typed for it
    };

    using Clock = std::function<QDateTime()>;

    // How many more agent runs, and how many seconds, a stored title must be behind
    // before a new one is asked for.
    static constexpr qint64 kRegenerateAfterDelta = 6;
    static constexpr qint64 kRegenerateCooldownSeconds = 300;

    // `router` builds the clients (only its store and endpoints matter here); the
    // stores must outlive the titler. `clock` (UTC) defaults to the system clock.
    ConversationTitler(ConfigStore &configStore, ConversationTitleStore &titleStore, ModelRouter router,
                       Clock clock = {}, QObject *parent = nullptr);
    // Cancels the requests still running and waits for them.
    ~ConversationTitler() override;

    // Called on the GUI thread after an agent run of tab `id` was added to the
    // history; `entries` is the whole history, oldest first. Returns at once, having
    // started at most one background request.
    void updateTitleIfNeeded(const QUuid &id, const QList<Entry> &entries);

    bool isInFlight(const QUuid &id) const { return m_inFlight.contains(id); }

    // The texts of the request.
    static const QString &systemPrompt();
    static QString userPrompt(const QString &seed, const QStringList &recent);

Q_SIGNALS:
    // The tab's request has ended, whatever its outcome, and the tab has left the
    // in-flight set (a title it brought is already handed to the store).
    void requestFinished(const QUuid &id);

private:
    void finish(const QUuid &id, const LLMResult<QString> &reply, qint64 agentEntries);

    ConfigStore &m_configStore;
    ConversationTitleStore &m_titleStore;
    ModelRouter m_router;
    Clock m_clock;
    QSet<QUuid> m_inFlight;

    // The cancellation of each running request, by tab.
    QHash<QUuid, CancellationToken> m_running;
    // Declared last: the requests it runs use the members above.
    QThreadPool m_pool;
};

} // namespace orv
