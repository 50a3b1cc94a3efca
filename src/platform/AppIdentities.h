#pragma once
// The applications that settings name by their macOS bundle identifier, with the ids
// under which the same application shows on a Linux desktop (.desktop ids, window
// classes). One table for every list of applications the user keeps (the clipboard
// history's ignored applications, Quick Assist).
#include <QString>
#include <QStringList>

namespace orv::AppIdentities {

// The Linux ids of the application `appId` names; none for an id the table lacks.
QStringList linuxIdsOf(const QString &appId);

// The id the lists and stores use for the application the desktop calls `linuxId`
// (compared without case, ".desktop" ignored); `linuxId` itself when the table lacks it.
QString appIdOf(const QString &linuxId);

// Whether `seen` (the id of the application in front) names an application of `listed`:
// the same text, or one of a listed application's Linux ids. Window classes vary in
// case between builds, so those compare without case; a ".desktop" suffix is ignored.
bool listContains(const QStringList &listed, const QString &seen);

} // namespace orv::AppIdentities
