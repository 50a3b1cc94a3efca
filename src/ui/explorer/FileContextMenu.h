#pragma once
// The right-click menu of an explorer item, or of the selection it belongs to: a short
// menu for a member of a browsed archive, and for everything else the open, open-with,
// new-tab, clipboard, batch, share, tools, organise and delete sections. The entries
// are built as plain values each time the menu opens (entries()), every condition read
// at that moment; build() turns them into a QMenu. Actions that take time (PDF, ZIP,
// images, archives, hashes, document text, audio of videos) run off the GUI thread and
// report one Portuguese line through the host's onBatchResult, or its onNotice for the
// document text and the audio (under way, then how it ended). GUI thread.
#include "config/RecentDirectoriesStore.h"
#include "files/FileItem.h"
#include "models/FileAttachment.h"
#include "ui/explorer/ExplorerItemCallbacks.h"
#include "ui/explorer/ExplorerMenu.h"
#include "ui/explorer/ExplorerServices.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>
#include <utility>

class QMenu;
class QWidget;

namespace orv {

class FileItemProvider;

namespace FileContextMenu {

struct Context {
    // None (a menu built on its own): the entries that need them start nothing.
    std::optional<ExplorerServices> services;
    FileItem item;
    FileItemProvider *provider = nullptr;
    QList<FileItem> selectedItems;
    QString currentDirectory;
    ExplorerItemCallbacks callbacks;
    QWidget *parent = nullptr; // dialogs of the actions
};

// The selection when it is not empty, else the item alone.
QList<FileItem> targets(const Context &context);
QStringList targetPaths(const Context &context);
// "Em Lote (3 itens)" with two or more selected, else "Ações Avançadas".
QString batchTitle(qsizetype selectedCount);
// The recent folders a move may go to: not the folder listed, not a folder that holds
// a target, not a folder that is gone; newest first, as stored.
QList<RecentDirectory> moveCandidates(const QList<RecentDirectory> &recents, const QStringList &targetPaths,
                                      const QString &currentFolder);
// The SHA-256 and metadata text copied by "Copiar hash e metadados"; the error text when
// the file cannot be read. Blocking.
std::expected<QString, QString> fingerprintMarkdown(const QString &path);
// "Perguntar ao agente sobre a imagem": the request and the images that could be read,
// or "Nenhuma imagem válida para analisar." when none could. Reads the files: blocking.
std::expected<std::pair<QString, QList<FileAttachment>>, QString> imageQuestion(const QStringList &imagePaths);
// The directory an archive is unpacked into: the folder plus the archive's name
// without its last extension (fotos.zip → fotos, logs.tar.gz → logs.tar).
QString extractionFolder(const QString &folder, const QString &archivePath);

QList<ExplorerMenuEntry> entries(const Context &context);
QMenu *build(QWidget *parent, const ExplorerServices &services, const FileItem &item, FileItemProvider &provider,
             const ExplorerItemCallbacks &callbacks);

} // namespace FileContextMenu

} // namespace orv
