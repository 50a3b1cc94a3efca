#pragma once
// The `orvane` launcher: a bash script that opens "orvaneterm" addresses with
// xdg-open, so a shell can open the application on a folder or type a command into its
// active terminal. The installer writes it into a private folder first, then copies it
// into the install folder (/usr/local/bin) as the user, and only when that is refused
// through pkexec (install(1), no shell); either way the installed file is read back and
// compared. Uninstall removes only a file that carries the launcher's marker line.
//
// install() and uninstall() block on child programs and on the password dialog: call
// them off the GUI thread. No state between calls.
#include "platform/Error.h"

#include <QString>

#include <expected>

namespace orv {

class CLIInstaller {
public:
    static constexpr char kMarker[] = "# orvane - OrvaneTerm CLI launcher";
    static constexpr char kDefaultVersion[] = "0.1.0";

    struct Environment {
        QString installDirectory = QStringLiteral("/usr/local/bin");
        // Where the script is written before it is copied; only the user may write there.
        QString privateDirectory;
        // The elevation helper; empty: none is offered.
        QString pkexec = QStringLiteral("pkexec");
        QString version; // empty: kDefaultVersion
    };
    // Under the application's own folder, with the application's version.
    static Environment defaultEnvironment();

    explicit CLIInstaller(Environment environment = defaultEnvironment());

    QString installPath() const;
    bool isInstalled() const;

    [[nodiscard]] std::expected<void, Error> install() const;
    [[nodiscard]] std::expected<void, Error> uninstall() const;

    // The script for a version.
    static QByteArray generateScript(const QString &version);

private:
    [[nodiscard]] std::expected<void, Error> runElevated(const QStringList &arguments, const QString &failure) const;

    Environment m_env;
};

} // namespace orv
