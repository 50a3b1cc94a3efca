/*
 * Decides whether a path lies inside one authorized folder, and returns its canonical form or the
 * reason for refusing it. The constructor and validate both go through canonical, so root and
 * candidate are compared in the same form. The fixed refusals (system folders, other volumes,
 * application bundles) come before the comparison with the root. A path that fails that comparison
 * is compared again with its links unresolved, only to pick the reason.
 */
#include "safety/PathBoundary.h"

#include "platform/PathText.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace orv {

namespace {

using namespace Qt::StringLiterals;

// The macOS locations and the Linux folders of the same kind: programs, libraries,
// boot files, kernel interfaces and system configuration.
constexpr QStringView kSystemLocations[] = {
    u"/System", u"/Library/LaunchDaemons", u"/Library/LaunchAgents", u"/bin", u"/sbin", u"/usr/bin", u"/usr/sbin",
    u"/private/etc", u"/etc", u"/boot", u"/dev", u"/proc", u"/sys", u"/lib", u"/lib32", u"/lib64", u"/libx32",
    u"/usr/lib", u"/usr/lib32", u"/usr/lib64", u"/usr/libexec",
};

// Where other volumes are mounted: /Volumes on macOS, the removable-media folders here.
constexpr QStringView kVolumeFolders[] = {u"/Volumes/", u"/media/", u"/run/media/", u"/mnt/"};

// The character after the prefix must be a slash, so /etc/hosts is below /etc but /etcetera is
// not.
bool equalsOrBelow(const QString &path, QStringView folder)
{
    return path == folder || (path.startsWith(folder) && path.size() > folder.size() && path[folder.size()] == u'/');
}

} // namespace

QString PathBoundary::Violation::errorDescription() const
{
    switch (kind) {
    case Kind::outsideBoundary: return path + u" está fora da pasta autorizada ("_s + detail + u")."_s;
    case Kind::escapesThroughSymlink: return path + u" é um atalho que aponta para fora ("_s + detail + u")."_s;
    case Kind::systemLocation: return path + u" é um diretório do sistema."_s;
    case Kind::unexpectedVolume: return path + u" está em um volume que não foi autorizado."_s;
    case Kind::insideApplicationBundle:
        return path + u" está dentro de um aplicativo; mexer ali quebra a assinatura dele."_s;
    }
    return {};
}

PathBoundary::PathBoundary(const QString &root, bool allowsExternalVolumes)
    : m_root(canonical(root)), m_allowsExternalVolumes(allowsExternalVolumes)
{
}

QString PathBoundary::canonical(const QString &path)
{
    QString existing = PathText::standardized(PathText::expandTilde(path));
    QStringList missing;
    // Walks up to the nearest existing ancestor, because canonicalFilePath gives an empty string
    // for a path that does not exist. With only /srv present, /srv/a/b.txt leaves existing at /srv
    // and missing as a, b.txt.
    while (!QFileInfo::exists(existing) && existing != u"/") {
        const qsizetype slash = existing.lastIndexOf(u'/');
        missing.prepend(existing.sliced(slash + 1));
        existing = slash <= 0 ? u"/"_s : existing.left(slash);
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty()) // vanished meanwhile, or unreadable: keep the cleaned form
        resolved = existing;
    for (const QString &name : std::as_const(missing))
        resolved += (resolved.endsWith(u'/') ? u""_s : u"/"_s) + name;
    return QDir::cleanPath(resolved);
}

std::expected<QString, PathBoundary::Violation> PathBoundary::validate(const QString &path) const
{
    using Kind = Violation::Kind;
    const QString expanded = PathText::expandTilde(path);
    const QString resolved = canonical(expanded);

    // Tested on the resolved path, so a link in the authorized folder that points into /etc is
    // refused here as a system location.
    for (QStringView location : kSystemLocations) {
        if (equalsOrBelow(resolved, location))
            return std::unexpected(Violation{Kind::systemLocation, path, {}});
    }
    if (!m_allowsExternalVolumes) {
        for (QStringView volumes : kVolumeFolders) {
            if (resolved.startsWith(volumes))
                return std::unexpected(Violation{Kind::unexpectedVolume, path, {}});
        }
    }
    static const QRegularExpression bundle(u"\\.app(/|$)"_s);
    // A root that has .app in its own path turns this refusal off.
    if (bundle.match(resolved).hasMatch() && !m_root.contains(u".app"))
        return std::unexpected(Violation{Kind::insideApplicationBundle, path, {}});

    // The root / needs its own test: equalsOrBelow looks for a slash right after the prefix, and
    // in /home that place holds an h.
    if (equalsOrBelow(resolved, m_root) || (m_root == u"/" && resolved.startsWith(u'/')))
        return resolved;
    // Inside as written but outside once resolved means that a link led out of the folder.
    const QString plain = PathText::standardized(expanded);
    if (equalsOrBelow(plain, m_root) || (m_root == u"/" && plain.startsWith(u'/')))
        return std::unexpected(Violation{Kind::escapesThroughSymlink, path, resolved});
    return std::unexpected(Violation{Kind::outsideBoundary, path, m_root});
}

} // namespace orv
