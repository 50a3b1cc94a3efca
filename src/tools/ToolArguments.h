#pragma once
// How the native tools read their text arguments, and the shell quoting of values
// placed in a command line.
#include <QMap>
#include <QString>

#include <optional>

namespace orv::ToolArguments {

using Map = QMap<QString, QString>;

// The text when the key is present.
std::optional<QString> optional(const Map &args, const QString &key);
// The text when present (an empty text stays empty), else the default.
QString text(const Map &args, const QString &key, const QString &fallback = {});
// True only for the exact text "true".
bool isTrue(const Map &args, const QString &key);
// False only for the exact text "false".
bool isNotFalse(const Map &args, const QString &key);
// An optional "+" or "-" and one or more ASCII digits, nothing else, within 64 bits.
std::optional<qint64> parseInteger(const QString &text);
// The key's text read by parseInteger, else the default.
qint64 integer(const Map &args, const QString &key, qint64 fallback);

// The value as one single-quoted shell word: 'it'\''s'.
QString shellQuoted(const QString &value);
// The value with every single quote written as '\'' (to stand inside quotes).
QString shellEscaped(const QString &value);

} // namespace orv::ToolArguments
