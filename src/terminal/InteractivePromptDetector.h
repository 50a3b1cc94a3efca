#pragma once
// Recognises output that ends in a question a background command waits on (a yes/no
// confirmation, a password, "press any key", an interpreter prompt). Pure; the
// patterns are compiled once and shared by every thread.
#include <QString>

#include <optional>

namespace orv::InteractivePromptDetector {

// The question line, trimmed of spaces and tabs, when the last non-blank line of the
// output's last 400 characters asks one; otherwise nothing.
std::optional<QString> question(const QString &output);

} // namespace orv::InteractivePromptDetector
