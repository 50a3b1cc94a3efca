#include "safety/SensitivePaths.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace orv::SensitivePaths {

namespace {

using namespace Qt::StringLiterals;

// The components of a path as written, "." and ".." applied, the variables that
// name the home and configuration folders written out.
QStringList components(QString path)
{
    while (path.size() >= 2 && (path.front() == u'"' || path.front() == u'\'') && path.back() == path.front())
        path = path.sliced(1, path.size() - 2);
    for (const auto &[variable, folder] : {std::pair{u"${XDG_CONFIG_HOME}"_s, u"~/.config"_s},
                                           std::pair{u"$XDG_CONFIG_HOME"_s, u"~/.config"_s},
                                           std::pair{u"${HOME}"_s, u"~"_s}, std::pair{u"$HOME"_s, u"~"_s}}) {
        if (path.startsWith(variable)) {
            path = folder + path.sliced(variable.size());
            break;
        }
    }
    QStringList out;
    for (const QString &part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out.append(part);
    }
    return out;
}

// `sequence` stands somewhere in `parts`, its last element at or before the end.
qsizetype findSequence(const QStringList &parts, std::initializer_list<QStringView> sequence)
{
    const qsizetype n = qsizetype(sequence.size());
    for (qsizetype k = 0; k + n <= parts.size(); ++k) {
        qsizetype m = 0;
        for (QStringView item : sequence) {
            if (parts[k + m] != item)
                break;
            ++m;
        }
        if (m == n)
            return k;
    }
    return -1;
}

bool isGlob(QStringView name)
{
    return name.contains(u'*') || name.contains(u'?') || name.contains(u'[');
}

bool isPrivateKeyName(const QString &name)
{
    if (isGlob(name))
        return true; // ~/.ssh/* and ~/.ssh/id_* take the keys with them
    return (name.startsWith(u"id_") && !name.endsWith(u".pub")) || name.endsWith(u".pem") || name.endsWith(u".key");
}

// .env, .env.local, .env.production, .env*; not the templates projects commit.
bool isEnvFile(const QString &name)
{
    if (name == u".env")
        return true;
    if (!name.startsWith(u".env") || name.size() < 5 || !QStringView(u".*?[").contains(name[4]))
        return false;
    const QString lowered = name.toLower();
    for (QStringView templ : {u".example", u".sample", u".template", u".dist", u".defaults"}) {
        if (lowered.endsWith(templ))
            return false;
    }
    return true;
}

constexpr QStringView kStartupFiles[] = {u".bashrc",       u".bash_profile", u".bash_login", u".bash_logout",
                                      u".bash_aliases", u".profile",      u".zshrc",      u".zshenv",
                                      u".zprofile",     u".zlogin",       u".zlogout",    u".xprofile",
                                      u".xsessionrc",   u".xinitrc",      u".pam_environment"};

} // namespace

bool isSecretLocation(const QString &path)
{
    // Most words name nothing of the kind; they are passed over without being split.
    static constexpr QStringView kMarks[] = {u".ssh", u".gnupg", u".aws", u"pgpass", u"netrc", u".docker", u".env",
                                          u"environ"};
    if (std::none_of(std::begin(kMarks), std::end(kMarks), [&path](QStringView mark) {
            return path.contains(mark);
        }))
        return false;
    const QStringList parts = components(path);
    if (parts.isEmpty())
        return false;
    const QString &last = parts.last();
    if (parts.contains(u".gnupg"_s))
        return true;
    if (const qsizetype ssh = parts.lastIndexOf(u".ssh"_s); ssh >= 0) {
        if (ssh == parts.size() - 1)
            return true; // the whole folder (tar, cp -r, grep -r)
        if (ssh == parts.size() - 2 && isPrivateKeyName(last))
            return true;
    }
    if (last == u".aws" || findSequence(parts, {u".aws", u"credentials"}) >= 0)
        return true;
    if (last == u".pgpass" || last == u".netrc" || last == u"_netrc")
        return true;
    if (findSequence(parts, {u".docker", u"config.json"}) >= 0)
        return true;
    if (isEnvFile(last))
        return true;
    // /proc/<pid>/environ: another process's environment, secrets and all.
    return last == u"environ" && parts.size() >= 3 && parts[parts.size() - 3] == u"proc";
}

bool isStartupLocation(const QString &path)
{
    const QStringList parts = components(path);
    if (parts.isEmpty())
        return false;
    for (QStringView name : kStartupFiles) {
        if (parts.last() == name)
            return true;
    }
    return parts.contains(u".ssh"_s) || findSequence(parts, {u".config", u"fish"}) >= 0 ||
           findSequence(parts, {u".config", u"autostart"}) >= 0 ||
           findSequence(parts, {u".config", u"systemd", u"user"}) >= 0 ||
           findSequence(parts, {u".local", u"share", u"systemd", u"user"}) >= 0 ||
           findSequence(parts, {u".config", u"environment.d"}) >= 0;
}

} // namespace orv::SensitivePaths
