#pragma once
// The text forms of a server's arguments and environment in the server form: the
// arguments as a shell-like list (quotes group, no other escapes) and the environment as
// KEY=value pairs separated by commas ("\," is a comma inside a value). The format
// functions give text that parses back to the same list and map, so editing a server and
// saving it unchanged keeps it intact. Pure.
#include <QMap>
#include <QString>
#include <QStringList>

namespace orv::MCPServerText {

// Spaces and tabs (the Unicode space separators and the tab) removed at both ends.
QString trimBlanks(const QString &text);

QStringList parseArgs(const QString &text);
// Single spaces between arguments; an argument with a blank or a quote, or an empty
// one, is quoted so that parseArgs gives it back unchanged.
QString formatArgs(const QStringList &args);

struct ParsedEnv {
    QMap<QString, QString> env;
    QStringList dropped; // pieces that are no KEY=value pair, as typed (trimmed)
};
ParsedEnv parseEnv(const QString &text);
QString formatEnv(const QMap<QString, QString> &env);

} // namespace orv::MCPServerText
