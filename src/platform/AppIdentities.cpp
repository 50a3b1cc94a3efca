#include "platform/AppIdentities.h"

#include <array>
#include <utility>

namespace orv::AppIdentities {

namespace {

struct Row {
    const char *appId;
    std::array<const char *, 5> linuxIds; // unused slots are null
};

// The password managers and their Linux counterparts: the keyring managers stand in
// for Keychain Access.
constexpr std::array<Row, 5> kTable{{
    {"com.apple.keychainaccess",
     {"org.gnome.seahorse.Application", "seahorse", "org.kde.kwalletmanager5", "kwalletmanager5",
      "org.kde.kwalletmanager"}},
    {"com.1password.1password", {"1password", "com.1password.1Password", nullptr, nullptr, nullptr}},
    {"com.agilebits.onepassword7", {"1password", "com.1password.1Password", nullptr, nullptr, nullptr}},
    {"com.bitwarden.desktop", {"bitwarden", nullptr, nullptr, nullptr, nullptr}},
    {"com.lastpass.LastPass", {"lastpass", nullptr, nullptr, nullptr, nullptr}},
}};

QString withoutDesktopSuffix(const QString &id)
{
    return id.endsWith(QLatin1StringView(".desktop")) ? id.chopped(8) : id;
}

} // namespace

QStringList linuxIdsOf(const QString &appId)
{
    QStringList ids;
    for (const Row &row : kTable) {
        if (appId != QLatin1StringView(row.appId))
            continue;
        for (const char *id : row.linuxIds) {
            if (id)
                ids.append(QString::fromLatin1(id));
        }
    }
    return ids;
}

bool listContains(const QStringList &listed, const QString &seen)
{
    const QString id = withoutDesktopSuffix(seen);
    if (id.isEmpty())
        return false;
    for (const QString &app : listed) {
        if (app == seen || app == id)
            return true;
        for (const QString &linuxId : linuxIdsOf(app)) {
            if (linuxId.compare(id, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

} // namespace orv::AppIdentities
