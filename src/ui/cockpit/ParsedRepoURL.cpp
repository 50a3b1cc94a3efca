/*
 * Recognises a pasted repository address by plain text matching and rebuilds it from its pieces.
 * parse() trims the text and tries the GitHub rules first, then the Azure DevOps ones; text that
 * fits neither gives nullopt. Except for the legacy Azure form, the clone address is put together
 * from the RemoteHosts base, so an ssh address comes out as a web one.
 */
#include "ui/cockpit/ParsedRepoURL.h"

#include "git/remote/RemoteHTTP.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

QStringList segments(const QString &text)
{
    return text.split(u'/', Qt::SkipEmptyParts);
}

QString removed(QString text, const QString &piece)
{
    return text.remove(piece);
}

// Drops path, query, fragment and closing slashes, so the callers can join the next piece with one
// slash of their own.
QString base(const QUrl &url)
{
    QString s = url.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (s.endsWith(u'/'))
        s.chop(1);
    return s;
}

std::optional<ParsedRepoURL> parseGitHub(const QString &text)
{
    const QString host = RemoteHosts::githubHostName();
    QString rest;
    // The ssh form has a colon after the host: "git@host:org/repo.git" is cut to "org/repo",
    // giving owner "org" and repository "repo".
    if (text.startsWith(u"git@"_s + host + u':')) {
        rest = removed(removed(text, u"git@"_s + host + u':'), u".git"_s);
    } else if (text.contains(host)) {
        rest = removed(removed(removed(text, u"https://"_s + host + u'/'), u"http://"_s + host + u'/'), u".git"_s);
    } else {
        return std::nullopt;
    }
    const QStringList parts = segments(rest);
    if (parts.size() < 2)
        return std::nullopt;
    ParsedRepoURL p;
    p.provider = RemoteProviderType::github;
    p.owner = parts.at(0);
    p.repoName = parts.at(1);
    p.cloneURL = base(RemoteHosts::githubWeb()) + u'/' + p.owner + u'/' + p.repoName + u".git"_s;
    return p;
}

std::optional<ParsedRepoURL> parseAzureDevOps(const QString &text)
{
    const QString host = RemoteHosts::azureHostName();
    if (text.contains(host)) {
        const QStringList parts = segments(removed(removed(text, u"https://"_s), u"http://"_s));
        qsizetype at = -1;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (parts.at(i).contains(host)) {
                at = i;
                break;
            }
        }
        // At least three pieces must follow the host: "host/org/project/_git/repo" has four, so it
        // passes, while "host/org/project" has two and is refused.
        if (at < 0 || parts.size() - at - 1 < 3)
            return std::nullopt;
        ParsedRepoURL p;
        p.provider = RemoteProviderType::azureDevOps;
        p.owner = parts.at(at + 1);
        p.organization = p.owner;
        p.project = parts.at(at + 2);
        // The piece after "_git" names the repository; without one, the project's name stands in.
        const qsizetype git = parts.indexOf(u"_git"_s);
        p.repoName = git >= 0 && git + 1 < parts.size() ? removed(parts.at(git + 1), u".git"_s) : *p.project;
        p.cloneURL = base(RemoteHosts::azureDevOps()) + u'/' + p.owner + u'/' + *p.project + u"/_git/"_s + p.repoName;
        return p;
    }
    if (text.contains(u"visualstudio.com"_s)) {
        const QStringList parts = segments(text);
        QString organization;
        // The legacy form takes the organisation from the first piece holding an "@": "org@host"
        // gives "org". Without an "@" the address is refused.
        for (const QString &part : parts) {
            if (part.contains(u'@')) {
                for (const QString &piece : part.split(u'@')) {
                    if (!piece.isEmpty()) {
                        organization = piece;
                        break;
                    }
                }
                break;
            }
        }
        const QString repo = parts.isEmpty() ? QString() : removed(parts.last(), u".git"_s);
        if (organization.isEmpty() || repo.isEmpty())
            return std::nullopt;
        ParsedRepoURL p;
        p.provider = RemoteProviderType::azureDevOps;
        p.owner = organization;
        p.organization = organization;
        p.repoName = repo;
        // Kept as pasted (trimmed), not rebuilt; project stays unset.
        p.cloneURL = text;
        return p;
    }
    return std::nullopt;
}

} // namespace

QString ParsedRepoURL::displayName() const
{
    if (provider == RemoteProviderType::azureDevOps && organization)
        return *organization + u'/' + repoName;
    return owner + u'/' + repoName;
}

std::optional<ParsedRepoURL> ParsedRepoURL::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (auto github = parseGitHub(trimmed))
        return github;
    return parseAzureDevOps(trimmed);
}

} // namespace orv
