/*
 * Finds and starts two code editors, and lists other desktop applications that can open a file. An
 * editor is looked up first as an executable and then as a desktop entry, and opening follows the
 * same order, with the second way used when the first starts nothing. Both ways refuse a path that
 * begins with a dash. The application lists come from the desktop's own associations and are
 * returned as values that can later be opened on a path. No lookup result is cached here, so each
 * call sees the current state of the disk.
 */
#include "integration/ExternalEditorLauncher.h"

#include "files/FileInfo.h"
#include "integration/DesktopEntries.h"
#include "platform/OrvLog.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// In order of preference: commandLineTool tries every place for the first name before it turns to
// the second.
QStringList toolNames(ExternalEditor editor)
{
    return editor == ExternalEditor::vscode ? QStringList{u"code"_s, u"code-insiders"_s} : QStringList{u"cursor"_s};
}

QStringList desktopIds(ExternalEditor editor)
{
    return editor == ExternalEditor::vscode
               ? QStringList{u"code.desktop"_s, u"code-insiders.desktop"_s, u"code_code.desktop"_s}
               : QStringList{u"cursor.desktop"_s};
}

// The editors have their own entries in the menus.
bool isEditorId(const QString &id)
{
    // Holds the same ids as desktopIds. An id added only there would let that editor appear a
    // second time among the installed applications.
    static const QSet<QString> ids{u"code.desktop"_s, u"code-insiders.desktop"_s, u"code_code.desktop"_s,
                                   u"cursor.desktop"_s};
    return ids.contains(id);
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    // Directories usually carry the execute permission as well, so the file test is needed to keep
    // a folder named like the tool from matching.
    return info.isFile() && info.isExecutable();
}

// Ties a group of extensions to one representative MIME type and one icon; the whole group gets
// the default application of that type.
struct SuggestionRule {
    QSet<QString> extensions;
    const char *mimeType; // the kind of file whose default application is suggested
    const char *icon;
};

const QList<SuggestionRule> &suggestionRules()
{
    // Extensions are written in lower case because suggestedApps lowers its argument before the
    // lookup; an entry with a capital would never match. The first rule holding the extension
    // decides, so an extension belongs in one rule only.
    static const QList<SuggestionRule> rules{
        {{u"txt"_s, u"md"_s, u"rtf"_s, u"log"_s, u"csv"_s, u"json"_s, u"yaml"_s, u"yml"_s, u"xml"_s, u"toml"_s,
          u"plist"_s, u"swift"_s, u"py"_s, u"js"_s, u"ts"_s, u"rb"_s, u"go"_s, u"rs"_s, u"java"_s, u"c"_s, u"cpp"_s,
          u"h"_s, u"m"_s, u"cs"_s, u"html"_s, u"css"_s, u"scss"_s, u"sh"_s, u"bash"_s, u"zsh"_s, u"fish"_s, u"env"_s,
          u"gitignore"_s, u"dockerfile"_s, u"makefile"_s, u"sql"_s, u"graphql"_s, u"r"_s, u"php"_s, u"lua"_s, u"kt"_s,
          u"dart"_s, u"jsx"_s, u"tsx"_s, u"vue"_s, u"svelte"_s},
         "text/plain", "doc.plaintext"},
        {{u"pdf"_s}, "application/pdf", "doc.richtext"},
        {{u"png"_s, u"jpg"_s, u"jpeg"_s, u"gif"_s, u"webp"_s, u"heic"_s, u"tiff"_s, u"bmp"_s, u"ico"_s, u"svg"_s},
         "image/png", "photo"},
        {{u"mp4"_s, u"mov"_s, u"avi"_s, u"mkv"_s, u"m4v"_s, u"webm"_s}, "video/mp4", "film"},
        {{u"mp3"_s, u"wav"_s, u"aac"_s, u"flac"_s, u"m4a"_s, u"ogg"_s, u"aiff"_s}, "audio/mpeg", "waveform"},
        {{u"xls"_s, u"xlsx"_s, u"numbers"_s}, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
         "tablecells"},
        {{u"doc"_s, u"docx"_s, u"pages"_s}, "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
         "doc.text"},
        {{u"ppt"_s, u"pptx"_s, u"key"_s}, "application/vnd.openxmlformats-officedocument.presentationml.presentation",
         "play.rectangle"},
        {{u"zip"_s, u"tar"_s, u"gz"_s, u"rar"_s, u"7z"_s, u"bz2"_s, u"xz"_s}, "application/zip", "doc.zipper"},
        {{u"db"_s, u"sqlite"_s, u"sqlite3"_s}, "application/vnd.sqlite3", "cylinder.split.1x2"},
    };
    return rules;
}

OpenWithApp appOf(const QString &desktopFile, const QString &icon)
{
    // The desktop id fills both `id` and `bundleId`; the second is what OpenWithApp::open searches
    // by when the stored entry file has gone.
    const QString id = DesktopEntries::idOf(desktopFile);
    return OpenWithApp{id, DesktopEntries::displayName(desktopFile), icon, id, desktopFile};
}

} // namespace

void OpenWithApp::open(const QString &path) const
{
    // The value may have been kept while applications were installed or removed, so the recorded
    // path is checked again and the entry is searched by its id if that path no longer exists.
    QString entry = desktopFile;
    if (entry.isEmpty() || !QFileInfo::exists(entry))
        entry = DesktopEntries::locate(bundleId);
    if (!entry.isEmpty())
        DesktopEntries::launch(entry, path);
}

namespace ExternalEditorLauncher {

QString displayName(ExternalEditor editor)
{
    return editor == ExternalEditor::vscode ? u"VS Code"_s : u"Cursor"_s;
}

QString commandLineTool(ExternalEditor editor)
{
    const QStringList folders{u"/usr/local/bin/"_s, u"/usr/bin/"_s, QDir::homePath() + u"/.local/bin/"_s,
                              u"/snap/bin/"_s};
    // The fixed folders come before PATH, but both are exhausted for one name before the next. A
    // `code` found only on PATH therefore wins over /usr/bin/code-insiders.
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
        const QString found = DesktopEntries::locate(id);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

bool isInstalled(ExternalEditor editor)
{
    // The desktop entries are searched only when no tool was found.
    return !commandLineTool(editor).isEmpty() || !desktopEntry(editor).isEmpty();
}

bool refusesPath(const QString &path)
{
    return path.startsWith(u'-');
}

bool openViaCLI(const QString &path, ExternalEditor editor)
{
    if (refusesPath(path))
        return false;
    const QString tool = commandLineTool(editor);
    if (tool.isEmpty())
        return false;
    QProcess process;
    process.setProgram(tool);
    // Passed as an argument list with no shell between, so spaces and quotes in the path stay part
    // of one argument.
    process.setArguments({path});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    // The editor outlives this process object. The result tells only whether it started, and a
    // false makes open() try the desktop entry.
    return process.startDetached();
}

void openViaBundle(const QString &path, ExternalEditor editor)
{
    if (refusesPath(path))
        return;
    const QString entry = desktopEntry(editor);
    // One warning covers both a missing entry and an entry that could not be launched.
    if (entry.isEmpty() || !DesktopEntries::launch(entry, path))
        qCWarning(OrvLog::general, "Editor %s não encontrado no sistema.", qUtf8Printable(displayName(editor)));
}

void open(const QString &path, ExternalEditor editor)
{
    // Both ways below refuse such a path silently; testing it here first is what gets the refusal
    // logged.
    if (refusesPath(path)) {
        qCWarning(OrvLog::general, "Caminho recusado pelo editor %s: começa com \"-\"",
                  qUtf8Printable(displayName(editor)));
        return;
    }
    if (!openViaCLI(path, editor))
        openViaBundle(path, editor);
}

QList<OpenWithApp> suggestedApps(const QString &extension)
{
    const QString ext = extension.toLower();
    for (const SuggestionRule &rule : suggestionRules()) {
        if (!rule.extensions.contains(ext))
            continue;
        const QStringList apps = FileInfo::applicationsForType(QString::fromLatin1(rule.mimeType));
        // A matching rule ends the search even when its type has no application; later rules are
        // not tried.
        if (apps.isEmpty())
            return {};
        // For example "PDF" becomes "pdf", matches the application/pdf rule, and yields that
        // type's first application with the icon "doc.richtext".
        return {appOf(apps.first(), QString::fromLatin1(rule.icon))};
    }
    return {};
}

QList<OpenWithApp> installedAppsForFile(const QString &path)
{
    QList<OpenWithApp> out;
    QSet<QString> taken;
    // The cut to eight comes before the filtering, so dropped entries are not made up for: if two
    // of the eight are editors, at most six remain even when a ninth exists.
    for (const QString &desktopFile : FileInfo::applications(path).mid(0, 8)) {
        const QString id = DesktopEntries::idOf(desktopFile);
        if (id.isEmpty() || isEditorId(id) || taken.contains(id))
            continue;
        taken.insert(id);
        out.append(appOf(desktopFile, u"app"_s));
    }
    return out;
}

} // namespace ExternalEditorLauncher

} // namespace orv
