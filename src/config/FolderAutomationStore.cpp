/*
 * Holds the automation rules and the event history in memory and mirrors both to one JSON file.
 * Each change updates the lists, emits its signals and then calls persist(), which encodes
 * everything again. m_dedupeKeys is derived from m_history and must match it: record() uses it to
 * drop an event already in the history, so code that removes events has to rebuild or clear it.
 */
#include "config/FolderAutomationStore.h"

#include "config/StoreWriter.h"
#include "platform/AppPaths.h"
#include "platform/OrvLog.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace orv {

FolderAutomationStore::FolderAutomationStore(const QString &directory, StoreWriter &writer, QObject *parent)
    : QObject(parent),
      m_file(writer, JsonStore::FileOptions{directory + u"/folder-automations.json"_s, u"automações"_s,
                                     JsonStore::WhenUnreadable::keep, JsonStore::Format::indented,
                                     StoreWriter::Folder::mustExist,
                                     u"Automações: arquivo ilegível, preservado sem reescrita"_s})
{
    // The file options expect the folder to exist, so it is made before the first load or save.
    AppPaths::ensurePrivateDirectory(directory);
    load();
}

FolderAutomationStore::~FolderAutomationStore()
{
    // Waits for queued writes, so whoever destroys the store can then remove its folder.
    m_file.writer().flush();
}

QString FolderAutomationStore::filePath() const
{
    return m_file.path();
}

bool FolderAutomationStore::fileIsUnreadable() const
{
    return !m_file.isWritable();
}

void FolderAutomationStore::load()
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    m_file.load([this, now](const QJsonDocument &doc) -> std::expected<void, QString> {
        if (!doc.isObject())
            return std::unexpected(u"o arquivo não contém um objeto"_s);
        const QJsonObject o = doc.object();
        // Collected aside and assigned together at the end: one bad rule or event rejects the file
        // and leaves both lists empty.
        QList<FolderAutomation> rules;
        QList<AutomationEvent> history;
        const QJsonValue list = o.value(u"automations");
        // An absent or null list counts as empty; another type is an error.
        if (!list.isUndefined() && !list.isNull()) {
            if (!list.isArray())
                return std::unexpected(u"\"automations\" não é uma lista"_s);
            for (const QJsonValue &v : list.toArray()) {
                auto rule = FolderAutomation::fromJson(v, now);
                // rules.size() is the zero-based position of the bad rule: after two good ones the
                // message names rule 2.
                if (!rule)
                    return std::unexpected(u"a regra %1 não está no formato esperado"_s.arg(rules.size()));
                rules.append(*rule);
            }
        }
        const QJsonValue events = o.value(u"history");
        if (!events.isUndefined() && !events.isNull()) {
            if (!events.isArray())
                return std::unexpected(u"\"history\" não é uma lista"_s);
            for (const QJsonValue &v : events.toArray()) {
                auto event = AutomationEvent::fromJson(v, now);
                if (!event)
                    return std::unexpected(u"o evento %1 não está no formato esperado"_s.arg(history.size()));
                history.append(*event);
            }
        }
        m_automations = rules;
        m_history = history;
        return {};
    });
    // The decoder fills m_history without touching the keys; after a failed load this just leaves
    // the set empty.
    rebuildDedupe();
}

void FolderAutomationStore::persist()
{
    QJsonArray rules;
    for (const FolderAutomation &a : m_automations)
        rules.append(a.toJson());
    QJsonArray events;
    for (const AutomationEvent &e : m_history)
        events.append(e.toJson());
    (void)m_file.save(QJsonDocument(QJsonObject{{u"automations"_s, rules}, {u"history"_s, events}}), this,
                      [](const Result<void> &written) {
                          // A failed write is only logged: the change stays in memory, and the
                          // next save encodes it again with the rest.
                          if (!written)
                              qCCritical(OrvLog::config, "Falha ao salvar automações: %s",
                                         qUtf8Printable(written.error().detail));
                      });
}

void FolderAutomationStore::rebuildDedupe()
{
    m_dedupeKeys.clear();
    for (const AutomationEvent &e : m_history)
        m_dedupeKeys.insert(e.dedupeKey());
}

QList<FolderAutomation> FolderAutomationStore::enabledAutomations() const
{
    QList<FolderAutomation> out;
    for (const FolderAutomation &a : m_automations) {
        // Checked on every call, so a rule whose drive is unplugged drops out and returns with it,
        // without being disabled.
        if (a.isEnabled && QFileInfo::exists(a.folderPath))
            out.append(a);
    }
    return out;
}

void FolderAutomationStore::upsert(const FolderAutomation &automation)
{
    const auto at = std::find_if(m_automations.begin(), m_automations.end(),
                                 [&](const FolderAutomation &a) { return a.id == automation.id; });
    if (at != m_automations.end())
        *at = automation;
    else
        m_automations.append(automation);
    Q_EMIT automationsChanged();
    persist();
}

void FolderAutomationStore::remove(const QUuid &id)
{
    m_automations.removeIf([&](const FolderAutomation &a) { return a.id == id; });
    m_history.removeIf([&](const AutomationEvent &e) { return e.automationId == id; });
    rebuildDedupe();
    Q_EMIT automationsChanged();
    Q_EMIT historyChanged();
    persist();
}

void FolderAutomationStore::setEnabled(bool enabled, const QUuid &id)
{
    for (FolderAutomation &a : m_automations) {
        if (a.id == id) {
            a.isEnabled = enabled;
            Q_EMIT automationsChanged();
            persist();
            // Returning here also keeps the loop from going on over a list that a signal handler
            // may have changed. An id that matches no rule signals and writes nothing.
            return;
        }
    }
}

void FolderAutomationStore::record(const AutomationEvent &event)
{
    const QString key = event.dedupeKey();
    if (m_dedupeKeys.contains(key))
        return;
    m_dedupeKeys.insert(key);
    m_history.prepend(event);
    if (m_history.size() > kHistoryLimit) {
        m_history.resize(kHistoryLimit);
        // With 200 events held, a new one pushes out the last, whose key must go too, or record()
        // would refuse that event if it came again. Rebuilding, unlike removing one key, stays
        // right when a remaining event shares it.
        rebuildDedupe();
    }
    Q_EMIT historyChanged();
    persist();
}

void FolderAutomationStore::clearHistory()
{
    m_history.clear();
    m_dedupeKeys.clear();
    Q_EMIT historyChanged();
    persist();
}

} // namespace orv

#include "moc_FolderAutomationStore.cpp"
