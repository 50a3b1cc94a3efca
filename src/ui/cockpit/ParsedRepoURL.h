#pragma once
// A repository address as the user pastes it (GitHub over https, http or ssh; Azure
// DevOps in its host form or the legacy "<org>.visualstudio.com" form), reduced to its
// provider, owner, repository name and the https address to clone from. Plain text
// rules: nothing is decoded, nothing is fetched. Pure; any thread.
#include "git/remote/RemoteRecords.h"

#include <QString>

#include <optional>

namespace orv {

struct ParsedRepoURL {
    RemoteProviderType provider = RemoteProviderType::github;
    QString owner;
    QString repoName;
    std::optional<QString> organization;
    QString cloneURL;
    std::optional<QString> project;

    // "organisation/repo" for Azure DevOps, else "owner/repo".
    QString displayName() const;
    bool operator==(const ParsedRepoURL &) const = default;

    static std::optional<ParsedRepoURL> parse(const QString &text);
};

} // namespace orv
