/*
 * Answers questions about the machine from the environment, a few known paths and os-release. The
 * system name and the package manager are worked out at the first call and kept in function-level
 * statics, whose initialisation is thread-safe; the shell is looked up at each call. The parsing
 * in prettyName() and the choice in packageManagerFrom() take their input as arguments, so they
 * work without touching the real system.
 */
#include "platform/SystemFacts.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStandardPaths>
#include <QSysInfo>

namespace orv::SystemFacts {

namespace {
// os-release(5): values are shell words; inside double quotes a backslash escapes
// $, ", \ and `, inside single quotes nothing is special.
QByteArray unquoted(QByteArray value)
{
    // The size test keeps a lone quote character from counting as both opening and closing.
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        return value.sliced(1, value.size() - 2);
    const bool doubleQuoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    if (doubleQuoted)
        value = value.sliced(1, value.size() - 2);
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        // Without double quotes a backslash escapes any character, so a\nb becomes anb; inside
        // them the same text keeps its backslash, while a\$b becomes a$b. A backslash at the very
        // end has nothing to escape and stays.
        const bool escapes = i + 1 < value.size() && (!doubleQuoted || QByteArrayView("$\"\\`").contains(value.at(i + 1)));
        if (c == '\\' && escapes)
            ++i;
        // After the skip this is the escaped character, taken as it is: two backslashes give one.
        out.append(value.at(i));
    }
    return out;
}

std::optional<QString> prettyNameInFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A few hundred bytes in practice; the cap keeps a strange file from filling memory.
    return prettyName(file.read(64 * 1024));
}
} // namespace

QString userShell()
{
    const QString fromEnvironment = qEnvironmentVariable("SHELL");
    if (!fromEnvironment.isEmpty() && QFileInfo(fromEnvironment).isExecutable())
        return fromEnvironment;
    if (QFileInfo(QStringLiteral("/bin/zsh")).isExecutable())
        return QStringLiteral("/bin/zsh");
    return QStringLiteral("/bin/bash");
}

QString operatingSystemName()
{
    static const QString name = [] {
        // The second file is tried when the first cannot be read and also when it has no usable
        // name.
        for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
            if (std::optional<QString> pretty = prettyNameInFile(QString::fromLatin1(path)))
                return *pretty;
        }
        return QSysInfo::prettyProductName();
    }();
    return name;
}

std::optional<PackageManager> packageManagerFrom(const std::function<bool(const QString &program)> &onPath)
{
    // System package managers first: a Homebrew on Linux is the user's extra, not the system's.
    static const struct {
        // What is searched for on the PATH; `name` is what is reported, and the two differ for
        // apt-get.
        const char *program;
        const char *name;
        const char *installPrefix;
    } known[] = {
        {"apt-get", "apt", "sudo apt-get install -y"},
        {"dnf", "dnf", "sudo dnf install -y"},
        {"zypper", "zypper", "sudo zypper --non-interactive install"},
        {"pacman", "pacman", "sudo pacman -S --noconfirm"},
        {"apk", "apk", "sudo apk add"},
        {"brew", "brew", "brew install"},
    };
    for (const auto &entry : known) {
        if (onPath(QString::fromLatin1(entry.program)))
            return PackageManager{QString::fromLatin1(entry.name), QString::fromLatin1(entry.installPrefix)};
    }
    return std::nullopt;
}

std::optional<PackageManager> packageManager()
{
    // The result, even "none", holds for the life of the process: a manager installed later is not
    // noticed.
    static const std::optional<PackageManager> found = packageManagerFrom(
        [](const QString &program) { return !QStandardPaths::findExecutable(program).isEmpty(); });
    return found;
}

std::optional<QString> prettyName(QByteArrayView osRelease)
{
    std::optional<QString> found;
    for (const QByteArray &rawLine : osRelease.toByteArray().split('\n')) {
        // Drops indentation and the carriage return of a CRLF file.
        const QByteArray line = rawLine.trimmed();
        if (!line.startsWith("PRETTY_NAME="))
            continue;
        // 12 is the length of "PRETTY_NAME=".
        const QString value = QString::fromUtf8(unquoted(line.sliced(12))).trimmed();
        // An empty later assignment clears a name found earlier, as it would in a shell.
        found = value.isEmpty() ? std::nullopt : std::optional(value);
    }
    return found;
}

} // namespace orv::SystemFacts
