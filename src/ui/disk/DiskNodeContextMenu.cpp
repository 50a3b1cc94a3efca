/*
 * Builds the list of menu entries for one scan node and carries out the actions behind them.
 * entries() copies what each action needs into its closure, menu() turns the list into a QMenu
 * that also handles two keys itself, and popup() shows it. Both kinds of deletion go through
 * runDeletion, which works on a pool thread and reports back through the callbacks of the Context.
 * The modal dialogs are parented to the window and not to the view that opened the menu.
 */
#include "ui/disk/DiskNodeContextMenu.h"

#include "app/TabOperations.h"
#include "files/OrvFilePickerRequest.h"
#include "platform/LocalizedStrings.h"
#include "ui/disk/DesktopEntryExec.h"
#include "ui/disk/DiskNodeRemoval.h"
#include "ui/disk/DiskViewSupport.h"
#include "integration/ExternalEditorLauncher.h"
#include "ui/explorer/QuickLookPanel.h"
#include "files/FilePicking.h"
#include "utils/Trash.h"

#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QtConcurrent>

#include <expected>

namespace orv::DiskNodeContextMenu {

namespace {

using Entry = ExplorerMenuEntry;

// Suffixes are stored in lower case without the dot, and the caller lowers the file's suffix
// first, so "IMG.JPG" is found as "jpg". A new entry in upper case would not match.
const QSet<QString> &quickLookExtensions()
{
    static const QSet<QString> set{
        QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("tiff"),
        QStringLiteral("tif"), QStringLiteral("bmp"), QStringLiteral("ico"), QStringLiteral("pdf"),
        QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("avi"), QStringLiteral("mkv"),
        QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("aac"), QStringLiteral("flac"),
        QStringLiteral("m4a"), QStringLiteral("txt"), QStringLiteral("md"), QStringLiteral("json")};
    return set;
}

QString parentFolder(const QString &path)
{
    // "/home/a/b.txt" gives "/home/a". An index of 0, as for "/etc", and -1 for a path without a
    // slash both give "/", since cutting there would leave an empty string.
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

void copy(const QString &text, const Context &context, const QString &message)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    if (context.onMessage)
        context.onMessage(message);
}

// Runs `work` off the GUI thread; on success detaches the node, sends the message and
// calls onMutated, in that order; on failure only sends the failure text.
void runDeletion(const Context &context, std::function<std::expected<void, QString>()> work,
                 const QString &successPrefix, const QString &failurePrefix)
{
    // Name and size are turned into text now, before the node leaves the tree, so the success
    // message shows the values the user acted on. The closure below holds the node itself until
    // the work is done.
    const DiskNodePtr node = context.node;
    const QString name = node->name();
    const QString size = DiskViewSupport::bytes(node->size);
    auto *watcher = new QFutureWatcher<std::expected<void, QString>>();
    QPointer<QObject> guard = context.guard;
    // With a guard as parent, the watcher is destroyed together with it and the handler does not
    // run. Without a guard it has no parent, and the handler's deleteLater() is what frees it.
    if (guard)
        watcher->setParent(guard);
    // Connected before setFuture(), so that even work that ends at once cannot finish unheard. The
    // watcher is also the context object, which makes the handler run on its thread, the GUI
    // thread, where the tree may be changed.
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, node, name, size, guard, hadGuard = !context.guard.isNull(),
                      onMessage = context.onMessage, onMutated = context.onMutated, successPrefix, failurePrefix] {
                         watcher->deleteLater();
                         // A QPointer is null both when no guard was given and when the guard has
                         // died. hadGuard tells the two apart: a call without a guard still
                         // reports its result.
                         if (hadGuard && !guard)
                             return;
                         const auto result = watcher->result();
                         // On failure the node stays in the tree and onMutated is not called.
                         if (!result) {
                             if (onMessage)
                                 onMessage(failurePrefix + result.error());
                             return;
                         }
                         (void)node->removeFromTree();
                         if (onMessage)
                             onMessage(successPrefix + name + QStringLiteral(" (") + size
                                       + QStringLiteral(" liberados)"));
                         if (onMutated)
                             onMutated();
                     });
    // The work runs in the global thread pool, so it should use nothing but the values it
    // captured. Destroying the watcher does not stop it: a deletion under way goes on after the
    // guard is gone, and just its report is lost.
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

// A menu that matches the two shortcuts by hand from the keys it receives while open. Either
// pointer may be null, and the key then goes on to QMenu. Space must come without modifiers,
// whereas Ctrl+Delete also matches with further modifiers held.
class NodeMenu : public QMenu {
public:
    using QMenu::QMenu;
    QAction *trashAction = nullptr;
    QAction *quickLookAction = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (trashAction && event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier)) {
            // Closed first, so that the menu is gone before the action does its work. With
            // WA_DeleteOnClose the menu and its actions are deleted later from the event loop, so
            // the action still exists on the next line.
            close();
            trashAction->trigger();
            return;
        }
        if (quickLookAction && event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
            close();
            quickLookAction->trigger();
            return;
        }
        QMenu::keyPressEvent(event);
    }
};

// A scan's result can rebuild the view the menu was opened on while one of its modal
// dialogs waits: the dialogs belong to its window, which stays.
QWidget *stableDialogParent(const Context &context)
{
    return context.dialogParent ? context.dialogParent->window() : nullptr;
}

// Compares the whole title and searches the top level, not submenus. Returns null when nothing
// matches, as for Quick Look on a folder.
QAction *findAction(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

} // namespace

// Makes the entries in display order, or an empty list when there is no node. The closures hold
// copies of the path, the callbacks or the whole Context, because they run after this function has
// returned.
QList<ExplorerMenuEntry> entries(const Context &context)
{
    const DiskNodePtr node = context.node;
    if (!node)
        return {};
    const QString path = node->path();
    const QString size = DiskViewSupport::bytes(node->size);
    TabOperations *tabs = context.services.tabs;
    QList<Entry> menu;
    // Its bytes count under the other name: moving this one away frees nothing.
    if (node->isHardLinkCopy())
        menu << Entry::text(DiskViewSupport::hardLinkText(*node, 60)) << Entry::separator();

    if (node->isDirectory) {
        // Entering needs both children to show and a callback to call; a view that passes no
        // onNavigate gets a menu without this item.
        if (!node->children().empty() && context.onNavigate) {
            menu << Entry::item(QStringLiteral("Entrar em ") + node->name(),
                                [node, go = context.onNavigate] { go(node); }, QStringLiteral("arrow.down.right.square"));
        }
        // A missing TabOperations is checked when the item is chosen, not here: the entry is still
        // listed and then does nothing.
        menu << Entry::item(QStringLiteral("Analisar em Nova Aba"),
                            [tabs, path] {
                                if (tabs)
                                    tabs->openTab(TabMode::diskAnalyzer, path);
                            },
                            QStringLiteral("chart.pie.fill"));
    } else {
        menu << Entry::item(QStringLiteral("Abrir"),
                            [tabs, path, onMessage = context.onMessage] {
                                DiskViewSupport::openFile(tabs, path, onMessage);
                            },
                            QStringLiteral("arrow.up.forward.app"));
        // suffix() is the part after the last dot: "photo.old.png" gives "png" and gets the item,
        // while "a.tar.gz" gives "gz" and does not.
        if (quickLookExtensions().contains(QFileInfo(path).suffix().toLower())) {
            // The window is held through a QPointer, so a window destroyed before the item is
            // chosen reads as null and not as a dangling pointer.
            Entry quickLook = Entry::item(QStringLiteral("Quick Look"),
                                          [anchor = QPointer<QWidget>(stableDialogParent(context)), path] {
                                              QuickLookPanel::showIn(anchor, path);
                                          },
                                          QStringLiteral("eye"));
            quickLook.shortcut = QKeySequence(Qt::Key_Space);
            menu << quickLook;
        }
    }
    menu << Entry::separator();

    menu << Entry::item(QStringLiteral("Mostrar no gerenciador de arquivos"), [path] { DiskViewSupport::reveal(path); },
                        QStringLiteral("magnifyingglass"));
    // A terminal needs a folder to start in, so a file opens the one that contains it:
    // "/home/a/b.txt" opens "/home/a".
    const QString terminalFolder = node->isDirectory ? path : parentFolder(path);
    menu << Entry::item(QStringLiteral("Abrir no Terminal"),
                        [tabs, terminalFolder] {
                            if (tabs)
                                tabs->openTab(TabMode::terminal, terminalFolder, true);
                        },
                        QStringLiteral("terminal.fill"));
    if (node->isDirectory) {
        menu << Entry::item(QStringLiteral("Abrir no Explorer"),
                            [tabs, path] {
                                if (tabs)
                                    tabs->openTab(TabMode::explorer, path, true);
                            },
                            QStringLiteral("folder.fill"));
        menu << Entry::item(QStringLiteral("Abrir no Git"),
                            [tabs, path] {
                                if (tabs)
                                    tabs->openTab(TabMode::git, path, true);
                            },
                            QStringLiteral("arrow.triangle.branch"));
    }
    menu << Entry::submenu(QStringLiteral("Abrir com…"),
                           {Entry::item(QStringLiteral("VS Code"),
                                        [path] { ExternalEditorLauncher::open(path, ExternalEditor::vscode); }),
                            Entry::item(QStringLiteral("Cursor"),
                                        [path] { ExternalEditorLauncher::open(path, ExternalEditor::cursor); }),
                            Entry::separator(),
                            Entry::item(QStringLiteral("Outro app…"), [context] { openWithChooser(context); })});
    menu << Entry::separator();

    menu << Entry::item(QStringLiteral("Copiar Caminho"),
                        [path, context] { copy(path, context, QStringLiteral("Caminho copiado")); },
                        QStringLiteral("doc.on.doc"));
    menu << Entry::item(QStringLiteral("Copiar Nome"),
                        [name = node->name(), context] { copy(name, context, QStringLiteral("Nome copiado")); },
                        QStringLiteral("textformat"));
    // Copies the formatted text seen in the title, not a plain number of bytes.
    menu << Entry::item(QStringLiteral("Copiar Tamanho (") + size + u')',
                        [size, context] { copy(size, context, QStringLiteral("Tamanho copiado: ") + size); },
                        QStringLiteral("scalemass"));
    menu << Entry::separator();

    // menu() finds this action by building the same title again, including the two spaces before
    // the bracket. A change to the text here must be made there too, or Ctrl+Delete stops working
    // in the open menu.
    Entry trash = Entry::item(QStringLiteral("Mover para Lixeira  (") + size + u')', [context] { moveToTrash(context); },
                              QStringLiteral("trash"));
    // NodeMenu handles the key itself; this value has to agree with the combination it tests.
    trash.shortcut = QKeySequence(Qt::CTRL | Qt::Key_Delete);
    menu << trash;
    Entry remove = Entry::item(QStringLiteral("Excluir Permanentemente"),
                               [context] { confirmAndPermanentlyDelete(context); }, QStringLiteral("trash.slash.fill"));
    remove.destructive = true;
    menu << remove;
    return menu;
}

// Fills a NodeMenu and looks up the two actions its keys trigger. Without a node the menu is empty
// and both pointers stay null. The caller decides when the menu is deleted, beyond the ownership
// of the parent.
QMenu *menu(const Context &context, QWidget *parent)
{
    auto *result = new NodeMenu(parent);
    ExplorerMenu::fill(result, entries(context));
    if (context.node) {
        result->trashAction =
            findAction(result, QStringLiteral("Mover para Lixeira  (") + DiskViewSupport::bytes(context.node->size) + u')');
        result->quickLookAction = findAction(result, QStringLiteral("Quick Look"));
    }
    return result;
}

void popup(const Context &context, QWidget *parent, const QPoint &globalPosition)
{
    QMenu *m = menu(context, parent);
    // QMenu::popup() returns at once, so the menu cannot be deleted here and frees itself when it
    // closes.
    m->setAttribute(Qt::WA_DeleteOnClose);
    m->popup(globalPosition);
}

void moveToTrash(const Context &context)
{
    if (!context.node)
        return;
    // Read on the GUI thread and captured by value, so the worker does not touch the node or the
    // tree.
    const QString path = context.node->path();
    runDeletion(
        context,
        [path]() -> std::expected<void, QString> {
            const auto moved = Trash::moveToTrash(path);
            // The error is reduced to its text, which is the form runDeletion appends to the
            // failure prefix.
            if (!moved)
                return std::unexpected(moved.error().message);
            return {};
        },
        QStringLiteral("Movido para lixeira: "), QStringLiteral("Falha ao mover para lixeira: "));
}

void confirmAndPermanentlyDelete(const Context &context)
{
    if (!context.node)
        return;
    const DiskNode &node = *context.node;
    const QString size = DiskViewSupport::bytes(node.size);
    const QString text = QStringLiteral("Excluir permanentemente ") + node.name() + u'?';
    const QString informative = node.isDirectory
        ? QStringLiteral("A pasta e todo o seu conteúdo (") + size
            + QStringLiteral(") serão removidos sem passar pela Lixeira. Esta ação não pode ser desfeita.")
        : QStringLiteral("O arquivo (") + size
            + QStringLiteral(") será removido sem passar pela Lixeira. Esta ação não pode ser desfeita.");
    bool confirmed = false;
    // A given confirm callback replaces the dialog entirely and receives the same two texts.
    if (context.confirm) {
        confirmed = context.confirm(text, informative);
    } else {
        QMessageBox box(QMessageBox::Critical, QString(), text, QMessageBox::NoButton, stableDialogParent(context));
        box.setInformativeText(informative);
        QPushButton *remove = box.addButton(QStringLiteral("Excluir Permanentemente"), QMessageBox::DestructiveRole);
        QPushButton *cancel = box.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
        // Enter lands on the cancel button, so a stray key press does not delete. Escape or
        // closing the box also ends as a refusal, because the comparison below accepts nothing but
        // the destructive button.
        box.setDefaultButton(cancel);
        box.exec();
        confirmed = box.clickedButton() == static_cast<QAbstractButton *>(remove);
    }
    if (!confirmed)
        return;
    const QString path = node.path();
    runDeletion(
        context, [path] { return DiskNodeRemoval::removePermanently(path); },
        QStringLiteral("Excluído permanentemente: "), QStringLiteral("Falha ao excluir: "));
}

void openWithChooser(const Context &context)
{
    if (!context.node || !context.services.filePicker)
        return;
    // Taken before the modal picker opens: a scan may change the tree while it waits, and the
    // application still gets the path the menu was opened for.
    const QString path = context.node->path();
    OrvFilePickerRequest request;
    request.purpose = OrvFilePickerRequest::Purpose::openFiles;
    request.title = localized("picker.context.openWith.title");
    request.message = localized("picker.context.openWith.message.format").arg(context.node->name());
    request.prompt = localized("picker.action.openWith");
    request.initialDirectory = QStringLiteral("/usr/share/applications");
    // The picker starts in the system's application folder and is limited to desktop entries,
    // because the chosen file is launched below as an application description.
    request.allowedContentTypes = {QStringLiteral("application/x-desktop")};
    request.allowsMultipleSelection = false;
    request.canCreateDirectories = false;
    const auto chosen = context.services.filePicker->run(request, stableDialogParent(context));
    // A cancelled picker and an empty selection both end here without a message.
    if (!chosen || chosen->isEmpty())
        return;
    // The node's path is the single argument handed to the application. A failed launch is
    // reported through onMessage; a successful one says nothing.
    if (const auto launched = DesktopEntryExec::launch(chosen->first(), {path}); !launched && context.onMessage)
        context.onMessage(launched.error());
}

} // namespace orv::DiskNodeContextMenu
