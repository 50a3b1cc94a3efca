/*
 * Decides whether an action may run, must be asked about or is denied. equivalent() turns an
 * approval mode into a table of one decision per effect; decision() looks the effect up there and
 * then lets paths, domains and risk make the answer stricter, never looser. toJson() and
 * fromJson() store the table and both lists and must agree on their layout.
 */
#include "safety/AutonomyProfile.h"

#include "safety/PathBoundary.h"

#include <QJsonArray>

namespace orv {

namespace {

using namespace Qt::StringLiterals;

// The closing slash keeps "/home/ab" from counting as inside "/home/a". The root folder already
// ends in one and must not become "//".
QString folderPrefix(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

AutonomyProfile AutonomyProfile::equivalent(ApprovalMode mode, const QStringList &writablePaths)
{
    using E = Effect;
    constexpr Decision allow = Decision::allow;
    constexpr Decision ask = Decision::ask;
    AutonomyProfile p;
    switch (mode) {
    case ApprovalMode::autoAll:
    // Differs from autoAll only in gitWrite, which is asked about here.
    case ApprovalMode::riskBased:
        p.defaults = {{E::readFile, allow},
                      {E::writeFile, allow},
                      {E::runCommand, allow},
                      {E::gitWrite, mode == ApprovalMode::autoAll ? allow : ask},
                      {E::network, allow},
                      {E::externalMessage, ask},
                      {E::privileged, ask}};
        p.writablePaths = writablePaths;
        break;
    case ApprovalMode::alwaysAsk:
    case ApprovalMode::manualOnly:
        // These modes leave `writablePaths` unset, since every effect is asked about anyway.
        for (Effect e : allCases<Effect>())
            p.defaults.insert(e, ask);
        break;
    case ApprovalMode::autoReadOnly:
        for (Effect e : allCases<Effect>())
            p.defaults.insert(e, ask);
        // Replaces the value the loop has just set, so it has to come after it.
        p.defaults.insert(E::readFile, allow);
        p.writablePaths = writablePaths;
        break;
    }
    return p;
}

// Relies on Decision being declared from the loosest to the strictest value; reordering the enum
// would reverse the result.
AutonomyProfile::Decision AutonomyProfile::mostRestrictive(Decision a, Decision b)
{
    return a < b ? b : a;
}

AutonomyProfile::Decision AutonomyProfile::decision(const Action &action) const
{
    // An effect missing from the table is asked about, so a profile with few entries stays
    // cautious.
    Decision d = defaults.value(action.effect, Decision::ask);
    // An empty list sets no limit on paths. Otherwise one path outside the folders is enough to
    // raise allow to ask, while a deny stays a deny.
    if ((action.effect == Effect::writeFile || action.effect == Effect::runCommand) && !writablePaths.isEmpty()) {
        for (const QString &path : action.paths) {
            if (!isWritable(path)) {
                d = mostRestrictive(d, Decision::ask);
                break;
            }
        }
    }
    if (action.effect == Effect::network && !allowedDomains.isEmpty()) {
        for (const QString &host : action.domains) {
            if (!isAllowedDomain(host)) {
                d = mostRestrictive(d, Decision::ask);
                break;
            }
        }
    }
    return d;
}

// Blocked risk overrides the table. High risk turns allow into ask but leaves deny alone; other
// levels return the table's decision unchanged.
AutonomyProfile::Decision AutonomyProfile::decision(const Action &action, RiskLevel risk) const
{
    if (risk == RiskLevel::blocked)
        return Decision::deny;
    return mostRestrictive(decision(action), risk == RiskLevel::high ? Decision::ask : Decision::allow);
}

bool AutonomyProfile::isWritable(const QString &path) const
{
    // Both sides in canonical form: a link inside a writable folder that points out of
    // it does not make its target writable.
    const QString target = PathBoundary::canonical(path);
    for (const QString &folder : writablePaths) {
        const QString root = PathBoundary::canonical(folder);
        if (target == root || target.startsWith(folderPrefix(root)))
            return true;
    }
    return false;
}

// Covers the domain and its subdomains: "example.com" admits "api.example.com", but the dot in the
// comparison keeps "badexample.com" out.
bool AutonomyProfile::isAllowedDomain(const QString &host) const
{
    const QString h = host.toLower();
    for (const QString &domain : allowedDomains) {
        const QString d = domain.toLower();
        if (h == d || h.endsWith(u'.' + d))
            return true;
    }
    return false;
}

// Writes the table as one flat list of effect, decision, effect, decision; seven effects make 14
// entries.
QJsonObject AutonomyProfile::toJson() const
{
    QJsonArray pairs;
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        pairs.append(toRaw(it.key()));
        pairs.append(toRaw(it.value()));
    }
    return {{u"defaults"_s, pairs},
            {u"writablePaths"_s, QJsonArray::fromStringList(writablePaths)},
            {u"allowedDomains"_s, QJsonArray::fromStringList(allowedDomains)}};
}

// Strict on purpose of the layout: one bad entry rejects the whole profile, so no half-read one is
// returned. All three lists must be present, though they may be empty.
Result<AutonomyProfile> AutonomyProfile::fromJson(const QJsonObject &object)
{
    auto fail = [](const QString &detail) { return std::unexpected(Error::of(u"Perfil de autonomia inválido."_s, detail)); };
    for (const QString &key : {u"defaults"_s, u"writablePaths"_s, u"allowedDomains"_s}) {
        if (!object.value(key).isArray())
            return fail(key + u" is missing or not a list"_s);
    }
    AutonomyProfile p;
    const QJsonArray pairs = object.value(u"defaults"_s).toArray();
    // An even count is what makes reading entry k + 1 below valid.
    if (pairs.size() % 2 != 0)
        return fail(u"defaults has an odd number of entries"_s);
    for (qsizetype k = 0; k < pairs.size(); k += 2) {
        const auto effect = fromRaw<Effect>(pairs.at(k).toString());
        const auto decision = fromRaw<Decision>(pairs.at(k + 1).toString());
        if (!effect || !decision)
            return fail(u"defaults.%1 is no effect and decision"_s.arg(k));
        // If an effect is listed twice, the later pair wins.
        p.defaults.insert(*effect, *decision);
    }
    for (const QString &key : {u"writablePaths"_s, u"allowedDomains"_s}) {
        QStringList list;
        const QJsonArray array = object.value(key).toArray();
        for (qsizetype k = 0; k < array.size(); ++k) {
            // toString() would turn a non-text entry into an empty string without any error.
            if (!array.at(k).isString())
                return fail(u"%1.%2 is not a text"_s.arg(key).arg(k));
            list.append(array.at(k).toString());
        }
        (key == u"writablePaths" ? p.writablePaths : p.allowedDomains) = list;
    }
    return p;
}

} // namespace orv
