/*
 * Keeps the list of routines in memory and mirrors it to one JSON file. The constructor loads
 * first and then decides whether the starter routines are due. After that upsert, remove and
 * restoreSeeds each change the list, call persist() and emit routinesChanged(), in that order,
 * while the lookups read memory alone. None of the editing methods asks whether the file may be
 * written: m_file decides that, so the list can run ahead of the file.
 */
#include "config/RoutineStore.h"

#include "config/StoreWriter.h"
#include "platform/AppPaths.h"
#include "platform/OrvLog.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace orv {

RoutineStore::RoutineStore(const QString &directory, StoreWriter &writer, QObject *parent)
    : QObject(parent),
      m_file(writer, JsonStore::FileOptions{directory + u"/routines.json"_s, u"rotinas"_s, JsonStore::WhenUnreadable::keep,
                                     JsonStore::Format::indented, StoreWriter::Folder::mustExist,
                                     u"Rotinas: arquivo ilegível, preservado sem reescrita"_s})
{
    AppPaths::ensurePrivateDirectory(directory); // a failure shows up as failed saves
    load();
    // Has to follow load(), which settles m_seeded. The flag is set before persist() so that the
    // first file written already says the starters were given.
    if (!m_seeded && m_file.isWritable()) {
        m_routines.append(Routine::seeds());
        m_seeded = true;
        persist();
    }
}

// Its queued writes land before whoever made it removes the folder.
RoutineStore::~RoutineStore()
{
    m_file.writer().flush();
}

std::optional<Routine> RoutineStore::routine(const QUuid &id) const
{
    for (const Routine &r : m_routines) {
        if (r.id == id)
            return r;
    }
    return std::nullopt;
}

QString RoutineStore::filePath() const
{
    return m_file.path();
}

bool RoutineStore::fileIsUnreadable() const
{
    return !m_file.isWritable();
}

// All or nothing: one bad routine keeps the whole file out of reach of our writes.
void RoutineStore::load()
{
    const JsonStore::State state = m_file.load([this](const QJsonDocument &doc) -> std::expected<void, QString> {
        if (!doc.isObject())
            return std::unexpected(u"o arquivo não contém um objeto"_s);
        const QJsonObject o = doc.object();
        QList<Routine> loaded;
        const QJsonValue list = o.value(u"routines");
        if (!list.isUndefined() && !list.isNull()) {
            if (!list.isArray())
                return std::unexpected(u"\"routines\" não é uma lista"_s);
            for (const QJsonValue &value : list.toArray()) {
                auto routine = Routine::fromJson(value);
                // The number in the message counts from 0: when the third entry is bad, loaded
                // holds two routines and the text says 2.
                if (!routine)
                    return std::unexpected(u"a rotina %1 não está no formato esperado"_s.arg(loaded.size()));
                loaded.append(*routine);
            }
        }
        const QJsonValue seeded = o.value(u"seeded");
        if (!seeded.isUndefined() && !seeded.isNull() && !seeded.isBool())
            return std::unexpected(u"\"seeded\" não é verdadeiro nem falso"_s);
        // Members are assigned only after the last check, so a refused file leaves the list and
        // the flag as they were.
        m_routines = loaded;
        // A file without the flag, such as {"routines": []}, counts as seeded and its empty list
        // stays empty. Only an explicit false lets the constructor add the starters.
        m_seeded = seeded.isBool() ? seeded.toBool() : true;
        return {};
    });
    // A kept file also counts as seeded: no starter routine goes over the user's data.
    if (state == JsonStore::State::kept || state == JsonStore::State::readOnly)
        m_seeded = true;
}

void RoutineStore::persist()
{
    QJsonArray list;
    for (const Routine &r : m_routines)
        list.append(r.toJson());
    // The whole list goes out each time. A failed write is only logged and the change stays in
    // memory, so the next persist() sends it again.
    const QJsonDocument doc(QJsonObject{{u"routines"_s, list}, {u"seeded"_s, m_seeded}});
    // A kept file refuses here; the writer has told the user once already.
    (void)m_file.save(doc, this, [](const Result<void> &written) {
        if (!written)
            qCCritical(OrvLog::config, "Falha ao salvar rotinas: %s", qUtf8Printable(written.error().detail));
    });
}

void RoutineStore::upsert(const Routine &routine)
{
    Routine copy = routine;
    copy.updatedAt = QDateTime::currentDateTimeUtc();
    const auto at = std::find_if(m_routines.begin(), m_routines.end(), [&](const Routine &r) { return r.id == copy.id; });
    if (at != m_routines.end())
        *at = copy;
    else
        m_routines.append(copy);
    persist();
    Q_EMIT routinesChanged();
}

void RoutineStore::remove(const QUuid &id)
{
    // An id that no routine has removes nothing, yet the file is still saved and the signal still
    // sent.
    m_routines.removeIf([&](const Routine &r) { return r.id == id; });
    persist();
    Q_EMIT routinesChanged();
}

void RoutineStore::restoreSeeds()
{
    for (const Routine &seed : Routine::seeds()) {
        // Composed form makes an accented letter stored as one code point equal to the same letter
        // stored with a combining mark. Only names are compared, so a starter the user has renamed
        // counts as absent and is appended again.
        const QString name = seed.name.normalized(QString::NormalizationForm_C);
        const bool present = std::any_of(m_routines.cbegin(), m_routines.cend(), [&](const Routine &r) {
            return r.name.normalized(QString::NormalizationForm_C) == name;
        });
        if (!present)
            m_routines.append(seed);
    }
    persist();
    Q_EMIT routinesChanged();
}

} // namespace orv

#include "moc_RoutineStore.cpp"
