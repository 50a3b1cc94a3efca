#pragma once
#include <QString>

namespace orv::ShellEscaping {

// The first word of a command line, by a plain reading: blanks at both ends go, the
// line is cut at single spaces, and a word with a "/" gives its last path piece
// ("/usr/local/bin/brew list" gives "brew"). Quotes, tabs and separators are not
// interpreted ("ls;pwd" stays "ls;pwd"); letter case is kept.
QString extractBaseCommand(const QString &line);

} // namespace orv::ShellEscaping
