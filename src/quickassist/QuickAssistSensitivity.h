#pragma once
// The password managers Quick Assist never reads from or sends from, by the ids the
// stores use (AppIdentities maps a Linux id to them); compared without case.
#include <QSet>
#include <QString>

#include <optional>

namespace orv::QuickAssistSensitivity {

const QSet<QString> &vaultBundles();
bool isPasswordManager(const std::optional<QString> &bundleID);

} // namespace orv::QuickAssistSensitivity
