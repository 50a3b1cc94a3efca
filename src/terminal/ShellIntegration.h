#pragma once
// The startup scripts that make zsh, bash and fish print OSC 133 command marks, and
// the environment and arguments that make a shell load them.
//
// Marks (ESC "]" payload BEL), each ending with the session's nonce:
//   "133;A;cwd=<base64 of $PWD>;nonce=<hex>"   a prompt is about to show
//   "133;C;cmd=<base64 of the line>;nonce=<hex>" a command is about to run
//   "133;D;<exit status>;nonce=<hex>"           the command finished
// The nonce reaches the scripts in ORVANE_MARK_NONCE; they keep it in an unexported
// shell variable and remove the variable, so no program the user runs can learn it
// and print a mark of its own that the recorder would accept.
//
// The scripts live in "shell-integration" of the base folder and are (re)written when
// the version marker is not current. Callable from any thread.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv::ShellIntegration {

enum class Shell { zsh, bash, fish, unsupported };

// By the last path component, exactly: "zsh", "bash", "fish"; anything else
// (sh, dash, "-zsh", "bash5") is unsupported.
Shell shellKind(const QString &shellPath);

// The content of ".orvane-version"; a different one makes the next start reinstall.
inline constexpr char kVersion[] = "8";
inline constexpr char kNonceVariable[] = "ORVANE_MARK_NONCE";

// A fresh random nonce for one session: 32 lower-case hexadecimal digits.
QByteArray newMarkNonce();

// Installs the scripts when needed and returns the folder; nothing when a folder or
// file could not be written (logged).
std::optional<QString> installedDirectory(const QString &directory);

// The complete environment ("NAME=value") for the shell, or nothing when the shell
// is unsupported or the scripts cannot be installed: the caller then starts the shell
// without integration.
std::optional<QStringList> environment(const QString &shellPath, const QByteArray &markNonce,
                                       const QString &directory, const QProcessEnvironment &appEnvironment);

// Extra arguments after the shell's path: bash gets "--rcfile <script> -i"; every
// other shell, and bash without installed scripts, nothing.
QStringList arguments(const QString &shellPath, const QString &directory);

} // namespace orv::ShellIntegration
