#pragma once
// The prompt block of the paths selected in an explorer tab: each path standardised
// and listed once with what is there now (missing, folder, or file with its size), at
// most a given number of them, and a line telling the model to use them as the targets
// of "estes" and "selecionados". Reads the file system when called; any thread.
#include <QString>
#include <QStringList>

namespace orv::ExplorerSelectionContextBuilder {

// Empty when no path is given; `maxItems` below 1 lists one path. A relative path is
// taken against `baseFolder` (the tab's folder), else against the process's folder.
QString formatForPrompt(const QStringList &paths, int maxItems, const QString &baseFolder = {});

// A name or path for one prompt line: control characters (line feeds included) as
// "\n", "\t" or "\u{…}", so a file name cannot start a line of its own.
QString escapedForLine(const QString &text);

} // namespace orv::ExplorerSelectionContextBuilder
