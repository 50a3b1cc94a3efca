#pragma once
// The authenticated clone: "git clone --progress -- <url> <destination>" through the
// git runner. A token reaches git for this run only, by a credential helper scoped to
// the address's host and given in the environment (GIT_CONFIG_COUNT); it is never in
// the argument list, the clone's configuration or a log line. Blocking; worker threads.
#include "git/remote/RemoteGitError.h"
#include "git/remote/RemoteRecords.h"
#include "platform/Cancellation.h"

#include <QString>

class QObject;

#include <expected>
#include <functional>
#include <optional>

namespace orv {

namespace RemoteClone {

// Each readable chunk of git's standard error, trimmed, on the cloning thread.
using ProgressHandler = std::function<void(const QString &text)>;

// git's exit status other than 0 is apiFailed(status, "git clone falhou"). A token is
// only handed over for an https address (plain http on the loopback address) on the
// host of the account's service; otherwise git runs without it.
[[nodiscard]] RemoteResult<void> cloneRepository(const QString &url, const QString &destination,
                                                 const std::optional<QString> &token, RemoteProviderType provider,
                                                 const ProgressHandler &onProgress, const CancellationToken &cancel = {});

// The same on the remote pool, for the GUI thread: `onProgress` gets git's text and
// `done` the outcome on the receiver's thread, neither once the receiver is gone.
void start(QObject *receiver, const QString &url, const QString &destination, const std::optional<QString> &token,
           RemoteProviderType provider, std::function<void(const QString &)> onProgress,
           std::function<void(const RemoteResult<void> &)> done, const CancellationToken &cancel = {});

// The folder of a clone: the base with "~" expanded, which must then be absolute, plus a
// name that is not empty, "." or "..", and has no "/" or control characters. The error
// is the text to show.
// `home` is "~"; empty: the user's home folder.
[[nodiscard]] std::expected<QString, QString> destination(const QString &base, const QString &name,
                                                         const QString &home = {});

// The environment that hands the token to git for one run: a credential helper scoped
// to the address's origin that reads the token from a variable of the same environment.
// Empty when the address may not receive the token.
QStringList credentialEnvironment(const QString &url, const QString &token, RemoteProviderType provider);

} // namespace RemoteClone

} // namespace orv
