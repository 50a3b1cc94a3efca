#pragma once
// Facts about the machine that texts for the model and the shells we start rely on:
// the user's shell and the system's name. Any thread.
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace orv::SystemFacts {

// $SHELL when it names an executable file, else /bin/zsh when present, else /bin/bash.
QString userShell();

// The system's name and version as the PRETTY_NAME line of os-release gives it
// ("Debian GNU/Linux 12 (bookworm)"): /etc/os-release, else /usr/lib/os-release; where
// neither says, Qt's own product name. Read once.
QString operatingSystemName();

// The program that installs packages here and the start of its non-interactive
// install command line; the package names follow it.
struct PackageManager {
    QString name;          // "apt", "dnf", "zypper", "pacman", "apk", "brew"
    QString installPrefix; // "sudo apt-get install -y"

    bool operator==(const PackageManager &) const = default;
};

// The first of apt-get, dnf, zypper, pacman, apk and brew that `onPath` finds;
// nothing when none is there.
std::optional<PackageManager> packageManagerFrom(const std::function<bool(const QString &program)> &onPath);
// packageManagerFrom() over the PATH of this process, looked up once.
std::optional<PackageManager> packageManager();

// The PRETTY_NAME value of os-release text (os-release(5)), without its quotes and
// escapes; nothing when the line is missing or empty. The last assignment wins.
std::optional<QString> prettyName(QByteArrayView osRelease);

} // namespace orv::SystemFacts
