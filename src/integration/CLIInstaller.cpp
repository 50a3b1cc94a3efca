#include "integration/CLIInstaller.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/OrvLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Mode 0755, the same as the elevated install passes as text; change both together so the two
// routes give the same file.
constexpr QFileDevice::Permissions kExecutable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                 QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                 QFileDevice::ExeOther;
// The password dialog waits for a person.
constexpr int kElevatedTimeoutMs = 5 * 60 * 1000;

// The script, with @VERSION@ in place of the version.
constexpr char kScript[] = R"SCRIPT(#!/bin/bash
# orvane - OrvaneTerm CLI launcher
# Version: @VERSION@

VERSION="@VERSION@"
APP_SCHEME="orvaneterm"

show_help() {
    echo "orvane v$VERSION - OrvaneTerm CLI launcher"
    echo ""
    echo "Usage:"
    echo "  orvane [path]              Open directory in OrvaneTerm"
    echo "  orvane .                   Open current directory"
    echo "  orvane --new-tab [path]    Open in a new tab"
    echo "  orvane --run <command>     Execute command in active terminal"
    echo "  orvane --version           Show version"
    echo "  orvane --help              Show this help"
}

# Only RFC 3986 unreserved characters stay; the value is data for a fixed program.
url_encode() {
    python3 -c 'import os, sys, urllib.parse; sys.stdout.write(urllib.parse.quote(os.fsencode(sys.argv[1]), safe=""))' "$1"
}

encode_or_stop() {
    local encoded
    if ! encoded=$(url_encode "$1"); then
        echo "Error: could not encode the value (python3 is needed)" >&2
        exit 1
    fi
    printf '%s' "$encoded"
}

open_url() {
    if ! xdg-open "$1" 2>/dev/null; then
        echo "Error: Could not open OrvaneTerm. Is it running?"
        exit 1
    fi
}

absolute_folder() {
    local folder
    if folder=$(cd -- "$1" 2>/dev/null && pwd); then
        printf '%s' "$folder"
    else
        printf '%s' "$1"
    fi
}

case "${1:-}" in
    --help|-h)
        show_help
        ;;
    --version|-v)
        echo "$VERSION"
        ;;
    --run)
        shift
        COMMAND="$*"
        if [ -z "$COMMAND" ]; then
            echo "Error: --run requires a command"
            exit 1
        fi
        ENCODED=$(encode_or_stop "$COMMAND") || exit 1
        open_url "${APP_SCHEME}://run?command=${ENCODED}"
        ;;
    --new-tab)
        FOLDER=$(absolute_folder "${2:-.}")
        ENCODED=$(encode_or_stop "$FOLDER") || exit 1
        open_url "${APP_SCHEME}://open?path=${ENCODED}&newTab=true"
        ;;
    "")
        ENCODED=$(encode_or_stop "$(pwd)") || exit 1
        open_url "${APP_SCHEME}://open?path=${ENCODED}"
        ;;
    *)
        TARGET="$1"
        if [ -d "$TARGET" ]; then
            TARGET=$(absolute_folder "$TARGET")
        fi
        ENCODED=$(encode_or_stop "$TARGET") || exit 1
        open_url "${APP_SCHEME}://open?path=${ENCODED}"
        ;;
esac)SCRIPT";

// Index 1 is the line after the shebang, so the script has to keep its marker there or uninstall()
// will refuse files that install() wrote. A file with no line break has one element and is
// rejected.
bool carriesMarker(const QByteArray &bytes)
{
    // The second line, exactly: a file that only mentions the marker is not ours.
    const QList<QByteArray> lines = bytes.left(4096).split('\n');
    return lines.size() > 1 && lines.at(1) == CLIInstaller::kMarker;
}

} // namespace

// Sets only the private folder and the version; the other fields keep the defaults that
// Environment declares.
CLIInstaller::Environment CLIInstaller::defaultEnvironment()
{
    Environment env;
    env.privateDirectory = AppPaths::baseDirectory() + u"/cli"_s;
    env.version = QCoreApplication::applicationVersion();
    return env;
}

CLIInstaller::CLIInstaller(Environment environment) : m_env(std::move(environment)) {}

QString CLIInstaller::installPath() const
{
    return m_env.installDirectory + u"/orvane"_s;
}

// Tells only that something exists at the path, not that it is the launcher. A symbolic link whose
// target is gone counts as absent.
bool CLIInstaller::isInstalled() const
{
    return QFileInfo::exists(installPath());
}

QByteArray CLIInstaller::generateScript(const QString &version)
{
    // The version lands inside double quotes: only a plain dotted version is written.
    const bool plain = !version.isEmpty() && std::all_of(version.begin(), version.end(), [](QChar c) {
        // The ASCII limit is needed because isLetterOrNumber also accepts accented and non-Latin
        // characters. "1.2.3-beta+4" passes; a quote, a space or a dollar sign makes the whole
        // version fall back to the default.
        return (c.isLetterOrNumber() && c.unicode() < 128) || c == u'.' || c == u'-' || c == u'+';
    });
    QByteArray script(kScript);
    // Replaces both places, the comment in the header and the VERSION variable.
    script.replace("@VERSION@", (plain ? version : QString::fromLatin1(kDefaultVersion)).toUtf8());
    return script;
}

// Runs one program through pkexec and blocks the calling thread until it ends or the time limit
// passes. `failure` is the sentence each error message starts with, so callers phrase it for their
// own action.
std::expected<void, Error> CLIInstaller::runElevated(const QStringList &arguments, const QString &failure) const
{
    // An empty setting is kept away from the search and ends, like a program that is not found, in
    // the message about missing permission.
    const QString pkexec = m_env.pkexec.isEmpty() ? QString() : QStandardPaths::findExecutable(m_env.pkexec);
    if (pkexec.isEmpty())
        return std::unexpected(Error::of(failure + u" Sem permissão de escrita e sem o pkexec para pedir a senha."_s));
    QProcess process;
    process.setProgram(pkexec);
    // Arguments travel as a list with no shell in between, so spaces or quotes in a path need no
    // escaping.
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted())
        return std::unexpected(Error::of(failure, process.errorString()));
    if (!process.waitForFinished(kElevatedTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return std::unexpected(Error::of(failure + u" A autorização não terminou a tempo."_s));
    }
    // Checked before the exit code, which has meaning only after a normal exit.
    if (process.exitStatus() != QProcess::NormalExit)
        return std::unexpected(Error::of(failure, u"pkexec crashed"_s));
    // pkexec(1): 126 when the dialog was dismissed, 127 when not authorised.
    switch (process.exitCode()) {
    case 0: return {};
    // The code is passed on in the error, so a caller can tell a dismissed dialog from a real
    // failure.
    case 126: return std::unexpected(Error::of(failure + u" A autorização foi cancelada."_s, {}, 126));
    case 127: return std::unexpected(Error::of(failure + u" A autorização foi negada."_s, {}, 127));
    default:
        // Other codes are normally those of the program pkexec ran, so its error output becomes
        // the detail.
        return std::unexpected(Error::of(failure, QString::fromLocal8Bit(process.readAllStandardError()).trimmed(),
                                         process.exitCode()));
    }
}

std::expected<void, Error> CLIInstaller::install() const
{
    const QString failure = u"Falha ao instalar o CLI."_s;
    const QByteArray script = generateScript(m_env.version);
    if (m_env.privateDirectory.isEmpty() || !AppPaths::ensurePrivateDirectory(m_env.privateDirectory))
        return std::unexpected(Error::of(failure, u"private folder unavailable"_s));
    const QString staged = m_env.privateDirectory + u"/orvane"_s;
    // The staged copy is written even when the direct route will work, because the elevated
    // install needs a file to copy from.
    if (auto written = writeFileAtomically(staged, script); !written)
        return std::unexpected(Error::of(failure, written.error()));
    QFile::setPermissions(staged, kExecutable);

    const QString target = installPath();
    // Stops at the first step that fails. A file that was written but could not be made executable
    // also counts as not copied and goes to the elevated route.
    bool copied = QDir().mkpath(m_env.installDirectory) && writeFileAtomically(target, script, FileAccess::asBefore)
                  && QFile::setPermissions(target, kExecutable);
    if (!copied) {
        // install(1) copies, sets the mode and makes the folder, without a shell between.
        if (auto elevated = runElevated({u"/usr/bin/install"_s, u"-D"_s, u"-m"_s, u"0755"_s, u"--"_s, staged, target},
                                        failure);
            !elevated)
            return elevated;
    }
    // Compares every byte whichever route was taken, since an exit code of zero says nothing about
    // the content now at the target.
    const auto installed = readWholeFile(target);
    if (!installed || *installed != script)
        return std::unexpected(Error::of(u"O CLI instalado em %1 não confere com o gerado."_s.arg(target)));
    qCInfo(OrvLog::general, "CLI launcher installed at %s", qUtf8Printable(target));
    return {};
}

std::expected<void, Error> CLIInstaller::uninstall() const
{
    const QString target = installPath();
    const QFileInfo info(target);
    // Nothing to remove is a success, so a repeated call is harmless. exists() follows links,
    // hence the second test: a broken link is still something at the path and goes on to be
    // refused.
    if (!info.exists() && !info.isSymLink())
        return {};
    const auto bytes = readWholeFile(target);
    // A link is refused even when it leads to a real launcher, and an unreadable file is treated
    // as foreign because its marker cannot be checked.
    if (info.isSymLink() || !bytes || !carriesMarker(*bytes))
        return std::unexpected(Error::of(
            u"%1 não foi instalado pelo OrvaneTerm; nada foi removido."_s.arg(target)));
    // Deleting depends on write access to the folder rather than to the file, so this can fail for
    // a file the user owns; pkexec is asked only then.
    if (!QFile::remove(target)) {
        if (auto elevated = runElevated({u"/bin/rm"_s, u"-f"_s, u"--"_s, target}, u"Falha ao remover o CLI."_s);
            !elevated)
            return elevated;
    }
    // `rm -f` also exits with zero when there was nothing to delete, so the path itself is tested
    // again, without the earlier cached file information.
    if (QFileInfo::exists(target))
        return std::unexpected(Error::of(u"Falha ao remover o CLI."_s, u"still present"_s));
    return {};
}

} // namespace orv
