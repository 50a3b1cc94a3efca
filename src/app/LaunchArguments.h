#pragma once
// The command line of the executable, which doubles as the user's launcher:
//   orvaneterm                      start, or bring the running window forward
//   orvaneterm <path> | .           open the folder (or path) in the active tab; an
//                                   existing file opens as a file (the editor, or a
//                                   terminal tab on its folder)
//   orvaneterm --new-tab [path]     open it in a new tab
//   orvaneterm --run <command...>   type the command into the active terminal
//   orvaneterm <orvaneterm://...>   any address of the scheme
//   orvaneterm --url <address...>   addresses handed over by the desktop (the .desktop
//                                   file's handler): these come from outside
//   orvaneterm --help | --version
// Everything but --url counts as the user's own launcher invocation. The result is
// plain data, so a second start can hand it to the running instance.
#include "app/UrlDispatcher.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

struct LaunchRequest {
    struct Address {
        QString text;
        RequestOrigin origin = RequestOrigin::launcher;
        bool operator==(const Address &) const = default;
    };
    QList<Address> addresses;
    bool showHelp = false;
    bool showVersion = false;
    std::optional<QString> error; // printed on standard error; the start ends with status 1

    // The hand-over message between two starts (compact JSON, one line).
    QByteArray toMessage() const;
    static std::optional<LaunchRequest> fromMessage(const QByteArray &message);
};

// `arguments` without the program name; relative folders are made absolute against
// `workingDirectory` (the running instance has its own).
LaunchRequest parseLaunchArguments(const QStringList &arguments, const QString &workingDirectory);

// A value as the launcher puts it into an address: only RFC 3986 unreserved characters
// stay, every other byte of its UTF-8 form is %XX.
QString encodedQueryValue(const QString &value);

// The address that opens `path` ("open?path=..."), with "&newTab=true" when asked.
// The value is encoded as the launcher does: only RFC 3986 unreserved characters stay.
QString openAddress(const QString &path, bool newTab);

QString launchHelpText();

} // namespace orv
