#pragma once
// The user's skills in skills.json (a JSON array, dates as seconds since 2001-01-01),
// always sorted by name. Loads once when it is made; add, duplicate and remove rewrite
// the whole file through the store writer, whose failures are logged and shown. A file
// that exists but cannot be read or decoded is kept as it is and never written in this
// run; the user is told once that changes are not saved, every change's error says so,
// and the list changes in memory only.
//
// Changes and skillsChanged() belong to the GUI thread. skills(), find() and search()
// may be called from any thread (the prompt builder looks skills up on an agent's).
#include "config/JsonStore.h"
#include "models/Skill.h"
#include "platform/Error.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <mutex>
#include <optional>

namespace orv {

class SkillStore : public QObject {
    Q_OBJECT
public:
    // Creates `directory` when it is missing and loads skills.json from it.
    SkillStore(const QString &directory, StoreWriter &writer, QObject *parent = nullptr);
    ~SkillStore() override;

    QList<Skill> skills() const;
    // The skill whose name equals the normalised `name`.
    std::optional<Skill> find(const QString &name) const;
    // Empty query: every skill; else the names holding the lower-cased query (case-
    // insensitive, accents significant), in store order.
    QList<Skill> search(const QString &query) const;
    QString filePath() const;
    bool fileIsUnreadable() const;

    // Drops the entry with the same id (a rename), then replaces the one of the same name
    // or appends, sorts and saves. The change holds for the run either way; the error
    // says why the file was not written.
    Result<void> add(const Skill &skill);
    // A copy named "<name>-copy" with the same instruction, icon and parameters.
    Result<void> duplicate(const Skill &skill);
    // Removes every skill with that id.
    Result<void> remove(const QUuid &id);

Q_SIGNALS:
    void skillsChanged();

private:
    void load();
    Result<void> save();

    JsonStore m_file;
    mutable std::mutex m_lock; // guards m_skills against readers on other threads
    QList<Skill> m_skills;
};

} // namespace orv
