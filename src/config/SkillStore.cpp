/*
 * Holds the sorted skill list behind a mutex and rewrites the JSON file after each change. A
 * mutation edits the list under the lock, releases it, saves a snapshot and then emits
 * skillsChanged(), returning the save's result to the caller. Readers get copies, so they can go
 * on using a result while the list changes.
 */
#include "config/SkillStore.h"

#include "config/StoreWriter.h"
#include "platform/AppPaths.h"
#include "platform/OrvLog.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Code-point order of the names, not the locale's: the order the file is written in.
void sortByName(QList<Skill> &skills)
{
    // Names are compared in composed form, so an accented letter sorts alike whether it is stored
    // as one code point or as a letter plus a combining mark.
    std::stable_sort(skills.begin(), skills.end(), [](const Skill &a, const Skill &b) {
        return a.name.normalized(QString::NormalizationForm_C) < b.name.normalized(QString::NormalizationForm_C);
    });
}

} // namespace

SkillStore::SkillStore(const QString &directory, StoreWriter &writer, QObject *parent)
    : QObject(parent),
      m_file(writer, JsonStore::FileOptions{directory + u"/skills.json"_s, u"skills"_s, JsonStore::WhenUnreadable::keep,
                                     JsonStore::Format::indented, StoreWriter::Folder::mustExist,
                                     u"Skills: arquivo ilegível, preservado sem reescrita (%1)"_s})
{
    AppPaths::ensurePrivateDirectory(directory); // a failure shows up as failed saves
    load();
}

// Its queued writes land before whoever made it removes the folder.
SkillStore::~SkillStore()
{
    m_file.writer().flush();
}

QList<Skill> SkillStore::skills() const
{
    std::lock_guard guard(m_lock);
    return m_skills;
}

std::optional<Skill> SkillStore::find(const QString &name) const
{
    // The stored name is compared exactly, so only the argument is normalised here, before the
    // lock is taken.
    const QString key = Skill::normalizedName(name);
    std::lock_guard guard(m_lock);
    for (const Skill &skill : m_skills) {
        if (skill.name == key)
            return skill;
    }
    return std::nullopt;
}

QList<Skill> SkillStore::search(const QString &query) const
{
    const QString q = query.toLower();
    std::lock_guard guard(m_lock);
    if (q.isEmpty())
        return m_skills;
    QList<Skill> found;
    for (const Skill &skill : m_skills) {
        if (skill.name.contains(q, Qt::CaseInsensitive))
            found.append(skill);
    }
    return found;
}

QString SkillStore::filePath() const
{
    return m_file.path();
}

bool SkillStore::fileIsUnreadable() const
{
    return !m_file.isWritable();
}

// All or nothing: one record lacking a key keeps the whole file out of reach of our writes.
void SkillStore::load()
{
    m_file.load([this](const QJsonDocument &doc) -> std::expected<void, QString> {
        if (!doc.isArray())
            return std::unexpected(u"o arquivo não contém uma lista de skills"_s);
        QList<Skill> loaded;
        for (const QJsonValue &value : doc.array()) {
            auto skill = Skill::fromJson(value);
            if (!skill)
                return std::unexpected(u"a skill %1 não está no formato esperado"_s.arg(loaded.size()));
            loaded.append(*skill);
        }
        sortByName(loaded);
        // Decoding and sorting work on a local list; the lock covers only the final assignment,
        // and an error leaves the members untouched.
        std::lock_guard guard(m_lock);
        m_skills = loaded;
        return {};
    });
}

Result<void> SkillStore::save()
{
    QJsonArray list;
    // skills() takes m_lock itself and the mutex is not recursive, so save() must be called
    // without holding it.
    for (const Skill &skill : skills())
        list.append(skill.toJson());
    if (auto saved = m_file.save(QJsonDocument(list)); !saved) {
        const QString reason = m_file.loadError().value_or(QString());
        qCWarning(OrvLog::config, "Skills not saved: skills.json was kept unread (%s)", qUtf8Printable(reason));
        return std::unexpected(Error::of(
            u"A skill não foi salva no arquivo: skills.json não pôde ser lido (%1) e foi mantido como está. A "
            u"alteração vale só até fechar o OrvaneTerm."_s.arg(reason),
            reason));
    }
    return {};
}

Result<void> SkillStore::add(const Skill &skill)
{
    {
        std::lock_guard guard(m_lock);
        // The id goes first, then the name is matched. With id 1 named "a" and id 2 named "b",
        // adding id 1 as "b" drops "a" and overwrites id 2, leaving a single "b".
        m_skills.removeIf([&](const Skill &s) { return s.id == skill.id; });
        const auto same = std::find_if(m_skills.begin(), m_skills.end(), [&](const Skill &s) { return s.name == skill.name; });
        if (same != m_skills.end())
            *same = skill;
        else
            m_skills.append(skill);
        sortByName(m_skills);
    }
    // The lock is released by now: save() needs it, and so does a slot that calls skills() during
    // the signal.
    Result<void> saved = save();
    qCInfo(OrvLog::ai, "Skill saved: %s", qUtf8Printable(skill.name));
    Q_EMIT skillsChanged();
    return saved;
}

Result<void> SkillStore::duplicate(const Skill &skill)
{
    Skill copy = Skill::create(skill.name + u"-copy"_s, skill.instruction, skill.icon);
    copy.parameters = skill.parameters;
    // Going through add() means that an existing skill with the copy's name is replaced, not kept
    // beside it.
    return add(copy);
}

Result<void> SkillStore::remove(const QUuid &id)
{
    {
        std::lock_guard guard(m_lock);
        // Removal keeps the order, so no new sort is needed. The save and the signal follow even
        // when no id matched.
        m_skills.removeIf([&](const Skill &s) { return s.id == id; });
    }
    Result<void> saved = save();
    Q_EMIT skillsChanged();
    return saved;
}

} // namespace orv

#include "moc_SkillStore.cpp"
