/*
 * Keeps one sorted list of notifications and turns events of tabs and outside agents into its
 * entries. The named post functions derive an id from the UUID of the tab or agent and go through
 * post(), so a repeated event overwrites its earlier entry instead of piling up. Removal matches
 * the same ids, so code that clears an entry should build the id with the static helpers. The
 * signal goes out after the list has changed, so a receiver already reads the new state.
 */
#include "app/AgentNotificationCenter.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Ids are compared as plain strings, so the UUID needs one fixed spelling; QUuid itself writes
// lower case.
QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

void sortNewestFirst(QList<AgentNotification> &list)
{
    // Stable, so entries with the same time keep their order. The comparison must stay strict:
    // with >= two equal times would each come before the other, which the sort does not allow.
    std::stable_sort(list.begin(), list.end(),
                     [](const AgentNotification &a, const AgentNotification &b) { return a.createdAt > b.createdAt; });
}

} // namespace

QString externalAgentName(AgentNotification::ExternalAgentKind kind)
{
    switch (kind) {
    case AgentNotification::ExternalAgentKind::claudeCode: return u"Claude Code"_s;
    case AgentNotification::ExternalAgentKind::codex: return u"Codex"_s;
    case AgentNotification::ExternalAgentKind::geminiCLI: return u"Gemini CLI"_s;
    case AgentNotification::ExternalAgentKind::openCode: return u"OpenCode"_s;
    }
    return {};
}

QString AgentNotification::Source::label() const
{
    switch (type) {
    case Type::nativeAgent: return u"Agente"_s;
    case Type::externalAgent: return externalAgentName(externalKind);
    case Type::automation: return u"Automação"_s;
    }
    return {};
}

// Compares only the fields that count for the type, so a path left in a tab's source makes no
// difference. The defaulted comparison of AgentNotification goes through here.
bool AgentNotification::Source::operator==(const Source &o) const
{
    if (type != o.type || id != o.id)
        return false;
    if (type == Type::externalAgent)
        return externalKind == o.externalKind;
    if (type == Type::automation)
        return path == o.path;
    return true;
}

bool AgentNotification::needsAction(Kind kind)
{
    return kind == Kind::approvalPending || kind == Kind::planReady || kind == Kind::reviewReady;
}

bool AgentNotificationCenter::ExternalAgentReport::demandsAttention(Status status)
{
    return status == Status::needsInput || status == Status::awaitingApproval || status == Status::failed;
}

AgentNotificationCenter::AgentNotificationCenter(Clock clock, QObject *parent)
    : QObject(parent), m_clock(std::move(clock))
{
}

QDateTime AgentNotificationCenter::now() const
{
    // Without a clock the time is the current UTC time.
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

// The prefix lets a tab's approval and its review stand side by side as two entries, though both
// come from the same UUID.
QString AgentNotificationCenter::approvalId(const QUuid &tabId) { return u"approval:"_s + uuidText(tabId); }
QString AgentNotificationCenter::reviewId(const QUuid &tabId) { return u"review:"_s + uuidText(tabId); }
QString AgentNotificationCenter::externalId(const QUuid &agentId) { return u"external:"_s + uuidText(agentId); }
QString AgentNotificationCenter::automationId(const QUuid &ruleId, const QString &path)
{
    // The path is part of the id, so one rule can have an entry for each file.
    return u"automation:"_s + uuidText(ruleId) + u'|' + path;
}

void AgentNotificationCenter::setNotifications(QList<AgentNotification> list)
{
    sortNewestFirst(list);
    m_notifications = std::move(list);
    // Emitted even when the new list equals the old one, unlike in remove().
    Q_EMIT changed();
}

void AgentNotificationCenter::remove(const QString &id)
{
    const qsizetype removed =
        m_notifications.removeIf([&id](const AgentNotification &entry) { return entry.id == id; });
    // Silent when nothing matched, so repeated reports of a working agent cause no signals.
    if (removed > 0)
        Q_EMIT changed();
}

qsizetype AgentNotificationCenter::pendingCount() const
{
    return std::count_if(m_notifications.cbegin(), m_notifications.cend(),
                         [](const AgentNotification &entry) { return AgentNotification::needsAction(entry.kind); });
}

bool AgentNotificationCenter::hasInformational() const
{
    // An entry either needs action or only informs, so any surplus over the pending count is
    // informational: 2 pending of 3 gives true, and an empty list gives false.
    return pendingCount() < m_notifications.size();
}

void AgentNotificationCenter::post(const AgentNotification &notification)
{
    const auto it = std::find_if(m_notifications.begin(), m_notifications.end(),
                                 [&](const AgentNotification &entry) { return entry.id == notification.id; });
    if (it != m_notifications.end())
        *it = notification;
    else
        m_notifications.append(notification);
    // Needed after a replacement too: the entry may carry a newer time and has to move up from its
    // old place.
    sortNewestFirst(m_notifications);
    Q_EMIT changed();
}

void AgentNotificationCenter::postApprovalPending(const QUuid &tabId, const QString &title)
{
    post({approvalId(tabId), AgentNotification::Kind::approvalPending, AgentNotification::Source::nativeAgent(tabId),
          title, u"O plano está esperando sua aprovação."_s, now()});
}

void AgentNotificationCenter::postReviewReady(const QUuid &tabId, const QString &title)
{
    post({reviewId(tabId), AgentNotification::Kind::reviewReady, AgentNotification::Source::nativeAgent(tabId), title,
          u"O agente mudou arquivos. Revise o diff antes de seguir."_s, now()});
}

void AgentNotificationCenter::postExternalAgentStatus(const ExternalAgentReport &agent)
{
    using Status = ExternalAgentReport::Status;
    const QString id = externalId(agent.id);
    // An agent that went back to work or is done no longer waits for the user, so its old entry
    // goes. This also leaves just three statuses for the code below.
    if (!ExternalAgentReport::demandsAttention(agent.status)) {
        remove(id);
        return;
    }
    QString phrase;
    switch (agent.status) {
    case Status::needsInput: phrase = u"esperando você"_s; break;
    case Status::awaitingApproval: phrase = u"aguardando aprovação"_s; break;
    // Only failed can arrive here, because of the test above.
    default: phrase = u"falhou"_s; break;
    }
    // Both waiting states count as pending. A failure only informs, so pendingCount() leaves it
    // out and dismissInformational() clears it.
    const auto kind =
        agent.status == Status::failed ? AgentNotification::Kind::failed : AgentNotification::Kind::approvalPending;
    post({id, kind, AgentNotification::Source::externalAgent(agent.id, agent.kind),
          externalAgentName(agent.kind) + u" está "_s + phrase, agent.branch, now()});
}

void AgentNotificationCenter::dismissInformational()
{
    // removeIf keeps the order of what remains, so no new sort is needed.
    const qsizetype removed = m_notifications.removeIf(
        [](const AgentNotification &entry) { return !AgentNotification::needsAction(entry.kind); });
    if (removed > 0)
        Q_EMIT changed();
}

} // namespace orv

#include "moc_AgentNotificationCenter.cpp"
