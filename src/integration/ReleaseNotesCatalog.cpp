/*
 * Loads the release notes built into the program, newest version first, and decides whether to
 * present them at launch. packages() registers the resource, has loadFrom() read it and decode()
 * check and sort it, and keeps the result for the rest of the run. Notes are offered at each
 * launch until markCurrentSeen() stores the running version.
 */
#include "integration/ReleaseNotesCatalog.h"

#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "platform/DisplayFormat.h"
#include "platform/OrvLog.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <mutex>

// Resources of a static library are only linked in when something references their
// initialiser, and Q_INIT_RESOURCE must be used outside any namespace.
static void initIntegrationResources()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(integration_resources); });
}

namespace orv {

using namespace Qt::StringLiterals;

QString ReleasePackage::displayDate() const
{
    const QDate day = QDate::fromString(date, u"yyyy-MM-dd"_s);
    // Text in another form, or an impossible day such as 2023-02-30, is shown as written.
    if (!day.isValid())
        return date;
    return DisplayFormat::abbreviatedDate(day);
}

// Empty pieces are dropped and a piece that is not wholly a number counts as 0: "2.4b.1" gives 2,
// 0, 1.
QList<qint64> AppVersionOrder::parts(const QString &version)
{
    QList<qint64> numbers;
    for (const QString &piece : version.split(u'.', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 value = piece.toLongLong(&ok, 10);
        numbers.append(ok ? value : 0);
    }
    return numbers;
}

int AppVersionOrder::compare(const QString &a, const QString &b)
{
    const QList<qint64> x = parts(a), y = parts(b);
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        // Missing pieces count as 0, so "1.2" equals "1.2.0", and numbers are compared, so "1.10"
        // is above "1.9".
        const qint64 l = i < x.size() ? x.at(i) : 0, r = i < y.size() ? y.at(i) : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

namespace ReleaseNotesCatalog {

QString currentVersion()
{
    return QCoreApplication::applicationVersion();
}

// All or nothing: one malformed entry or item rejects the whole document, while an empty list is
// valid.
std::optional<QList<ReleasePackage>> decode(const QByteArray &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    const QJsonValue list = doc.object().value(u"packages"_s);
    if (!doc.isObject() || !list.isArray())
        return std::nullopt;
    QList<ReleasePackage> packages;
    for (const QJsonValue &value : list.toArray()) {
        const QJsonObject o = value.toObject();
        const QJsonValue version = o.value(u"version"_s), date = o.value(u"date"_s), title = o.value(u"title"_s),
                         items = o.value(u"items"_s);
        if (!value.isObject() || !version.isString() || !date.isString() || !title.isString() || !items.isArray())
            return std::nullopt;
        ReleasePackage package{version.toString(), date.toString(), title.toString(), {}};
        for (const QJsonValue &item : items.toArray()) {
            if (!item.isString())
                return std::nullopt;
            package.items.append(item.toString());
        }
        packages.append(std::move(package));
    }
    // Versions that compare equal, such as "1.2" and "1.2.0", keep their order from the document.
    std::stable_sort(packages.begin(), packages.end(), [](const ReleasePackage &a, const ReleasePackage &b) {
        return AppVersionOrder::compare(a.version, b.version) > 0;
    });
    return packages;
}

QList<ReleasePackage> loadFrom(const QStringList &candidates)
{
    for (const QString &path : candidates) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        auto packages = decode(file.readAll());
        // The first candidate with at least one package wins. An empty but valid one is passed
        // over without a warning.
        if (packages && !packages->isEmpty())
            return *packages;
        if (!packages)
            qCWarning(OrvLog::general, "Release notes rejected: %s is not a valid notes file", qUtf8Printable(path));
    }
    return {};
}

const QList<ReleasePackage> &packages()
{
    // Runs once, on first use, so a failed load also stays empty until the program ends.
    static const QList<ReleasePackage> loaded = [] {
        // Must come first: the ":/" path can be opened only once the resource is registered.
        initIntegrationResources();
        return loadFrom({u":/orv/integration/ReleaseNotes.json"_s});
    }();
    return loaded;
}

std::optional<ReleasePackage> package(const QString &version)
{
    for (const ReleasePackage &p : packages())
        if (p.version == version)
            return p;
    return std::nullopt;
}

bool shouldPresentOnLaunch(const ConfigStore &config)
{
    const QString current = currentVersion();
    if (current.isEmpty())
        return false;
    // Tests for the same version, not a newer one, so going back to an older version presents the
    // notes too.
    if (config.get(Settings::lastSeenReleaseNotesVersion) == current)
        return false;
    return !packages().isEmpty();
}

void markCurrentSeen(ConfigStore &config)
{
    const QString current = currentVersion();
    if (!current.isEmpty())
        config.set(Settings::lastSeenReleaseNotesVersion, current);
}

} // namespace ReleaseNotesCatalog

} // namespace orv
