#include "git/remote/GitConfigScanner.h"

#include "git/GitParsers.h"
#include "git/remote/RemoteHTTP.h"
#include "git/remote/RemoteWire.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace orv {

QString DetectedGitAccount::sourceLabel(Source source)
{
    switch (source) {
    case Source::gitConfig:
        return QStringLiteral("Git Config");
    case Source::ghCLI:
        return QStringLiteral("GitHub CLI");
    case Source::sshKey:
        return QStringLiteral("SSH Key");
    case Source::localRepo:
        return QStringLiteral("Repositório Local");
    }
    return {};
}

namespace {

constexpr qint64 kMaxFileBytes = 1 << 20;

using GitOutputParsers::trimBlanks;

// A value read from a file is usable only without a carriage return or any other
// control character (it ends up in addresses, the keyring and the views).
bool cleanValue(const QString &value)
{
    return std::none_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

std::optional<QString> cleanOrNothing(const std::optional<QString> &value)
{
    if (value && !cleanValue(*value))
        return std::nullopt;
    return value;
}

DetectedGitAccount entry(RemoteProviderType provider, const QString &username, DetectedGitAccount::Source source)
{
    DetectedGitAccount account;
    account.provider = provider;
    account.username = username;
    account.source = source;
    return account;
}

} // namespace

GitConfigScanner::GitConfigScanner(QString homeFolder) : m_home(std::move(homeFolder)) {}

std::optional<QString> GitConfigScanner::readSmallTextFile(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() ? !QFileInfo(info.symLinkTarget()).isFile() : !info.isFile())
        return std::nullopt;
    if (info.size() > kMaxFileBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes)
        return std::nullopt;
    return RemoteWire::strictUtf8(bytes);
}

QList<DetectedGitAccount> GitConfigScanner::scanAll() const
{
    QList<DetectedGitAccount> all = scanGitHubCLI();
    all += scanGlobalGitConfig();
    all += scanLocalRepositories();
    return dedup(all);
}

QList<DetectedGitAccount> GitConfigScanner::scanGitHubCLI() const
{
    for (const char *name : {"/.config/gh/hosts.yml", "/.config/gh/hosts.yaml"})
        if (const auto text = readSmallTextFile(m_home + QLatin1String(name)))
            return parseGHHostsYAML(*text);
    return {};
}

QList<DetectedGitAccount> GitConfigScanner::parseGHHostsYAML(const QString &text)
{
    QList<DetectedGitAccount> entries;
    QString host;
    QString user;
    std::optional<QString> token;
    const auto emit = [&] {
        if (host.isEmpty() || user.isEmpty() || !cleanValue(user))
            return;
        DetectedGitAccount account =
            entry(host.contains(QLatin1String("github")) ? RemoteProviderType::github : RemoteProviderType::azureDevOps,
                  user, DetectedGitAccount::Source::ghCLI);
        account.token = cleanOrNothing(token);
        entries.append(account);
    };
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = trimBlanks(line);
        if (!line.startsWith(u' ') && !line.startsWith(u'\t') && trimmed.endsWith(u':')) {
            emit();
            host = trimBlanks(QString(trimmed).remove(QLatin1Char(':')));
            user.clear();
            token.reset();
        }
        if (trimmed.startsWith(QLatin1String("user:")))
            user = trimBlanks(QString(trimmed).remove(QStringLiteral("user:")));
        if (trimmed.startsWith(QLatin1String("oauth_token:")))
            token = trimBlanks(QString(trimmed).remove(QStringLiteral("oauth_token:")));
    }
    emit();
    return entries;
}

QList<DetectedGitAccount> GitConfigScanner::scanGlobalGitConfig() const
{
    for (const char *name : {"/.gitconfig", "/.config/git/config"}) {
        const auto text = readSmallTextFile(m_home + QLatin1String(name));
        if (!text)
            continue;
        const QHash<QString, QString> table = parseGitConfig(*text);
        const auto name_ = table.constFind(QStringLiteral("user.name"));
        const auto email = table.constFind(QStringLiteral("user.email"));
        if (name_ == table.constEnd() && email == table.constEnd())
            continue;
        DetectedGitAccount account;
        account.email = email == table.constEnd() ? std::nullopt : std::optional<QString>(*email);
        account.username = name_ != table.constEnd() ? *name_ : *email;
        account.provider = guessProvider(account.email, account.username);
        account.source = DetectedGitAccount::Source::gitConfig;
        return {account};
    }
    return {};
}

QHash<QString, QString> GitConfigScanner::parseGitConfig(const QString &text)
{
    QHash<QString, QString> table;
    QString section;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = trimBlanks(raw);
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = trimBlanks(QString(line).remove(QLatin1Char('[')).remove(QLatin1Char(']')));
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = trimBlanks(line.left(eq));
        const QString value = trimBlanks(line.mid(eq + 1));
        if (name.isEmpty() || value.isEmpty() || !cleanValue(value))
            continue;
        table.insert(section + QLatin1Char('.') + name, value);
    }
    return table;
}

RemoteProviderType GitConfigScanner::guessProvider(const std::optional<QString> &email, const QString &name)
{
    const QString text = (email.value_or(QString()) + QLatin1Char(' ') + name).toLower();
    if (text.contains(QLatin1String("azure")) || text.contains(QLatin1String("visualstudio"))
        || text.contains(QLatin1String("devops")))
        return RemoteProviderType::azureDevOps;
    return RemoteProviderType::github;
}

QList<DetectedGitAccount> GitConfigScanner::scanLocalRepositories() const
{
    QSet<QString> urls;
    QList<QString> ordered;
    for (const char *sub : {"/Developer", "/Projects", "/dev", "/repos", "/workspace", "/Documents/GitHub"}) {
        QDir folder(m_home + QLatin1String(sub));
        if (!folder.exists())
            continue;
        const QStringList names =
            folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QString &name : names.mid(0, 50)) {
            const auto text = readSmallTextFile(folder.filePath(name) + QStringLiteral("/.git/config"));
            if (!text)
                continue;
            bool inRemote = false;
            for (const QString &raw : text->split(QLatin1Char('\n'))) {
                const QString line = trimBlanks(raw);
                if (line.startsWith(QLatin1String("[remote ")))
                    inRemote = true;
                else if (line.startsWith(u'['))
                    inRemote = false;
                else if (inRemote && line.startsWith(QLatin1String("url ="))) {
                    const QString url = trimBlanks(QString(line).remove(QStringLiteral("url =")));
                    if (cleanValue(url) && !urls.contains(url)) {
                        urls.insert(url);
                        ordered.append(url);
                    }
                }
            }
        }
    }
    return accountsFromRemoteURLs(ordered);
}

QList<DetectedGitAccount> GitConfigScanner::accountsFromRemoteURLs(const QList<QString> &urls)
{
    QSet<QString> keys;
    QList<DetectedGitAccount> entries;
    for (const QString &url : urls) {
        auto parsed = parseRemoteURL(url);
        if (!parsed || keys.contains(parsed->first))
            continue;
        keys.insert(parsed->first);
        entries.append(parsed->second);
    }
    return entries;
}

std::optional<std::pair<QString, DetectedGitAccount>> GitConfigScanner::parseRemoteURL(const QString &url)
{
    const QString github = RemoteHosts::githubHostName();
    const QString azure = RemoteHosts::azureHostName();
    const auto firstPiece = [](const QString &rest) -> QString {
        const QStringList pieces = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        return pieces.isEmpty() ? QString() : pieces.first();
    };
    const auto githubEntry = [](const QString &owner) -> std::optional<std::pair<QString, DetectedGitAccount>> {
        if (owner.isEmpty())
            return std::nullopt;
        return std::pair{QString(QStringLiteral("github:") + owner),
                         entry(RemoteProviderType::github, owner, DetectedGitAccount::Source::localRepo)};
    };
    const auto azureEntry = [](const QString &org) {
        DetectedGitAccount account = entry(RemoteProviderType::azureDevOps, org, DetectedGitAccount::Source::localRepo);
        account.organization = org;
        return std::pair{QString(QStringLiteral("azure:") + org), account};
    };

    const QString sshPrefix = QStringLiteral("git@") + github + QLatin1Char(':');
    if (url.startsWith(sshPrefix))
        return githubEntry(firstPiece(url.mid(sshPrefix.size())));
    for (const QString &scheme : {QStringLiteral("https://"), QStringLiteral("http://")}) {
        const QString prefix = scheme + github + QLatin1Char('/');
        if (url.startsWith(prefix))
            return githubEntry(firstPiece(url.mid(prefix.size())));
    }
    if (url.contains(azure)) {
        const QStringList pieces = url.split(QLatin1Char('/'));
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (pieces[i].contains(azure)) {
                if (i + 1 < pieces.size() && !pieces[i + 1].isEmpty())
                    return azureEntry(pieces[i + 1]);
                break;
            }
        }
    }
    const bool web = url.startsWith(QLatin1String("https://")) || url.startsWith(QLatin1String("http://"));
    if ((url.contains(QStringLiteral("ssh.") + azure) || url.contains(QLatin1String("vs-ssh.visualstudio.com"))) && !web) {
        for (const QString &piece : url.split(QLatin1Char('/'), Qt::SkipEmptyParts))
            if (!piece.contains(u'@') && !piece.contains(QLatin1String("ssh")) && !piece.contains(QLatin1String("visualstudio")))
                return azureEntry(piece);
    }
    return std::nullopt;
}

QList<DetectedGitAccount> GitConfigScanner::dedup(const QList<DetectedGitAccount> &entries)
{
    QList<DetectedGitAccount> sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(), [](const DetectedGitAccount &a, const DetectedGitAccount &b) {
        const bool aToken = a.token && !a.token->isEmpty();
        const bool bToken = b.token && !b.token->isEmpty();
        return aToken && !bToken;
    });
    QSet<QString> seen;
    QList<DetectedGitAccount> kept;
    for (const DetectedGitAccount &account : sorted) {
        const QString key = RemoteProvider::toRaw(account.provider) + QLatin1Char(':') + account.username.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(account);
    }
    return kept;
}

} // namespace orv
