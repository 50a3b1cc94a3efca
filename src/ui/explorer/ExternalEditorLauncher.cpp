/*
 * Finds a code editor on disk and starts it on a path, with one route feeding the other.
 * commandLineTool probes fixed folders and then PATH; openViaCLI runs what it finds detached and
 * answers false on failure, which sends open on to openViaBundle and its desktopEntry search.
 * Nothing is cached: isInstalled and the open calls search again, so an editor installed while the
 * program runs is noticed.
 */
#include "ui/explorer/ExternalEditorLauncher.h"

#include "platform/OrvLog.h"
#include "ui/explorer/ExplorerOpener.h"
#include "ui/explorer/ExplorerPaths.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace orv::ExternalEditorLauncher {

namespace {

QStringList toolNames(ExternalEditor editor)
{
    return editor == ExternalEditor::vscode ? QStringList{QStringLiteral("code"), QStringLiteral("code-insiders")}
                                            : QStringList{QStringLiteral("cursor")};
}

QStringList desktopIds(ExternalEditor editor)
{
    return editor == ExternalEditor::vscode
               ? QStringList{QStringLiteral("code.desktop"), QStringLiteral("code-insiders.desktop"),
                             QStringLiteral("code_code.desktop")}
               : QStringList{QStringLiteral("cursor.desktop")};
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

QString displayName(ExternalEditor editor)
{
    return editor == ExternalEditor::vscode ? QStringLiteral("VS Code") : QStringLiteral("Cursor");
}

QString commandLineTool(ExternalEditor editor)
{
    const QStringList folders{QStringLiteral("/usr/local/bin/"), QStringLiteral("/usr/bin/"),
                              ExplorerPaths::home() + QStringLiteral("/.local/bin/"), QStringLiteral("/snap/bin/")};
    // The name is the outer loop, so the order in toolNames outranks the folder order: "code" in
    // /snap/bin is taken before "code-insiders" in /usr/local/bin, and PATH is tried for "code"
    // before the second name comes up.
    for (const QString &name : toolNames(editor)) {
        for (const QString &folder : folders) {
            if (isExecutableFile(folder + name))
                return folder + name;
        }
        const QString onPath = QStandardPaths::findExecutable(name);
        if (!onPath.isEmpty())
            return onPath;
    }
    return {};
}

QString desktopEntry(ExternalEditor editor)
{
    for (const QString &id : desktopIds(editor)) {
        const QString found =
            QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id, QStandardPaths::LocateFile);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

bool isInstalled(ExternalEditor editor)
{
    return !commandLineTool(editor).isEmpty() || !desktopEntry(editor).isEmpty();
}

bool openViaCLI(const QString &path, ExternalEditor editor)
{
    const QString tool = commandLineTool(editor);
    if (tool.isEmpty())
        return false;
    QProcess process;
    process.setProgram(tool);
    process.setArguments({path});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    // True says only that the process started, not that the editor opened the path. The detached
    // editor outlives this local QProcess.
    return process.startDetached();
}

void openViaBundle(const QString &path, ExternalEditor editor)
{
    const QString entry = desktopEntry(editor);
    // The empty test comes first, so openWithApplication is not called without an entry. A missing
    // entry and a failed start end in the same warning.
    if (entry.isEmpty() || !ExplorerOpener::openWithApplication(entry, path))
        qCWarning(OrvLog::general, "Editor %s não encontrado no sistema.", qUtf8Printable(displayName(editor)));
}

void open(const QString &path, ExternalEditor editor)
{
    if (!openViaCLI(path, editor))
        openViaBundle(path, editor);
}

} // namespace orv::ExternalEditorLauncher
