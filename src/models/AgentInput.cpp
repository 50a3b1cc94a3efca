#include "models/AgentInput.h"

#include <QFileInfo>
#include <QSysInfo>

namespace orv {

AgentInput AgentInput::replacingUserMessage(const QString &message) const
{
    AgentInput copy = *this;
    copy.userMessage = message;
    copy.operatingSystem = defaultOperatingSystem();
    copy.shell = defaultShell();
    return copy;
}

QString AgentInput::defaultOperatingSystem()
{
    static const QString name = QSysInfo::prettyProductName();
    return name;
}

QString AgentInput::defaultShell()
{
    const QString shell = qEnvironmentVariable("SHELL");
    if (!shell.isEmpty())
        return shell;
    if (QFileInfo(QStringLiteral("/bin/zsh")).isExecutable())
        return QStringLiteral("/bin/zsh");
    return QStringLiteral("/bin/bash");
}

} // namespace orv
