/*
 * Filters an environment down to an allow-list: the base names plus the groups of names a caller
 * adds. The list functions only return names or settings; minimal() joins the names, copies the
 * variables that match and then fills in HOME and PATH. It does not apply quietToolSettings(), so
 * a caller that wants those inserts them into the result.
 */
#include "platform/ChildEnvironment.h"

#include "platform/AppPaths.h"

using namespace Qt::StringLiterals;

namespace orv::ChildEnvironment {

namespace {

// The comparison is case-sensitive. "LC_*" is cut to "LC_" and so lets LC_ALL and LC_TIME through,
// while "LANG" has no star and matches only itself, which is why LANGUAGE needs an entry of its
// own.
bool nameMatches(const QString &name, const QStringList &patterns)
{
    for (const QString &pattern : patterns) {
        // A lone "*" would leave an empty prefix, which every name begins with, and so would pass
        // the whole environment on.
        if (pattern.endsWith(u'*') ? name.startsWith(QStringView(pattern).chopped(1)) : name == pattern)
            return true;
    }
    return false;
}

} // namespace

QStringList baseNames()
{
    // The XDG names are spelled out rather than covered by a star, so session variables such as
    // XDG_SESSION_TYPE stay out unless desktopNames() is added.
    return {u"PATH"_s,
            u"HOME"_s,
            u"USER"_s,
            u"LOGNAME"_s,
            u"SHELL"_s,
            u"TMPDIR"_s,
            u"LANG"_s,
            u"LANGUAGE"_s,
            u"LC_*"_s,
            u"XDG_CONFIG_HOME"_s,
            u"XDG_DATA_HOME"_s,
            u"XDG_CACHE_HOME"_s,
            u"XDG_STATE_HOME"_s,
            u"XDG_RUNTIME_DIR"_s,
            u"XDG_CONFIG_DIRS"_s,
            u"XDG_DATA_DIRS"_s};
}

QStringList displayNames()
{
    return {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"XAUTHORITY"_s};
}

QStringList soundNames()
{
    return {u"PULSE_SERVER"_s, u"PULSE_COOKIE"_s, u"PULSE_RUNTIME_PATH"_s, u"PULSE_STATE_PATH"_s,
            u"PULSE_CLIENTCONFIG"_s, u"PIPEWIRE_RUNTIME_DIR"_s, u"PIPEWIRE_REMOTE"_s};
}

QStringList desktopNames()
{
    // Contains the display names already; a caller need not add both groups.
    return displayNames()
           + QStringList{u"XDG_CURRENT_DESKTOP"_s,  u"XDG_SESSION_DESKTOP"_s,      u"XDG_SESSION_TYPE"_s,
                         u"DESKTOP_SESSION"_s,      u"KDE_FULL_SESSION"_s,         u"KDE_SESSION_VERSION"_s,
                         u"GNOME_DESKTOP_SESSION_ID"_s, u"MATE_DESKTOP_SESSION_ID"_s, u"DBUS_SESSION_BUS_ADDRESS"_s};
}

QStringList networkNames()
{
    // Programs differ in the case they read for the proxy variables, and matching is exact, so
    // both spellings are needed.
    return {u"http_proxy"_s,  u"https_proxy"_s,   u"no_proxy"_s,      u"all_proxy"_s,
            u"HTTP_PROXY"_s,  u"HTTPS_PROXY"_s,   u"NO_PROXY"_s,      u"ALL_PROXY"_s,
            u"SSL_CERT_FILE"_s, u"SSL_CERT_DIR"_s, u"NODE_EXTRA_CA_CERTS"_s, u"REQUESTS_CA_BUNDLE"_s};
}

QList<std::pair<QString, QString>> quietToolSettings()
{
    // Each value follows the sense of its own variable: an opt-out is switched on with 1, a
    // collection switch is turned off with 0. Check which kind a new entry is before copying a
    // neighbour's value.
    return {
        {u"CHECKPOINT_DISABLE"_s, u"1"_s}, // terraform, packer and vagrant ask a version server
        {u"VAGRANT_CHECKPOINT_DISABLE"_s, u"1"_s},
        {u"DO_NOT_TRACK"_s, u"1"_s},
        {u"HOMEBREW_NO_AUTO_UPDATE"_s, u"1"_s},
        {u"HOMEBREW_NO_ANALYTICS"_s, u"1"_s},
        {u"DOTNET_CLI_TELEMETRY_OPTOUT"_s, u"1"_s},
        {u"DOTNET_NOLOGO"_s, u"1"_s},
        {u"DOTNET_SKIP_FIRST_TIME_EXPERIENCE"_s, u"1"_s},
        {u"NEXT_TELEMETRY_DISABLED"_s, u"1"_s},
        {u"GATSBY_TELEMETRY_DISABLED"_s, u"1"_s},
        {u"AZURE_CORE_COLLECT_TELEMETRY"_s, u"0"_s},
        {u"SAM_CLI_TELEMETRY"_s, u"0"_s},
        {u"NPM_CONFIG_UPDATE_NOTIFIER"_s, u"false"_s},
        {u"NO_UPDATE_NOTIFIER"_s, u"1"_s},
        {u"YARN_ENABLE_TELEMETRY"_s, u"0"_s},
        // A package-manager shim would otherwise fetch the manager it stands for.
        {u"COREPACK_ENABLE_NETWORK"_s, u"0"_s},
        {u"COREPACK_ENABLE_DOWNLOAD_PROMPT"_s, u"0"_s},
        {u"PIP_DISABLE_PIP_VERSION_CHECK"_s, u"1"_s},
        // Neither go nor rustup downloads a toolchain to answer "version".
        {u"GOTOOLCHAIN"_s, u"local"_s},
        {u"RUSTUP_AUTO_INSTALL"_s, u"0"_s},
        {u"GH_NO_UPDATE_NOTIFIER"_s, u"1"_s},
        {u"CLOUDSDK_CORE_DISABLE_PROMPTS"_s, u"1"_s},
        {u"CLOUDSDK_COMPONENT_MANAGER_DISABLE_UPDATE_CHECK"_s, u"1"_s},
        {u"FLUTTER_SUPPRESS_ANALYTICS"_s, u"true"_s},
    };
}

QProcessEnvironment minimal(const QProcessEnvironment &from, const QStringList &extraNames)
{
    // A name present in both lists does no harm, since the joined list is only searched.
    const QStringList names = baseNames() + extraNames;
    QProcessEnvironment env;
    // Goes through the variables that exist, not through the names, because one starred name may
    // match several of them. A listed name that is not set adds nothing.
    for (const QString &name : from.keys()) {
        if (nameMatches(name, names))
            env.insert(name, from.value(name));
    }
    // HOME is replaced only when it is absent, so one set to nothing is passed on as it is; PATH
    // below is replaced in both cases.
    if (!env.contains(u"HOME"_s))
        env.insert(u"HOME"_s, AppPaths::homeDirectory());
    if (env.value(u"PATH"_s).isEmpty())
        env.insert(u"PATH"_s, u"/usr/local/bin:/usr/bin:/bin"_s);
    return env;
}

QProcessEnvironment minimal(const QStringList &extraNames)
{
    // The system environment is read anew on each call, so variables changed while the application
    // runs are seen.
    return minimal(QProcessEnvironment::systemEnvironment(), extraNames);
}

} // namespace orv::ChildEnvironment
