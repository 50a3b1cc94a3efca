#pragma once
// The release notes shipped with the application (a JSON resource), newest version
// first, and whether the "what's new" overlay is due at launch: once per short version
// until the user dismisses it, which records that version in the configuration.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

class ConfigStore;

struct ReleasePackage {
    QString version;
    QString date; // "yyyy-MM-dd" as written in the file
    QString title;
    QStringList items;

    // The day in the user's locale (abbreviated month), or `date` as written when it
    // is not such a day.
    QString displayDate() const;
    bool operator==(const ReleasePackage &) const = default;
};

namespace AppVersionOrder {

// The dotted parts as integers; empty pieces are dropped, a piece that is not a whole
// number (a suffix, a leading "v", too large) counts as 0.
QList<qint64> parts(const QString &version);
// Negative when `a` is older, positive when newer, 0 when the same (1.2 == 1.2.0).
int compare(const QString &a, const QString &b);

} // namespace AppVersionOrder

namespace ReleaseNotesCatalog {

// The running short version, from the build.
QString currentVersion();
// Loaded once per run from the first candidate file that decodes to a non-empty list.
const QList<ReleasePackage> &packages();
std::optional<ReleasePackage> package(const QString &version);
bool shouldPresentOnLaunch(const ConfigStore &config);
void markCurrentSeen(ConfigStore &config);

// The decoding and ordering behind `packages()`, for one candidate's bytes; none when
// the file is unusable as a whole.
std::optional<QList<ReleasePackage>> decode(const QByteArray &json);
QList<ReleasePackage> loadFrom(const QStringList &candidates);

} // namespace ReleaseNotesCatalog

} // namespace orv
