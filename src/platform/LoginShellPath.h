#pragma once
// The search path the user's login shell sets up: what ~/.profile, ~/.bash_profile,
// ~/.zprofile and friends add (nvm, pyenv, ~/.local/bin) and a desktop session often
// lacks. Asked of `$SHELL -lc` with the minimal child environment, standard input
// closed, a session of its own and a time limit. Blocking: a worker thread.
#include <QByteArrayView>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>
#include <optional>

namespace orv::LoginShellPath {

// The script handed to the shell: the PATH between two marks, so that whatever the
// profile itself prints is not taken for it.
QString script();
// The PATH between the marks of the last complete pair; nothing when there is none
// or it is empty.
std::optional<QString> fromOutput(QByteArrayView output);

// The PATH that `shell -lc` reports when started with `environment`; nothing when
// it cannot be started, fails, says nothing or is still running after `limit` (then
// it and everything it started are killed).
std::optional<QString> query(const QString &shell, const QProcessEnvironment &environment,
                             std::chrono::milliseconds limit);

// The login shell's PATH for an application environment `app`: its SHELL when that is
// an executable file, else /bin/zsh, else /bin/bash, asked over the minimal
// environment of `app`; the PATH of `app` itself when the shell cannot say.
QString resolve(const QProcessEnvironment &app, std::chrono::milliseconds limit = std::chrono::seconds(5));

} // namespace orv::LoginShellPath
