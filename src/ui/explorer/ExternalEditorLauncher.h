#pragma once
// VS Code and Cursor, the two code editors the explorer offers: each through its
// command-line tool first, through its desktop launcher when no tool is found.
#include <QString>

namespace orv {

enum class ExternalEditor { vscode, cursor };

namespace ExternalEditorLauncher {

QString displayName(ExternalEditor editor);
// The tool on the usual folders (/usr/local/bin, /usr/bin, ~/.local/bin, /snap/bin) or
// PATH; empty when none.
QString commandLineTool(ExternalEditor editor);
// The editor's .desktop entry in the XDG data folders; empty when none.
QString desktopEntry(ExternalEditor editor);
bool isInstalled(ExternalEditor editor);

// Starts the tool with the path as its only argument, without waiting.
bool openViaCLI(const QString &path, ExternalEditor editor);
// Starts the desktop launcher on the path; logs "Editor %s não encontrado no sistema."
// when there is none.
void openViaBundle(const QString &path, ExternalEditor editor);
// openViaCLI, then openViaBundle when no tool was started.
void open(const QString &path, ExternalEditor editor);

} // namespace ExternalEditorLauncher

} // namespace orv
