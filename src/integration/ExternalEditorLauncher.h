#pragma once
// VS Code and Cursor, the two code editors the explorer and the disk analyzer offer:
// each through its command-line tool first, through its desktop entry when no tool is
// found. Beside them, the other applications offered to open a file: the desktop's
// choice for the file's kind (`suggestedApps`) and those whose entries list its type
// (`installedAppsForFile`). The lookups read the disk: menus make them off the GUI
// thread.
#include <QList>
#include <QString>

namespace orv {

enum class ExternalEditor { vscode, cursor };

// An application that can open a file. `bundleId` is its desktop id, `icon` a symbol
// name, `desktopFile` where the entry was found.
struct OpenWithApp {
    QString id;
    QString name;
    QString icon;
    QString bundleId;
    QString desktopFile;

    bool operator==(const OpenWithApp &) const = default;

    // Starts the application on the file; nothing when it is gone.
    void open(const QString &path) const;
};

namespace ExternalEditorLauncher {

QString displayName(ExternalEditor editor);
// The tool in /usr/local/bin, /usr/bin, ~/.local/bin or /snap/bin, else on PATH;
// empty when none.
QString commandLineTool(ExternalEditor editor);
// The editor's .desktop entry in the XDG applications folders; empty when none.
QString desktopEntry(ExternalEditor editor);
bool isInstalled(ExternalEditor editor);

// A path the editors refuse: one that begins with "-" would reach them as an option.
bool refusesPath(const QString &path);
// Starts the tool with the path as its only argument, without waiting.
bool openViaCLI(const QString &path, ExternalEditor editor);
// Starts the desktop entry on the path; logs "Editor %s não encontrado no sistema."
// when there is none.
void openViaBundle(const QString &path, ExternalEditor editor);
// openViaCLI, then openViaBundle when no tool was started; a refused path opens nothing.
void open(const QString &path, ExternalEditor editor);

// The desktop's default application for the kind of file an extension (without the
// dot, any case) names: at most one.
QList<OpenWithApp> suggestedApps(const QString &extension);
// The applications whose entries open the file, the default first, from the first
// eight listed, less the two editors and repeats.
QList<OpenWithApp> installedAppsForFile(const QString &path);

} // namespace ExternalEditorLauncher

} // namespace orv
