/*
 * Recognizes a pin by its opening words, slash commands before phrases, and passes what follows to
 * resultFor(), which trims it and tells a pin from a command without text.
 */
#include "agent/PinDirectiveParser.h"

#include <utility>

namespace orv::PinDirectiveParser {

using namespace Qt::StringLiterals;

namespace {

Result resultFor(const QString &rest, PinDirective::Scope scope)
{
    const QString text = rest.trimmed();
    if (text.isEmpty())
        return {Result::Kind::missingText, {}};
    return {Result::Kind::pin, {text, scope}};
}

} // namespace

Result parse(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return {};

    // "/fixar-global" is tried first: "/fixar" alone would take it as "/fixar" + "-global".
    static const std::pair<QString, PinDirective::Scope> commandPrefixes[] = {
        {u"/fixar-global"_s, PinDirective::Scope::global},
        {u"/fixar"_s, PinDirective::Scope::project},
    };
    for (const auto &[prefix, scope] : commandPrefixes) {
        // The prefix must be the whole line or be followed by a space, so "/fixarx" is no pin.
        if (trimmed == prefix || trimmed.startsWith(prefix + u' '))
            return resultFor(trimmed.mid(prefix.size()), scope);
    }

    static const QString naturalPrefixes[] = {u"lembre que "_s, u"lembra que "_s, u"anote que "_s,
                                              u"memorize que "_s};
    const QString lower = trimmed.toLower();
    for (const QString &prefix : naturalPrefixes) {
        // Matched in lower case but cut from the original, which keeps the text's capitals. A bare
        // "lembre que" has lost its last space and gives `none`, not `missingText`.
        if (lower.startsWith(prefix))
            return resultFor(trimmed.mid(prefix.size()), PinDirective::Scope::global);
    }
    return {};
}

} // namespace orv::PinDirectiveParser
