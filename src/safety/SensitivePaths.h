#pragma once
// The places in a user's folders whose contents matter more than their size: where
// credentials live (reading them sends a secret wherever the output goes) and what the
// shell, the desktop session, cron, systemd or sshd run or trust by themselves
// (writing there runs code later, unasked). Paths are compared as written, by their
// components, so "~/.pgpass", "$HOME/.pgpass", "/home/ana/.pgpass" and ".pgpass" all
// match. Pure; any thread.
#include <QString>

namespace orv::SensitivePaths {

// A private SSH key or the ~/.ssh folder, ~/.gnupg, ~/.aws/credentials, ~/.pgpass,
// ~/.netrc, ~/.docker/config.json, a .env file, a process environment (/proc/N/environ).
[[nodiscard]] bool isSecretLocation(const QString &path);

// A shell start-up file (~/.bashrc, ~/.profile, ~/.zshenv, ~/.zshrc, ...), ~/.config/fish,
// ~/.config/autostart, systemd user units, ~/.config/environment.d or ~/.ssh.
[[nodiscard]] bool isStartupLocation(const QString &path);

} // namespace orv::SensitivePaths
