/*
 * Converts the remote records to and from their stored form and picks the icons and colours they
 * are shown with. Accounts travel as a JSON array: encodeRemoteAccounts() writes each one through
 * toJson(), and decodeRemoteAccounts() reads each back through fromJson(), giving up at the first
 * bad record. Enumerations are stored as raw strings, so each toRaw() and fromRaw() pair must stay
 * in step. The token is not part of the JSON; an account carries just the key derived from its id.
 */
#include "git/remote/RemoteRecords.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace orv {

namespace RemoteProvider {

QString toRaw(RemoteProviderType type)
{
    return type == RemoteProviderType::azureDevOps ? QStringLiteral("azureDevOps") : QStringLiteral("github");
}

// The match is exact and case-sensitive: "GitHub", the display name, gives no value. Stored
// accounts rely on these strings, so changing one makes older records fail to decode.
std::optional<RemoteProviderType> fromRaw(const QString &raw)
{
    if (raw == QLatin1String("github"))
        return RemoteProviderType::github;
    if (raw == QLatin1String("azureDevOps"))
        return RemoteProviderType::azureDevOps;
    return std::nullopt;
}

QString displayName(RemoteProviderType type)
{
    return type == RemoteProviderType::azureDevOps ? QStringLiteral("Azure DevOps") : QStringLiteral("GitHub");
}

QString icon(RemoteProviderType type)
{
    return type == RemoteProviderType::azureDevOps ? QStringLiteral("triangle.fill")
                                                   : QStringLiteral("chevron.left.forwardslash.chevron.right");
}

} // namespace RemoteProvider

// Each call creates a fresh id, so signing in twice with the same user name gives two accounts
// with different token keys.
RemoteAccount RemoteAccount::signedIn(RemoteProviderType provider, const QString &displayName, const QString &username,
                                      const std::optional<QString> &organization)
{
    RemoteAccount account;
    account.id = QUuid::createUuid();
    account.provider = provider;
    account.displayName = displayName;
    account.username = username;
    account.organization = organization;
    account.isAuthenticated = true;
    return account;
}

// The key depends on the id alone, so changing the display name or organisation keeps the token
// reachable. Only the id is put in upper case, 36 characters with hyphens, the same form toJson()
// writes. A change to this format would lose touch with tokens stored under the old key.
QString RemoteAccount::tokenKey() const
{
    return QStringLiteral("remote_token_") + id.toString(QUuid::WithoutBraces).toUpper();
}

QJsonObject RemoteAccount::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("provider"), RemoteProvider::toRaw(provider)},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("username"), username},
        {QStringLiteral("isAuthenticated"), isAuthenticated},
    };
    // An absent organisation leaves the key out, which fromJson() reads back as absent. An empty
    // string is written and comes back as an empty string.
    if (organization)
        object.insert(QStringLiteral("organization"), *organization);
    return object;
}

// On failure the error is the name of the first field that did not fit, in the order checked here:
// id, provider, displayName, username, organization, isAuthenticated.
std::expected<RemoteAccount, QString> RemoteAccount::fromJson(const QJsonObject &object)
{
    // A missing key and a value of another type both give no text, so a number is not converted to
    // a string.
    auto text = [&](const char *key) -> std::optional<QString> {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isString())
            return std::nullopt;
        return value.toString();
    };
    RemoteAccount account;
    const auto id = text("id");
    // QUuid::fromString gives the null id for text it cannot parse, so this refuses both
    // unreadable ids and the all-zero one, which accounts could otherwise share.
    if (!id || QUuid::fromString(*id).isNull())
        return std::unexpected(QStringLiteral("id"));
    account.id = QUuid::fromString(*id);
    const auto provider = text("provider");
    const auto type = provider ? RemoteProvider::fromRaw(*provider) : std::nullopt;
    if (!type)
        return std::unexpected(QStringLiteral("provider"));
    account.provider = *type;
    const auto displayName = text("displayName");
    const auto username = text("username");
    if (!displayName)
        return std::unexpected(QStringLiteral("displayName"));
    if (!username)
        return std::unexpected(QStringLiteral("username"));
    account.displayName = *displayName;
    account.username = *username;
    // Three cases: a string is taken, a missing key or JSON null means no organisation, and
    // another type such as a number is an error.
    const QJsonValue organization = object.value(QLatin1String("organization"));
    if (organization.isString())
        account.organization = organization.toString();
    else if (!organization.isUndefined() && !organization.isNull())
        return std::unexpected(QStringLiteral("organization"));
    const QJsonValue authenticated = object.value(QLatin1String("isAuthenticated"));
    // toBool() would turn a value of the wrong type into false, so the type is checked first.
    if (!authenticated.isBool())
        return std::unexpected(QStringLiteral("isAuthenticated"));
    account.isAuthenticated = authenticated.toBool();
    return account;
}

QByteArray encodeRemoteAccounts(const QList<RemoteAccount> &accounts)
{
    QJsonArray array;
    for (const RemoteAccount &account : accounts)
        array.append(account.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// All or nothing: with three records and a bad second one, the caller gets that record's error and
// not the first account. An empty array is valid and gives an empty list; an object at the top
// level is refused.
std::expected<QList<RemoteAccount>, QString> decodeRemoteAccounts(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(error.errorString());
    if (!document.isArray())
        return std::unexpected(QStringLiteral("not an array"));
    QList<RemoteAccount> accounts;
    for (const QJsonValue &value : document.array()) {
        if (!value.isObject())
            return std::unexpected(QStringLiteral("not an object"));
        auto account = RemoteAccount::fromJson(value.toObject());
        if (!account)
            return std::unexpected(account.error());
        accounts.append(*account);
    }
    return accounts;
}

QString RemoteRepository::languageColor() const
{
    // An absent language and one not listed below look the same: gray.
    if (!language)
        return QStringLiteral("gray");
    const QString lower = language->toLower();
    if (lower == QLatin1String("swift"))
        return QStringLiteral("orange");
    if (lower == QLatin1String("python"))
        return QStringLiteral("blue");
    if (lower == QLatin1String("javascript") || lower == QLatin1String("typescript"))
        return QStringLiteral("yellow");
    if (lower == QLatin1String("go"))
        return QStringLiteral("cyan");
    if (lower == QLatin1String("rust") || lower == QLatin1String("ruby"))
        return QStringLiteral("red");
    if (lower == QLatin1String("java") || lower == QLatin1String("kotlin"))
        return QStringLiteral("purple");
    if (lower == QLatin1String("c#") || lower == QLatin1String("c++") || lower == QLatin1String("c"))
        return QStringLiteral("green");
    if (lower == QLatin1String("php"))
        return QStringLiteral("indigo");
    return QStringLiteral("gray");
}

namespace PRStatusRaw {
QString toRaw(PRStatus status)
{
    switch (status) {
    case PRStatus::open:
        return QStringLiteral("open");
    case PRStatus::closed:
        return QStringLiteral("closed");
    case PRStatus::merged:
        return QStringLiteral("merged");
    }
    // Each state returns inside the switch; this line serves a value outside the enumeration.
    return {};
}
std::optional<PRStatus> fromRaw(const QString &raw)
{
    // The search goes through toRaw(), so the strings are written once. A new state must be added
    // to this list too, or its raw string will not be recognised.
    for (PRStatus status : {PRStatus::open, PRStatus::closed, PRStatus::merged})
        if (toRaw(status) == raw)
            return status;
    return std::nullopt;
}
} // namespace PRStatusRaw

namespace IssueStateRaw {
QString toRaw(IssueState state)
{
    // Open is the default branch, so a further state would be written as "open" until this is
    // extended.
    return state == IssueState::closed ? QStringLiteral("closed") : QStringLiteral("open");
}
std::optional<IssueState> fromRaw(const QString &raw)
{
    if (raw == QLatin1String("open"))
        return IssueState::open;
    if (raw == QLatin1String("closed"))
        return IssueState::closed;
    return std::nullopt;
}
} // namespace IssueStateRaw

namespace {
// The text after the last dot, in lower case: "archive.tar.GZ" gives "gz" and ".bash" gives
// "bash". A name without a dot, or ending in one, gives an empty string and so reaches the
// callers' defaults.
QString lowerExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}
} // namespace

QString RemoteFileNode::icon() const
{
    // The type is tested before the name, so a folder called "assets.json" still gets the folder
    // icon.
    if (type == RemoteFileNodeType::directory)
        return QStringLiteral("folder.fill");
    const QString ext = lowerExtension(name);
    if (ext == QLatin1String("swift"))
        return QStringLiteral("swift");
    // Static, so the list is built once, on the first call that gets this far, and not for each
    // file.
    static const QStringList text{QStringLiteral("py"),  QStringLiteral("js"),  QStringLiteral("ts"),
                                  QStringLiteral("jsx"), QStringLiteral("tsx"), QStringLiteral("yml"),
                                  QStringLiteral("yaml")};
    if (text.contains(ext))
        return QStringLiteral("doc.text");
    if (ext == QLatin1String("json"))
        return QStringLiteral("curlybraces");
    if (ext == QLatin1String("md") || ext == QLatin1String("txt"))
        return QStringLiteral("doc.plaintext");
    static const QStringList images{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                    QStringLiteral("gif"), QStringLiteral("svg")};
    if (images.contains(ext))
        return QStringLiteral("photo");
    if (ext == QLatin1String("sh") || ext == QLatin1String("bash") || ext == QLatin1String("zsh"))
        return QStringLiteral("terminal");
    return QStringLiteral("doc");
}

// Fewer extensions are told apart than in icon(): a "tsx" file has the "doc.text" icon of a "ts"
// file but the default colour, and "txt" does not share the gray of "md".
QString RemoteFileNode::iconColor() const
{
    if (type == RemoteFileNodeType::directory)
        return QStringLiteral("blue");
    const QString ext = lowerExtension(name);
    if (ext == QLatin1String("swift"))
        return QStringLiteral("orange");
    if (ext == QLatin1String("py"))
        return QStringLiteral("blue");
    if (ext == QLatin1String("js") || ext == QLatin1String("ts"))
        return QStringLiteral("yellow");
    if (ext == QLatin1String("json"))
        return QStringLiteral("green");
    if (ext == QLatin1String("md"))
        return QStringLiteral("gray");
    return QStringLiteral("secondary");
}

} // namespace orv
