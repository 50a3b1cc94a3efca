/*
 * Finds new names by comparing each rule's folder with the listing last kept for that rule.
 * restart() takes the first listings and sets up two triggers, the watcher and the timer, which
 * both end in reconcile(). That method stores the new listing, drops names the rule does not match
 * or the store already knows, then records an event and calls the sink. stop() discards the
 * watcher, the timer and the listings, and restart() begins with it, so nothing carries over from
 * one run to the next.
 */
#include "files/FolderAutomationCenter.h"

#include "config/ConfigStore.h"
#include "config/FolderAutomationStore.h"
#include "files/FilesSettings.h"
#include "platform/OrvLog.h"
#include "platform/Uuid.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv {

QString AutomationSuggestion::notificationId() const
{
    return u"automation:"_s + uuidText(ruleId) + u"|"_s + path;
}

FolderAutomationCenter::FolderAutomationCenter(ConfigStore &config, FolderAutomationStore &store, QObject *parent)
    : QObject(parent), m_config(config), m_store(store)
{
}

FolderAutomationCenter::~FolderAutomationCenter() = default;

void FolderAutomationCenter::setPaused(bool paused)
{
    m_isPaused = paused;
    applySettings();
    // Needed although restart() emits too: when nothing was being watched, stop() is silent and a
    // change of the pause alone would go unannounced.
    Q_EMIT stateChanged();
}

void FolderAutomationCenter::applySettings()
{
    if (m_config.get(Settings::folderAutomationsEnabled) && !m_isPaused)
        restart();
    else
        stop();
}

void FolderAutomationCenter::stop()
{
    delete m_watcher;
    m_watcher = nullptr;
    m_watched.clear();
    m_snapshots.clear();
    delete m_timer;
    m_timer = nullptr;
    if (m_isWatching) {
        m_isWatching = false;
        Q_EMIT stateChanged();
    }
}

void FolderAutomationCenter::restart()
{
    stop();
    if (!m_config.get(Settings::folderAutomationsEnabled) || m_isPaused)
        return;
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &FolderAutomationCenter::onDirectoryChanged);
    for (const FolderAutomation &rule : m_store.enabledAutomations()) {
        // The snapshot comes before the watch: an entry that arrives between the two is missing
        // from it and so counts as new at the next look. The other way round it would be taken as
        // already present.
        m_snapshots.insert(rule.id, listing(rule.folderPath));
        watch(rule);
    }
    m_timer = new QTimer(this);
    m_timer->setInterval(kReconcileMs);
    connect(m_timer, &QTimer::timeout, this, &FolderAutomationCenter::reconcileAll);
    m_timer->start();
    // Counts only folders the watcher accepted. With none, isWatching() is false although the
    // timer still reconciles the rules.
    m_isWatching = !m_watched.isEmpty();
    Q_EMIT stateChanged();
}

// A folder that inotify refuses (gone, no permission, the watch limit reached) is
// still reconciled by the timer.
void FolderAutomationCenter::watch(const FolderAutomation &rule)
{
    // The cleaned path is both what the watcher reports and what onDirectoryChanged() looks up, so
    // "/a/b/" and "/a/b" share one watch. The contains() test matters because addPath() also
    // returns false for a path already watched.
    const QString folder = QDir::cleanPath(rule.folderPath);
    if (!m_watcher->directories().contains(folder) && !m_watcher->addPath(folder)) {
        qCCritical(OrvLog::general, "Automação não conseguiu abrir a pasta %s", qUtf8Printable(rule.folderPath));
        return;
    }
    m_watched.insert(rule.id, folder);
}

void FolderAutomationCenter::onDirectoryChanged(const QString &path)
{
    // Several rules may share one folder; each looks at it.
    const QList<QUuid> ids = m_watched.keys(path);
    for (const QUuid &id : ids)
        reconcile(id);
}

void FolderAutomationCenter::reconcileAll()
{
    for (const FolderAutomation &rule : m_store.enabledAutomations())
        reconcile(rule.id);
}

QSet<QString> FolderAutomationCenter::listing(const QString &folder)
{
    QSet<QString> names;
    // System brings in broken links, sockets and FIFOs, which Qt leaves out by default.
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : entries) {
        if (!name.startsWith(u'.'))
            names.insert(name);
    }
    return names;
}

void FolderAutomationCenter::reconcile(const QUuid &ruleId)
{
    const auto &rules = m_store.automations();
    const auto at = std::find_if(rules.cbegin(), rules.cend(), [&](const FolderAutomation &a) { return a.id == ruleId; });
    if (at == rules.cend() || !at->isEnabled)
        return;
    // Copied so that the loop below does not depend on the store's list while record() and the
    // sink run.
    const FolderAutomation rule = *at;
    const QSet<QString> current = listing(rule.folderPath);
    // A rule without a snapshot, such as one enabled since the last restart, is compared with
    // itself: its first look suggests nothing and only sets the baseline.
    const QSet<QString> previous = m_snapshots.value(ruleId, current);
    m_snapshots.insert(ruleId, current);
    QStringList fresh;
    for (const QString &name : current) {
        if (!previous.contains(name))
            fresh.append(name);
    }
    // A QSet has no fixed order; sorting makes the suggestions come by name.
    std::sort(fresh.begin(), fresh.end());
    QString folder = rule.folderPath;
    // The path is part of the dedupe key, so it must not vary with trailing slashes: "/x/in//" and
    // "a.pdf" give "/x/in/a.pdf". The root keeps its single slash and is joined without a second
    // one.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    for (const QString &name : fresh) {
        if (!rule.matches(name))
            continue;
        const QString path = folder == u"/" ? QString(folder + name) : QString(folder + u'/' + name);
        // The key holds the rule id, so another rule may still suggest the same path.
        if (m_store.dedupeKeys().contains(uuidText(rule.id) + u"|"_s + path))
            continue;
        AutomationSuggestion s{rule.id, rule.name, path, suggestionText(rule, name),
                               QDateTime::currentDateTimeUtc()};
        m_store.record(AutomationEvent{QUuid::createUuid(), rule.id, path, s.createdAt, s.text});
        if (m_sink)
            m_sink(s);
    }
}

QString FolderAutomationCenter::suggestionText(const FolderAutomation &rule, const QString &fileName)
{
    if (rule.suggestion == FolderAutomation::Suggestion::notify) {
        // With a trailing slash fileName() would be empty; "/x/Docs/" has to give "Docs".
        QString folder = rule.folderPath;
        while (folder.size() > 1 && folder.endsWith(u'/'))
            folder.chop(1);
        return u"Chegou "_s + fileName + u" em "_s + QFileInfo(folder).fileName() + u"."_s;
    }
    const QString destination = rule.destinationHint.isEmpty() ? u"escolha uma pasta"_s : rule.destinationHint;
    return u"Chegou "_s + fileName + u". Arquivar em "_s + destination + u"?"_s;
}

} // namespace orv

#include "moc_FolderAutomationCenter.cpp"
