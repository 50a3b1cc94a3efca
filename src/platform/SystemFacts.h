#pragma once
// Facts about the machine that texts for the model and the shells we start rely on:
// the user's shell and the system's name. Any thread.
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace orv::SystemFacts {

// $SHELL when it names an executable file, else /bin/zsh when present, else /bin/bash.
QString userShell();

// The system's name and version as the PRETTY_NAME line of os-release gives it
// ("Debian GNU/Linux 12 (bookworm)"): /etc/os-release, else /usr/lib/os-release; where
// neither says, Qt's own product name. Read once.
QString operatingSystemName();

// The PRETTY_NAME value of os-release text (os-release(5)), without its quotes and
// escapes; nothing when the line is missing or empty. The last assignment wins.
std::optional<QString> prettyName(QByteArrayView osRelease);

} // namespace orv::SystemFacts
