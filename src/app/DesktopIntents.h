#pragma once
// The application's actions for other programs (the D-Bus methods of DesktopBusService):
// ask the agent, run a command in the terminal, open a tab, open a terminal at a folder.
// Each checks its input and yields the "orvaneterm" address that does the work, through
// the same URL handling as every outside request, and the short English line that tells
// the caller what happened. Pure functions.
#include "platform/Error.h"

#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace orv::DesktopIntents {

struct Outcome {
    QString address;
    QString dialog;
    bool operator==(const Outcome &) const = default;
};

// "Prompt cannot be empty" for a blank prompt; the prompt travels untrimmed.
[[nodiscard]] std::expected<Outcome, Error> askAgent(const QString &prompt);
// "Command cannot be empty" for a blank command.
[[nodiscard]] std::expected<Outcome, Error> runCommand(const QString &command);
// `type` is "terminal", "explorer" or "git"; the folder defaults to `home`. `isOpen`
// says whether a tab of the type is open in the folder (it is focused instead).
[[nodiscard]] std::expected<Outcome, Error>
newTab(const QString &type, const std::optional<QString> &directory, const QString &home,
       const std::function<bool(const QString &type, const QString &folder)> &isOpen = {});
// "Directory not found: <path>" when nothing exists there; the folder defaults to `home`.
[[nodiscard]] std::expected<Outcome, Error> openTerminal(const std::optional<QString> &directory, bool newTab,
                                                         const QString &home);

// The first `count` user-perceived characters.
QString leadingCharacters(const QString &text, int count);

} // namespace orv::DesktopIntents
