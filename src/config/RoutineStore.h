#pragma once
// The user's routines in routines.json ({"routines": [...], "seeded": bool}), in the
// order the user keeps them. The three starter routines are written once, on the first
// run; after that an empty list stays empty until restoreSeeds(). Every change rewrites
// the whole file through the store writer. A file that exists but cannot be read or
// decoded is logged ("Rotinas: arquivo ilegível, preservado sem reescrita"), kept as it
// is and never written in this run; the user is told once that changes are not saved,
// and the list changes in memory only.
//
// A GUI-thread object: every call and routinesChanged() belong to the thread it lives on.
#include "config/JsonStore.h"
#include "models/Routine.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

class RoutineStore : public QObject {
    Q_OBJECT
public:
    // Creates `directory` when it is missing, loads routines.json from it and seeds.
    RoutineStore(const QString &directory, StoreWriter &writer, QObject *parent = nullptr);
    ~RoutineStore() override;

    const QList<Routine> &routines() const { return m_routines; }
    std::optional<Routine> routine(const QUuid &id) const;
    QString filePath() const;
    bool fileIsUnreadable() const;

    // Stamps updatedAt, replaces the routine with that id in place or appends it.
    void upsert(const Routine &routine);
    // Removes every routine with that id.
    void remove(const QUuid &id);
    // Appends each starter routine whose name no routine has; writes the file either way.
    void restoreSeeds();

Q_SIGNALS:
    void routinesChanged();

private:
    void load();
    void persist();

    JsonStore m_file;
    QList<Routine> m_routines;
    bool m_seeded = false;
};

} // namespace orv
