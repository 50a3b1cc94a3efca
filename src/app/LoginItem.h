#pragma once
// Launch at login through an XDG autostart entry: orvaneterm.desktop in
// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart), started by the desktop
// session when the user logs in.
#include "platform/Error.h"

#include <QString>

namespace orv {

class LoginItem {
public:
    enum class Status { enabled, notRegistered };

    // Over the user's autostart folder and this executable.
    static LoginItem forCurrentUser();
    static QString defaultAutostartDirectory();

    LoginItem(QString autostartDirectory, QString executablePath);

    QString filePath() const;
    // Enabled when the entry exists and is neither hidden nor switched off.
    Status status() const;
    // Writes the entry atomically (register) or removes it (unregister).
    [[nodiscard]] Result<void> setEnabled(bool enabled) const;

    // The entry's text; the executable is quoted for the Exec key.
    QString entryText() const;

    // `path` as one argument of a desktop entry's Exec key: double-quoted, with `"`,
    // `` ` ``, `$` and `\` escaped, then backslashes doubled for the string value and
    // '%' doubled so that it is no field code.
    static QString quotedExecArgument(const QString &path);

private:
    QString m_directory;
    QString m_executablePath;
};

} // namespace orv
