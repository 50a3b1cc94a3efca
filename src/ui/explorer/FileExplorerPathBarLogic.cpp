/*
 * Turns a folder or a typed text into the plain values a path bar shows, keeping no state between
 * calls: the caller holds the text, the suggestions and the highlight, and passes them back in.
 * Typed text yields suggestions, movedHighlight picks a row among them, and acceptedText makes
 * that row the next text. suggestions and committedFolder ask the disk, so their answers hold only
 * for the moment of the call.
 */
#include "ui/explorer/FileExplorerPathBarLogic.h"

#include "app/TabOperations.h"
#include "files/FilePasteboard.h"
#include "platform/PathText.h"
#include "ui/explorer/ExplorerOpener.h"
#include "ui/explorer/ExplorerPaths.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>

namespace orv::FileExplorerPathBarLogic {

namespace {

void copyText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace

// Walks from the folder up to the root, prepending each step. With home "/home/ana", the path
// "/home/ana/docs" gives "/", "home", "~", "docs", and each segment keeps its full path even where
// the name is "~".
QList<Component> components(const QString &path, const QString &home)
{
    // cleanPath also drops a trailing slash, which would otherwise make the last segment's name
    // empty.
    QString current = QDir::cleanPath(path.isEmpty() ? QStringLiteral("/") : path);
    const QString cleanHome = QDir::cleanPath(home);
    QList<Component> list;
    while (current != u"/" && !current.isEmpty()) {
        const QString name = current == cleanHome ? QStringLiteral("~") : current.mid(current.lastIndexOf(u'/') + 1);
        list.prepend({name, current});
        const qsizetype slash = current.lastIndexOf(u'/');
        // A slash at index 0 means the parent is the root, where left(0) would give an empty
        // string instead of "/".
        current = slash <= 0 ? QStringLiteral("/") : current.left(slash);
    }
    list.prepend({QStringLiteral("/"), QStringLiteral("/")});
    return list;
}

QStringList suggestions(const QString &typed, const QString &home)
{
    const QString expanded = PathText::expandTilde(typed, home);
    if (expanded.isEmpty())
        return {};
    QString folder;
    QString prefix;
    // "/usr/" lists everything in /usr, while "/usr/lo" lists /usr filtered by "lo". A text
    // without any slash leaves the folder empty and offers nothing.
    if (expanded.endsWith(u'/')) {
        folder = expanded;
    } else {
        const qsizetype slash = expanded.lastIndexOf(u'/');
        folder = slash < 0 ? QString() : expanded.left(slash + 1);
        prefix = expanded.mid(slash + 1).toLower();
    }
    if (folder.isEmpty() || !QFileInfo::exists(folder))
        return {};
    const QDir dir(folder);
    if (!dir.isReadable())
        return {};
    QStringList found;
    // Hidden entries are skipped at the source; links to folders count as folders.
    const QFileInfoList entries = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        if (!prefix.isEmpty() && !entry.fileName().toLower().startsWith(prefix))
            continue;
        found.append(QDir::cleanPath(entry.absoluteFilePath()));
    }
    std::stable_sort(found.begin(), found.end(), [](const QString &a, const QString &b) {
        return QString::localeAwareCompare(QFileInfo(a).fileName().toLower(), QFileInfo(b).fileName().toLower()) < 0;
    });
    return found;
}

int movedHighlight(int current, int step, qsizetype count)
{
    // Only the rows on show take part: with 12 suggestions the highlight wraps from 7 to 0 and
    // never reaches row 8.
    const int shown = int(std::min<qsizetype>(count, kShownSuggestions));
    if (shown == 0)
        return current;
    if (current < 0)
        return step > 0 ? 0 : shown - 1;
    // Adding shown first keeps the left side of % from going negative: Up from row 0 of 8 gives (0
    // - 1 + 8) % 8 = 7.
    return (current + step + shown) % shown;
}

std::optional<QString> acceptedText(int highlight, const QStringList &suggestions)
{
    // A highlight of -1, or one left over from a longer list, falls through to the first
    // suggestion.
    if (highlight >= 0 && highlight < suggestions.size())
        return suggestions.at(highlight) + u'/';
    if (!suggestions.isEmpty())
        return suggestions.first() + u'/';
    return std::nullopt;
}

std::optional<QString> committedFolder(const QString &typed, const QString &home)
{
    const QString path = PathText::expandTilde(typed, home).trimmed();
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return std::nullopt;
    return QDir::cleanPath(path);
}

QList<ExplorerMenuEntry> actionsMenu(TabOperations &tabs, const QString &target, bool targetIsFolder,
                                     const QString &home)
{
    using Entry = ExplorerMenuEntry;
    const QString folder = targetIsFolder ? target : ExplorerPaths::parentOf(target);
    // The entries capture this pointer and copies of the strings, so they can run after this call
    // returns, but the TabOperations object must outlive them.
    TabOperations *app = &tabs;
    return {
        Entry::item(QStringLiteral("Copiar path"), [target] { copyText(target); }),
        Entry::item(QStringLiteral("Copiar como ~/…"),
                    [target, home] {
                        copyText(PathPasteboard::string(target, PathPasteboard::Format::homeRelativePath, home));
                    }),
        Entry::item(QStringLiteral("Copiar nome"), [target] { copyText(ExplorerPaths::lastComponent(target)); }),
        Entry::item(QStringLiteral("Copiar file URL"),
                    [target, home] { copyText(PathPasteboard::string(target, PathPasteboard::Format::fileURL, home)); }),
        Entry::separator(),
        Entry::item(QStringLiteral("Abrir no Gerenciador de Arquivos"), [target] { ExplorerOpener::reveal(target); }),
        Entry::item(QStringLiteral("Novo terminal aqui"), [app, folder] { app->requestWorkspaceOpenTerminal(folder); }),
        Entry::item(QStringLiteral("Abrir no Explorer"), [app, folder] { app->requestWorkspaceOpenExplorer(folder); }),
    };
}

} // namespace orv::FileExplorerPathBarLogic
