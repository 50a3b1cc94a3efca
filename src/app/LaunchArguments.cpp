#include "app/LaunchArguments.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

QString encoded(const QString &value)
{
    return encodedQueryValue(value);
}

// A path that exists becomes absolute; anything else stays as written.
QString resolvedPath(const QString &path, const QString &workingDirectory)
{
    // An absolute path disregards the working directory; a relative one is looked up below it.
    // With "." in /home/u, the absolute form "/home/u/." is cleaned to "/home/u".
    const QFileInfo info(QDir(workingDirectory), path);
    if (!info.exists())
        return path;
    return QDir::cleanPath(info.absoluteFilePath());
}

bool looksLikeAddress(const QString &argument)
{
    // Both conditions must hold: the text parses as an address and its scheme is ours or file. An
    // https address therefore counts as a plain argument and goes on to the path handling.
    const auto address = UrlDispatcher::parseAddress(argument);
    return address
           && (address->scheme == QLatin1StringView(UrlDispatcher::kScheme)
               || address->scheme.compare(u"file", Qt::CaseInsensitive) == 0);
}

// An existing file (not a folder) handed to us opens as a file: in the editor, or in a
// terminal on its folder. Folders keep the launcher's "open in the active tab".
std::optional<QString> fileAddress(const QString &path, const QString &workingDirectory)
{
    // Returning nothing for a folder or a missing path is what lets the caller fall back to the
    // "open?path=" form or to the text as given.
    const QFileInfo info(QDir(workingDirectory), path);
    if (!info.exists() || info.isDir())
        return std::nullopt;
    return QUrl::fromLocalFile(QDir::cleanPath(info.absoluteFilePath())).toString(QUrl::FullyEncoded);
}

} // namespace

QString encodedQueryValue(const QString &value)
{
    // Percent-encoding yields ASCII alone, so reading it as Latin-1 loses nothing. "a b&c" becomes
    // "a%20b%26c", which keeps an "&" inside a value from starting a new query parameter.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString openAddress(const QString &path, bool newTab)
{
    QString address = u"orvaneterm://open?path="_s + encoded(path);
    if (newTab)
        address += u"&newTab=true"_s;
    return address;
}

QString launchHelpText()
{
    return u"Usage:\n"
           "  orvaneterm [path]              Open directory in OrvaneTerm\n"
           "  orvaneterm .                   Open current directory\n"
           "  orvaneterm --new-tab [path]    Open in a new tab\n"
           "  orvaneterm --run <command>     Execute command in active terminal\n"
           "  orvaneterm <orvaneterm://...>  Open an address of the URL scheme\n"
           "  orvaneterm --version           Show version\n"
           "  orvaneterm --help              Show this help\n"_s;
}

// The first argument decides the branch, and the order matters: options come first, then
// addresses, then existing files, and whatever is left is opened as a folder path. Without
// arguments the request stays empty, with no flag and no error. Arguments after a leading path or
// address are ignored.
LaunchRequest parseLaunchArguments(const QStringList &arguments, const QString &workingDirectory)
{
    LaunchRequest request;
    if (arguments.isEmpty())
        return request;
    const QString &first = arguments.first();
    const QStringList rest = arguments.mid(1);

    if (first == u"--help" || first == u"-h") {
        request.showHelp = true;
    } else if (first == u"--version" || first == u"-v") {
        request.showVersion = true;
    } else if (first == u"--run") {
        const QString command = rest.join(u' ');
        if (command.isEmpty())
            request.error = u"Error: --run requires a command"_s;
        else
            request.addresses.append({u"orvaneterm://run?command="_s + encoded(command), RequestOrigin::launcher});
    } else if (first == u"--new-tab") {
        // A missing folder means ".", which resolvedPath turns into the working directory.
        const QString folder = rest.isEmpty() ? u"."_s : rest.first();
        request.addresses.append({openAddress(resolvedPath(folder, workingDirectory), true), RequestOrigin::launcher});
    } else if (first == u"--url") {
        // A desktop may hand over a plain path instead of a file address.
        for (const QString &address : rest)
            request.addresses.append(
                {looksLikeAddress(address) ? address : fileAddress(address, workingDirectory).value_or(address),
                 RequestOrigin::outside});
    } else if (looksLikeAddress(first)) {
        request.addresses.append({first, RequestOrigin::launcher});
    } else if (const std::optional<QString> file = fileAddress(first, workingDirectory)) {
        request.addresses.append({*file, RequestOrigin::launcher});
    } else {
        // Reached by folders and by paths that do not exist; the latter are passed on exactly as
        // typed.
        request.addresses.append({openAddress(resolvedPath(first, workingDirectory), false), RequestOrigin::launcher});
    }
    return request;
}

// Carries the addresses alone: showHelp, showVersion and error do not cross to the other process.
QByteArray LaunchRequest::toMessage() const
{
    QJsonArray list;
    for (const Address &address : addresses)
        list.append(QJsonObject{{u"text"_s, address.text},
                                {u"origin"_s, address.origin == RequestOrigin::launcher ? u"launcher"_s : u"outside"_s}});
    return QJsonDocument(QJsonObject{{u"addresses"_s, list}}).toJson(QJsonDocument::Compact);
}

// All or nothing: one entry without string values for both keys rejects the whole message. An
// empty array is valid and gives a request without addresses.
std::optional<LaunchRequest> LaunchRequest::fromMessage(const QByteArray &message)
{
    const QJsonDocument document = QJsonDocument::fromJson(message);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue list = document.object().value(u"addresses");
    if (!list.isArray())
        return std::nullopt;
    LaunchRequest request;
    for (const QJsonValue &value : list.toArray()) {
        // An element that is no object becomes an empty one here, so the string check below
        // rejects it.
        const QJsonObject object = value.toObject();
        const QJsonValue text = object.value(u"text");
        const QJsonValue origin = object.value(u"origin");
        if (!text.isString() || !origin.isString())
            return std::nullopt;
        // Anything but an explicit "launcher" is treated as outside.
        request.addresses.append({text.toString(), origin.toString() == u"launcher" ? RequestOrigin::launcher
                                                                                   : RequestOrigin::outside});
    }
    return request;
}

} // namespace orv
