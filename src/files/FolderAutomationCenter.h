#pragma once
// Watches the folders of the enabled folder rules (inotify through
// QFileSystemWatcher, plus a reconcile of every rule each 30 s) and, when a new entry
// whose name matches a rule shows up, records the event and hands the suggestion to
// the sink the application installs (the in-app inbox). Never moves anything.
//
// Runs while "folderAutomationsEnabled" is on and the centre is not paused (the pause
// lives in memory only). Every restart takes fresh snapshots, so entries present at
// that moment are never suggested. A GUI-thread object.
#include "models/FolderAutomation.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>

class QFileSystemWatcher;
class QTimer;

namespace orv {

class ConfigStore;
class FolderAutomationStore;

struct AutomationSuggestion {
    QUuid ruleId;
    QString ruleName;
    QString path;
    QString text;
    QDateTime createdAt;

    // "automation:" + rule id + "|" + path: the inbox replaces a repeat.
    QString notificationId() const;
};

class FolderAutomationCenter : public QObject {
    Q_OBJECT
public:
    static constexpr int kReconcileMs = 30'000;
    using Sink = std::function<void(const AutomationSuggestion &)>;

    FolderAutomationCenter(ConfigStore &config, FolderAutomationStore &store, QObject *parent = nullptr);
    ~FolderAutomationCenter() override;

    FolderAutomationStore &store() const { return m_store; }
    ConfigStore &config() const { return m_config; }

    // The application posts each suggestion to its inbox here.
    void setSink(Sink sink) { m_sink = std::move(sink); }

    bool isWatching() const { return m_isWatching; }
    bool isPaused() const { return m_isPaused; }
    // Applies the switch rule after every set.
    void setPaused(bool paused);

    // Restarts when the setting is on and not paused; stops otherwise.
    void applySettings();
    void restart();
    void stop();

    // One look at every enabled rule's folder (what the timer does).
    void reconcileAll();

    // "Chegou x. Arquivar em y?" or "Chegou x em Pasta.".
    static QString suggestionText(const FolderAutomation &rule, const QString &fileName);
    // Direct entries, hidden ones left out; empty when the folder cannot be listed.
    static QSet<QString> listing(const QString &folder);

Q_SIGNALS:
    void stateChanged();

private:
    void watch(const FolderAutomation &rule);
    void reconcile(const QUuid &ruleId);
    void onDirectoryChanged(const QString &path);

    ConfigStore &m_config;
    FolderAutomationStore &m_store;
    Sink m_sink;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_timer = nullptr;
    QHash<QUuid, QString> m_watched; // rule -> folder it watches
    QHash<QUuid, QSet<QString>> m_snapshots;
    bool m_isWatching = false;
    bool m_isPaused = false;
};

} // namespace orv
