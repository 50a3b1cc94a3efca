#pragma once
// Lines that ask the agent to remember something durably: the commands "/fixar" and
// "/fixar-global" and phrases such as "lembre que ". The input bar asks this first; a
// pin (or a pin command without text) never reaches the classifier. Pure; any thread.
#include <QString>

namespace orv {

struct PinDirective {
    enum class Scope { project = 0, global = 1 };

    QString text; // trimmed, never empty
    Scope scope = Scope::project;

    bool operator==(const PinDirective &) const = default;
};

namespace PinDirectiveParser {

// What the input bar says when a pin command comes without text.
inline constexpr char16_t kMissingTextHint[] = u"Use: /fixar <o que devo lembrar>";

struct Result {
    enum class Kind { pin, missingText, none };

    Kind kind = Kind::none;
    PinDirective directive; // for `pin`

    bool operator==(const Result &) const = default;
};

Result parse(const QString &line);

} // namespace PinDirectiveParser

} // namespace orv
