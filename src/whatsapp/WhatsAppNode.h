#pragma once
// The one Node.js lookup of the installer and the bridge service: fixed places first,
// then the absolute entries of PATH (a relative entry would depend on the working
// folder, so it is never used).
#include <QString>
#include <QStringList>

#include <optional>

namespace orv::WhatsAppNode {

QStringList defaultCandidates();
// The first candidate, then PATH entry + "/node", that is an executable file.
std::optional<QString> locate(const QStringList &candidates, const QString &pathVariable);
// The major version of a "--version" text ("v20.1.0" → 20), or none.
std::optional<int> parseMajor(const QString &versionText);

} // namespace orv::WhatsAppNode
