#pragma once
// Parameter values of file actions that may hold one path or several.
#include <QString>
#include <QStringList>

#include <optional>

namespace orv::FileActionParameterParser {

// A JSON list of strings gives its non-empty elements, untrimmed; a text that does not
// start with "[" is one path, commas included; a bracketed list that is not JSON is
// split at commas, each piece trimmed of blanks and quotes. Blank or no text gives
// the empty list. Never fails.
QStringList fileList(const std::optional<QString> &text);

} // namespace orv::FileActionParameterParser
