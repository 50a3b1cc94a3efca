/*
 * Keeps the user's writing preferences for Quick Assist: a general style, guidance per app, custom
 * actions, and replacements for built-in instructions and follow-up chips. The constructor decodes
 * one JSON object into memory, getters read from there, and setters normalise their input, change
 * memory and call save(), which announces the change and writes the whole object again.
 * Replacements are stored only where they differ from the built-in text, and the resolving methods
 * merge them with the defaults at the time of the call. A file that failed to decode is never
 * written, so changes then last only as long as the store.
 */
#include "quickassist/QuickAssistProfileStore.h"

#include "config/JsonStore.h"
#include "config/StoreWriter.h"
#include "platform/AppPaths.h"
#include "platform/Graphemes.h"
#include "platform/Uuid.h"
#include "quickassist/QuickAssistTypes.h"

#include <QCollator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>

namespace orv {

namespace {

// App ids match regardless of case, so "com.App.Mail" and "com.app.mail" are one app. Lookups,
// replacements and removals all use this, which keeps a setter from adding a second entry that
// differs only in case.
bool sameApp(const QString &a, const QString &b)
{
    return a.toLower() == b.toLower();
}

// Locale-aware and case-insensitive, as names sort for a person.
int compareNames(const QString &a, const QString &b)
{
    // Built on the first call and reused, since a sort compares many pairs.
    static const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    // Names that differ only in case compare as equal, so the stable sorts that use this leave
    // them in their earlier order.
    return collator.compare(a, b);
}

// A missing key and a value of another type give the same error. An empty string is valid.
std::expected<QString, QString> stringAt(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1StringView(key));
    if (!v.isString())
        return std::unexpected(QStringLiteral("\"%1\" falta ou não é um texto").arg(QLatin1StringView(key)));
    return v.toString();
}

} // namespace

// Holds the file together with the decoded values. The constructor also uses a second instance as
// a staging area while decoding.
struct QuickAssistProfileStore::Private {
    Private(const QString &directory, StoreWriter &writer)
        : file(writer, JsonStore::FileOptions{directory + QStringLiteral("/quick-assist-profile.json"),
                                              QStringLiteral("preferências do Quick Assist"),
                                              JsonStore::WhenUnreadable::keep, JsonStore::Format::indented,
                                              StoreWriter::Folder::create,
                                              QStringLiteral("QuickAssistProfile: arquivo ilegível, preservado sem "
                                                             "reescrita")})
    {
    }
    JsonStore file;
    QString personalStyle;
    // setProfile() keeps this sorted by display name. Custom actions, by contrast, stay in stored
    // order and are sorted when actions() is called.
    QList<QuickAssistAppProfile> appProfiles;
    QList<QuickAssistCustomAction> customActions;
    // Keyed by the raw value of the action. A missing key means the built-in instruction applies.
    QMap<QString, QString> actionInstructionOverrides;
    // Keyed by the id of the chip. Label and instruction are separate optionals, so one can be
    // replaced while the other still follows the built-in text.
    QMap<QString, QuickAssistFollowUpOverride> followUpOverrides;
};

// Decoding is all or nothing: any invalid part returns an error before the live fields are
// touched, and they keep their empty defaults.
QuickAssistProfileStore::QuickAssistProfileStore(const QString &directory, StoreWriter &writer, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(directory, writer))
{
    AppPaths::ensurePrivateDirectory(directory);
    d->file.load([this](const QJsonDocument &doc) -> std::expected<void, QString> {
        if (!doc.isObject())
            return std::unexpected(QStringLiteral("o arquivo não contém um objeto"));
        const QJsonObject root = doc.object();
        // Only the value fields of this instance are used. Its own file object has an empty
        // directory in its path and is never loaded or saved.
        Private next(QString(), d->file.writer());
        // Each top-level key may be missing and then leaves its field empty. A key that is present
        // with the wrong type rejects the whole file.
        if (root.contains(u"personalStyle")) {
            if (!root.value(u"personalStyle").isString())
                return std::unexpected(QStringLiteral("\"personalStyle\" não é um texto"));
            next.personalStyle = root.value(u"personalStyle").toString();
        }
        if (root.contains(u"appProfiles")) {
            if (!root.value(u"appProfiles").isArray())
                return std::unexpected(QStringLiteral("\"appProfiles\" não é uma lista"));
            for (const QJsonValue &v : root.value(u"appProfiles").toArray()) {
                // An entry that is not an object turns into an empty one and fails the field check
                // below.
                const QJsonObject o = v.toObject();
                const auto bundle = stringAt(o, "bundleID");
                const auto name = stringAt(o, "displayName");
                const auto guidance = stringAt(o, "guidance");
                if (!bundle || !name || !guidance)
                    return std::unexpected(QStringLiteral("falta um campo em um perfil de aplicativo"));
                // Taken over as stored; trimming, cutting and sorting happen in setProfile(), not
                // here.
                next.appProfiles.append({*bundle, *name, *guidance});
            }
        }
        if (root.contains(u"customActions")) {
            if (!root.value(u"customActions").isArray())
                return std::unexpected(QStringLiteral("\"customActions\" não é uma lista"));
            for (const QJsonValue &v : root.value(u"customActions").toArray()) {
                const QJsonObject o = v.toObject();
                const auto id = stringAt(o, "id");
                const auto name = stringAt(o, "name");
                const auto objective = stringAt(o, "objective");
                // The id is parsed only if it was a string. A missing id and a malformed one both
                // end as an empty optional and are refused by the next check.
                const std::optional<QUuid> uuid = id ? parseUuid(*id) : std::nullopt;
                if (!uuid || !name || !objective || !o.value(u"isFavorite").isBool() ||
                    !o.value(u"appBundleIDs").isArray())
                    return std::unexpected(QStringLiteral("falta um campo em uma ação personalizada"));
                // An empty list is valid and means that the action applies in every app, as
                // actions() reads it.
                QStringList apps;
                for (const QJsonValue &app : o.value(u"appBundleIDs").toArray()) {
                    if (!app.isString())
                        return std::unexpected(QStringLiteral("o aplicativo de uma ação personalizada não é um texto"));
                    apps.append(app.toString());
                }
                next.customActions.append({*uuid, *name, *objective, apps, o.value(u"isFavorite").toBool()});
            }
        }
        if (root.contains(u"actionInstructionOverrides")) {
            if (!root.value(u"actionInstructionOverrides").isObject())
                return std::unexpected(QStringLiteral("\"actionInstructionOverrides\" não é um objeto"));
            const QJsonObject o = root.value(u"actionInstructionOverrides").toObject();
            // Keys are not checked against the known actions. An unknown one is kept in the map
            // and written back by save().
            for (auto it = o.begin(); it != o.end(); ++it) {
                if (!it.value().isString())
                    return std::unexpected(QStringLiteral("uma instrução não é um texto"));
                next.actionInstructionOverrides.insert(it.key(), it.value().toString());
            }
        }
        if (root.contains(u"followUpOverrides")) {
            if (!root.value(u"followUpOverrides").isObject())
                return std::unexpected(QStringLiteral("\"followUpOverrides\" não é um objeto"));
            const QJsonObject o = root.value(u"followUpOverrides").toObject();
            for (auto it = o.begin(); it != o.end(); ++it) {
                if (!it.value().isObject())
                    return std::unexpected(QStringLiteral("uma sugestão personalizada não é um objeto"));
                const QJsonObject chip = it.value().toObject();
                QuickAssistFollowUpOverride entry;
                for (const char *key : {"label", "instruction"}) {
                    const QJsonValue value = chip.value(QLatin1StringView(key));
                    // An absent or null part leaves the optional empty, so the chip's own text
                    // stays in use for it. Any other type except a string is an error.
                    if (value.isUndefined() || value.isNull())
                        continue;
                    if (!value.isString())
                        return std::unexpected(QStringLiteral("uma sugestão personalizada não é um texto"));
                    (std::strcmp(key, "label") == 0 ? entry.label : entry.instruction) = value.toString();
                }
                next.followUpOverrides.insert(it.key(), entry);
            }
        }
        // Reached only when everything was valid. The file object stays where it is and the values
        // are copied one by one, so a field added to Private needs its own line here or it is lost
        // on load.
        d->personalStyle = next.personalStyle;
        d->appProfiles = next.appProfiles;
        d->customActions = next.customActions;
        d->actionInstructionOverrides = next.actionInstructionOverrides;
        d->followUpOverrides = next.followUpOverrides;
        return {};
    });
}

QuickAssistProfileStore::~QuickAssistProfileStore()
{
    // Flushes the writer so that the last change is not left waiting when the store goes away.
    d->file.writer().flush();
}

QString QuickAssistProfileStore::filePath() const { return d->file.path(); }
bool QuickAssistProfileStore::fileIsUnreadable() const { return !d->file.isWritable(); }
const QString &QuickAssistProfileStore::personalStyle() const { return d->personalStyle; }
const QList<QuickAssistAppProfile> &QuickAssistProfileStore::appProfiles() const { return d->appProfiles; }
const QList<QuickAssistCustomAction> &QuickAssistProfileStore::customActions() const { return d->customActions; }
const QMap<QString, QString> &QuickAssistProfileStore::actionInstructionOverrides() const
{
    return d->actionInstructionOverrides;
}
const QMap<QString, QuickAssistFollowUpOverride> &QuickAssistProfileStore::followUpOverrides() const
{
    return d->followUpOverrides;
}

// Every setter that changes something ends here. The document is rebuilt completely from memory,
// so a new field has to be added both here and in the decoder.
void QuickAssistProfileStore::save()
{
    // Comes before the writability check, so listeners also hear of changes that will stay in
    // memory only.
    Q_EMIT changed();
    if (!d->file.isWritable())
        return;
    QJsonArray profiles;
    for (const QuickAssistAppProfile &p : d->appProfiles)
        profiles.append(QJsonObject{{QStringLiteral("bundleID"), p.bundleID},
                                    {QStringLiteral("displayName"), p.displayName},
                                    {QStringLiteral("guidance"), p.guidance}});
    QJsonArray actions;
    for (const QuickAssistCustomAction &a : d->customActions)
        actions.append(QJsonObject{{QStringLiteral("appBundleIDs"), QJsonArray::fromStringList(a.appBundleIDs)},
                                   {QStringLiteral("id"), uuidText(a.id)},
                                   {QStringLiteral("isFavorite"), a.isFavorite},
                                   {QStringLiteral("name"), a.name},
                                   {QStringLiteral("objective"), a.objective}});
    QJsonObject overrides;
    for (auto it = d->actionInstructionOverrides.cbegin(); it != d->actionInstructionOverrides.cend(); ++it)
        overrides.insert(it.key(), it.value());
    QJsonObject chips;
    for (auto it = d->followUpOverrides.cbegin(); it != d->followUpOverrides.cend(); ++it) {
        QJsonObject chip;
        // Only the replaced parts are written. A chip with a new label and no new instruction is
        // saved with just "label", which loads back as the same state.
        if (it.value().label)
            chip.insert(QStringLiteral("label"), *it.value().label);
        if (it.value().instruction)
            chip.insert(QStringLiteral("instruction"), *it.value().instruction);
        chips.insert(it.key(), chip);
    }
    (void)d->file.save(QJsonDocument(QJsonObject{{QStringLiteral("actionInstructionOverrides"), overrides},
                                                 {QStringLiteral("appProfiles"), profiles},
                                                 {QStringLiteral("customActions"), actions},
                                                 {QStringLiteral("followUpOverrides"), chips},
                                                 {QStringLiteral("personalStyle"), d->personalStyle}}));
}

// Returns a copy of the first match. Without a bundle id there is no profile, not a general one.
std::optional<QuickAssistAppProfile> QuickAssistProfileStore::profile(const std::optional<QString> &bundleID) const
{
    if (!bundleID)
        return std::nullopt;
    for (const QuickAssistAppProfile &p : d->appProfiles) {
        if (sameApp(p.bundleID, *bundleID))
            return p;
    }
    return std::nullopt;
}

// Blank guidance is a request to delete: the profile is removed, because one without guidance
// would add nothing to a prompt.
void QuickAssistProfileStore::setProfile(const QuickAssistAppProfile &profile)
{
    const QString guidance = profile.guidance.trimmed();
    if (guidance.isEmpty()) {
        d->appProfiles.removeIf([&](const QuickAssistAppProfile &p) { return sameApp(p.bundleID, profile.bundleID); });
        save();
        return;
    }
    // Trimmed before it is cut, so leading blanks do not use up the limit.
    const QuickAssistAppProfile stored{profile.bundleID, profile.displayName, Graphemes::prefix(guidance, kMaxGuidance)};
    const auto it = std::find_if(d->appProfiles.begin(), d->appProfiles.end(),
                                 [&](const QuickAssistAppProfile &p) { return sameApp(p.bundleID, profile.bundleID); });
    // A match is replaced as a whole, including the spelling of the id and the display name.
    if (it != d->appProfiles.end())
        *it = stored;
    else
        d->appProfiles.append(stored);
    // Sorted again even after a replacement, since the display name may have changed.
    std::stable_sort(d->appProfiles.begin(), d->appProfiles.end(),
                     [](const QuickAssistAppProfile &a, const QuickAssistAppProfile &b) {
                         return compareNames(a.displayName, b.displayName) < 0;
                     });
    save();
}

void QuickAssistProfileStore::removeProfile(const QString &bundleID)
{
    d->appProfiles.removeIf([&](const QuickAssistAppProfile &p) { return sameApp(p.bundleID, bundleID); });
    save();
}

// Returns copies of the actions usable in the given app. An action with no app list applies
// everywhere; one with a list needs a bundle id that matches an entry. When the app is unknown,
// only the unrestricted actions remain.
QList<QuickAssistCustomAction> QuickAssistProfileStore::actions(const std::optional<QString> &bundleID) const
{
    QList<QuickAssistCustomAction> out;
    for (const QuickAssistCustomAction &a : d->customActions) {
        const bool applies = a.appBundleIDs.isEmpty() ||
                             (bundleID && std::any_of(a.appBundleIDs.cbegin(), a.appBundleIDs.cend(),
                                                      [&](const QString &id) { return sameApp(id, *bundleID); }));
        if (applies)
            out.append(a);
    }
    // Favourites come first, then names in each group. A favourite "Zebra" with the ordinary
    // "Bola" and "abacate" gives Zebra, abacate, Bola.
    std::stable_sort(out.begin(), out.end(), [](const QuickAssistCustomAction &a, const QuickAssistCustomAction &b) {
        if (a.isFavorite != b.isFavorite)
            return a.isFavorite;
        return compareNames(a.name, b.name) < 0;
    });
    return out;
}

// Adds an action or replaces the one with the same id. If the name or objective is blank nothing
// happens at all: a stored action keeps its old content and no signal is sent.
void QuickAssistProfileStore::upsert(const QuickAssistCustomAction &action)
{
    const QString name = action.name.trimmed();
    const QString objective = action.objective.trimmed();
    if (name.isEmpty() || objective.isEmpty())
        return;
    // Starts from a copy so that the id, app list and favourite mark carry over; only the two
    // texts are normalised.
    QuickAssistCustomAction copy = action;
    copy.name = Graphemes::prefix(name, kMaxActionName);
    copy.objective = Graphemes::prefix(objective, kMaxInstruction);
    // Matched by id and not by name, so renaming updates the same action and two actions may share
    // a name.
    const auto it = std::find_if(d->customActions.begin(), d->customActions.end(),
                                 [&](const QuickAssistCustomAction &a) { return a.id == action.id; });
    if (it != d->customActions.end())
        *it = copy;
    else
        d->customActions.append(copy);
    save();
}

void QuickAssistProfileStore::deleteAction(const QUuid &id)
{
    d->customActions.removeIf([&](const QuickAssistCustomAction &a) { return a.id == id; });
    save();
}

QString QuickAssistProfileStore::resolvedInstruction(QuickAssistAction action) const
{
    // value() gives an empty string for a missing key, so no entry and a blank entry both lead to
    // the built-in instruction.
    const QString stored = d->actionInstructionOverrides.value(toRaw(action)).trimmed();
    return stored.isEmpty() ? instruction(action) : stored;
}

bool QuickAssistProfileStore::hasCustomInstruction(QuickAssistAction action) const
{
    const QString stored = d->actionInstructionOverrides.value(toRaw(action)).trimmed();
    // A stored text equal to the built-in one does not count as custom. setInstruction() would not
    // store it, but a loaded file may contain it.
    return !stored.isEmpty() && stored != instruction(action);
}

void QuickAssistProfileStore::setInstruction(const QString &text, QuickAssistAction action)
{
    const QString cut = Graphemes::prefix(text.trimmed(), kMaxInstruction);
    // Blank or built-in text removes the entry instead of storing a copy, so the action keeps
    // following the built-in instruction if that ever changes. The comparison uses the trimmed and
    // cut text, the form that would be stored.
    if (cut.isEmpty() || cut == instruction(action))
        d->actionInstructionOverrides.remove(toRaw(action));
    else
        d->actionInstructionOverrides.insert(toRaw(action), cut);
    save();
}

void QuickAssistProfileStore::resetInstruction(QuickAssistAction action)
{
    d->actionInstructionOverrides.remove(toRaw(action));
    save();
}

// Lays the saved replacement over the chip passed in, each part on its own, and leaves the stored
// data alone. With only a label replaced, the result has the new label and the chip's own
// instruction. A blank replacement is ignored.
QuickAssistFollowUp QuickAssistProfileStore::resolved(const QuickAssistFollowUp &chip) const
{
    const auto it = d->followUpOverrides.constFind(chip.id);
    if (it == d->followUpOverrides.cend())
        return chip;
    QuickAssistFollowUp out = chip;
    if (it->label && !it->label->trimmed().isEmpty())
        out.label = it->label->trimmed();
    if (it->instruction && !it->instruction->trimmed().isEmpty())
        out.instruction = it->instruction->trimmed();
    return out;
}

bool QuickAssistProfileStore::hasCustomFollowUp(const QString &id) const
{
    return d->followUpOverrides.contains(id);
}

// Stores only what differs from the factory chip. If the factory label is "Curto", passing " Curto
// " with a new instruction stores the instruction alone. When neither part differs, the entry is
// removed, so hasCustomFollowUp() becomes false again.
void QuickAssistProfileStore::setFollowUp(const QString &id, const QString &label, const QString &instruction,
                                          const QuickAssistFollowUp &factory)
{
    const QString l = Graphemes::prefix(label.trimmed(), kMaxChipLabel);
    const QString i = Graphemes::prefix(instruction.trimmed(), kMaxInstruction);
    QuickAssistFollowUpOverride entry;
    if (!l.isEmpty() && l != factory.label)
        entry.label = l;
    if (!i.isEmpty() && i != factory.instruction)
        entry.instruction = i;
    if (!entry.label && !entry.instruction)
        d->followUpOverrides.remove(id);
    else
        d->followUpOverrides.insert(id, entry);
    save();
}

void QuickAssistProfileStore::resetFollowUp(const QString &id)
{
    d->followUpOverrides.remove(id);
    save();
}

void QuickAssistProfileStore::setPersonalStyle(const QString &style)
{
    // Cut to the limit but stored with its outer blanks; promptBlock() trims them when it uses the
    // text.
    d->personalStyle = Graphemes::prefix(style, kMaxStyle);
    save();
}

// Puts the general style first and the app's guidance after it, with a heading that gives the
// app's guidance precedence. Either part may be missing, and with neither the result is an empty
// string.
QString QuickAssistProfileStore::promptBlock(const std::optional<QString> &bundleID,
                                             const std::optional<QString> &appName) const
{
    QStringList parts;
    const QString style = d->personalStyle.trimmed();
    if (!style.isEmpty())
        parts.append(QStringLiteral("Como o usuário gosta que você escreva:\n") + style);
    // The app name given by the caller wins over the display name saved in the profile, which
    // serves only when none is given.
    if (const auto p = profile(bundleID))
        parts.append(QStringLiteral("Preferências para ") + appName.value_or(p->displayName) +
                     QStringLiteral(" (têm precedência sobre a preferência geral):\n") + p->guidance);
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace orv

#include "moc_QuickAssistProfileStore.cpp"
