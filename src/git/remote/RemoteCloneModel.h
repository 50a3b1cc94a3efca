#pragma once
// Cloning the ticked repositories of the current account into one folder, one at a
// time, with the account's token. GUI thread; `changed()` follows every field.
#include "git/remote/ModelField.h"
#include "git/remote/RemoteRecords.h"
#include "platform/Cancellation.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

namespace orv {

class RemoteExplorerViewModel;
struct CloneRun;

class RemoteCloneModel : public QObject {
    Q_OBJECT
public:
    explicit RemoteCloneModel(RemoteExplorerViewModel &hub);
    ~RemoteCloneModel() override;

    const QSet<QString> &selectedForClone() const { return m_selectedForClone; }
    void setSelectedForClone(const QSet<QString> &ids) { setModelField(*this, m_selectedForClone, ids); }
    bool isShowingCloneSheet() const { return m_isShowingCloneSheet; }
    void setShowingCloneSheet(bool showing) { setModelField(*this, m_isShowingCloneSheet, showing); }
    QString cloneBasePath() const { return m_cloneBasePath; }
    void setCloneBasePath(const QString &path) { setModelField(*this, m_cloneBasePath, path); }
    const QList<CloneRequest> &cloneRequests() const { return m_cloneRequests; }
    bool isCloningInProgress() const { return m_isCloningInProgress; }

    void toggleCloneSelection(const QString &id);
    // The ids of every repository the list shows now.
    void selectAllForClone();
    // One pending job per ticked repository the list shows, and the sheet. Ignored while
    // a run goes on.
    void prepareClone();
    // Creates the folder with its parents; an error toast and false when that fails.
    bool createDirectory(const QString &path);
    // Clones every job in order; one toast at the end. Ignored while a run goes on.
    void startClone();

Q_SIGNALS:
    void changed();

private:
    void cloneNext(const std::shared_ptr<CloneRun> &run);
    void finishRun(const std::shared_ptr<CloneRun> &run);
    qsizetype indexOf(const QUuid &id) const;

    RemoteExplorerViewModel &m_hub;
    QSet<QString> m_selectedForClone;
    bool m_isShowingCloneSheet = false;
    QString m_cloneBasePath;
    QList<CloneRequest> m_cloneRequests;
    bool m_isCloningInProgress = false;
    CancellationToken m_cancel;
};

} // namespace orv
