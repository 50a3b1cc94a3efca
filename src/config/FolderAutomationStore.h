#pragma once
// Folder rules and the history of suggestions already made (newest first, at most
// 200), in folder-automations.json. A rule suggests an entry once while its event is
// in the history. Every change rewrites the whole file; an unreadable file is logged
// ("Automações: arquivo ilegível, preservado sem reescrita"), kept and never written
// in this run. A GUI-thread object.
#include "config/JsonStore.h"
#include "models/FolderAutomation.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

namespace orv {

class FolderAutomationStore : public QObject {
    Q_OBJECT
public:
    static constexpr int kHistoryLimit = 200;

    FolderAutomationStore(const QString &directory, StoreWriter &writer, QObject *parent = nullptr);
    ~FolderAutomationStore() override;

    const QList<FolderAutomation> &automations() const { return m_automations; }
    const QList<AutomationEvent> &history() const { return m_history; }
    const QSet<QString> &dedupeKeys() const { return m_dedupeKeys; }
    QString filePath() const;
    bool fileIsUnreadable() const;

    // Enabled rules whose folder exists now, in list order.
    QList<FolderAutomation> enabledAutomations() const;

    void upsert(const FolderAutomation &automation);
    // Removes the rule and its events.
    void remove(const QUuid &id);
    void setEnabled(bool enabled, const QUuid &id);
    // Puts the event first unless its key is known; trims the history to 200.
    void record(const AutomationEvent &event);
    void clearHistory();

Q_SIGNALS:
    void automationsChanged();
    void historyChanged();

private:
    void load();
    void persist();
    void rebuildDedupe();

    JsonStore m_file;
    QList<FolderAutomation> m_automations;
    QList<AutomationEvent> m_history;
    QSet<QString> m_dedupeKeys;
};

} // namespace orv
