/*
 * Builds the explorer's context menu as a list of ExplorerMenuEntry values and turns it into a
 * QMenu. build() fills a Context, entries() joins the sections, and the sections decide from the
 * clicked item, the selection and the callbacks which entries appear. Actions run long after the
 * sections have returned, so they capture copies, or pointers to services that must outlive the
 * menu. Slow work goes through inBackground(), which brings its result back to the GUI thread,
 * where callbacks report it and new files are often revealed. One part comes late: build() adds
 * the applications that open the item to a submenu that already exists.
 */
#include "ui/explorer/FileContextMenu.h"

#include "app/ContentStores.h"
#include "ui/base/SystemShareMenu.h"
#include "ai/FileAnalysisSettings.h"
#include "config/ConfigStore.h"
#include "config/SettingsOpener.h"
#include "files/DocumentTextExtractor.h"
#include "media/FileAnalysisCategories.h"
#include "media/FileAnalysisJobController.h"
#include "media/MediaKind.h"
#include "media/MediaTranscriptionPipeline.h"
#include "media/TranscriptionJobController.h"
#include "models/SettingsPane.h"

#include "app/PanelState.h"
#include "app/TabOperations.h"
#include "app/WorkspaceState.h"
#include "files/ArchiveService.h"
#include "tools/ClipboardHistoryStore.h"
#include "files/BatchFileActions.h"
#include "files/FavoritesStore.h"
#include "files/FileItemProvider.h"
#include "files/FileOperationCenter.h"
#include "files/FilePasteboard.h"
#include "models/FileAttachmentExtractor.h"
#include "ui/explorer/ExplorerOpener.h"
#include "ui/explorer/ExplorerPaths.h"
#include "integration/DesktopEntries.h"
#include "integration/ExternalEditorLauncher.h"
#include "ui/explorer/FileCompareLogic.h"
#include "ui/explorer/FilePreviewLogic.h"
#include "ui/explorer/MacOSTag.h"
#include "ui/explorer/QuickLookPanel.h"
#include "files/FilePicking.h"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QMimeDatabase>
#include <QPointer>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>

namespace orv::FileContextMenu {

namespace {

using Entry = ExplorerMenuEntry;

void copyText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

// Runs `work` on the shared pool and hands its value to `done` on the GUI thread, unless
// `context` is gone by then.
template <typename T>
void inBackground(QObject *context, std::function<T()> work, std::function<void(const T &)> done)
{
    // The watcher belongs to `context`, and the connection ends with it too. `work` runs on
    // another thread and must capture values, not references to the caller's locals. The
    // connection is made before setFuture() so that no finish is missed, and deleteLater() is used
    // because the watcher is still emitting its signal at that point.
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done] {
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

// The context of finished background work: it outlives every menu.
QObject *workContext()
{
    return qApp;
}


// Returns the paths themselves, in their order, whose suffix passes `keep`. The suffix is what
// follows the last dot, in lower case and without the dot: “A.TAR.GZ” is tested as “gz”, and a
// name without a dot as an empty string.
QStringList extensionsOf(const QStringList &paths, const std::function<bool(const QString &)> &keep)
{
    QStringList kept;
    for (const QString &path : paths) {
        if (keep(QFileInfo(path).suffix().toLower()))
            kept.append(path);
    }
    return kept;
}

// A host that sets no such callback opens nothing internally, so openSection() leaves the editor
// entry out.
bool opensInternally(const Context &context, const QString &path)
{
    return context.callbacks.opensInternally && context.callbacks.opensInternally(path);
}

// ---- Archive actions ----------------------------------------------------------------

void extractAllTo(const Context &context, const QString &archive, const QString &destination, const QString &shownBase)
{
    using Outcome = std::expected<QString, ArchiveError>;
    // The callback is copied out of the context because the result arrives after this function has
    // returned, when a reference to the caller's Context could dangle.
    const auto onBatchResult = context.callbacks.onBatchResult;
    inBackground<Outcome>(
        workContext(), [archive, destination] { return ArchiveService::extractAll(archive, destination); },
        [onBatchResult, shownBase, destination](const Outcome &outcome) {
            if (!outcome) {
                const QString text = outcome.error().description();
                // Some error descriptions may already open with this prefix; the test keeps it
                // from appearing twice in the message.
                if (onBatchResult)
                    onBatchResult(text.startsWith(QStringLiteral("Falha ao extrair: "))
                                      ? text
                                      : QStringLiteral("Falha ao extrair: ") + text);
                return;
            }
            // A folder of that name was there already: the members went into a new one
            // inside it, which the message names too.
            QString shown = shownBase;
            // Both paths are standardized, so a mere difference in spelling does not count as
            // another folder. With shownBase “fotos” and the members in a subfolder “novo”, the
            // message reads “Extraído em fotos/novo/”; otherwise it stays “Extraído em fotos/”.
            if (ExplorerPaths::standardized(*outcome) != ExplorerPaths::standardized(destination))
                shown += u'/' + ExplorerPaths::lastComponent(*outcome);
            if (onBatchResult)
                onBatchResult(QStringLiteral("Extraído em ") + shown + u'/');
            ExplorerOpener::reveal(*outcome);
        });
}

// Asks where to save one archive member and extracts it in the background. Does nothing for an
// item without an archive origin or for a context without services. `item` refers into the
// context, which therefore has to live through the picker; the menu actions that call this hold
// their own copy of it.
void extractSingleEntry(const Context &context)
{
    const FileItem &item = context.item;
    if (!item.archiveOrigin || !context.services)
        return;
    const std::optional<QString> picked = context.services->picker.runForOne(
        OrvFilePickerRequest{.purpose = OrvFilePickerRequest::Purpose::saveFile,
                          .title = QStringLiteral("Extrair arquivo"),
                          .message = std::nullopt,
                          .prompt = QStringLiteral("Extrair"),
                          .initialDirectory = context.currentDirectory,
                          .allowedContentTypes = {},
                          .allowsMultipleSelection = false,
                          .canCreateDirectories = true,
                          .suggestedName = item.name},
        context.parent);
    // A cancelled picker ends the action without a message, as nothing was started.
    if (!picked)
        return;
    const QString destination = *picked;
    // The archive entry is rebuilt from what the listed item carries: inner path, size and
    // modification date. Its other fields keep their defaults. The path is the one inside the
    // archive, not the item's own.
    ArchiveEntry entry;
    entry.path = item.archiveOrigin->internalPath;
    entry.size = item.size;
    entry.modified = item.modifiedDate;
    const QString archive = item.archiveOrigin->archivePath;
    using Outcome = std::expected<void, ArchiveError>;
    const auto onBatchResult = context.callbacks.onBatchResult;
    inBackground<Outcome>(
        workContext(), [entry, archive, destination] { return ArchiveService::extractEntry(entry, archive, destination); },
        [onBatchResult, destination](const Outcome &outcome) {
            if (!outcome) {
                const QString text = outcome.error().description();
                if (onBatchResult)
                    onBatchResult(text.startsWith(QStringLiteral("Falha ao extrair: "))
                                      ? text
                                      : QStringLiteral("Falha ao extrair: ") + text);
                return;
            }
            if (onBatchResult)
                onBatchResult(QStringLiteral("Extraído: ") + QFileInfo(destination).fileName());
            ExplorerOpener::reveal(destination);
        });
}

// Needs item.archiveOrigin to be set, since it is dereferenced at once; entries() calls this after
// testing it. The menu is short because a member has no file of its own on disk that the other
// sections could act on.
QList<Entry> archiveEntryMenu(const Context &context)
{
    const FileItem item = context.item;
    const ArchiveOrigin origin = *item.archiveOrigin;
    QList<Entry> menu;
    // A folder opens through the host's double-click handler, or else through the provider. A file
    // cannot be opened in place, so “Abrir” does the same as “Extrair este arquivo...” and asks
    // for a destination.
    menu << Entry::item(QStringLiteral("Abrir"), [context, origin] {
        if (origin.isDirectory) {
            if (context.callbacks.onDoubleClick)
                context.callbacks.onDoubleClick(context.item);
            else if (context.provider)
                context.provider->navigateInsideArchive(origin.internalPath);
        } else {
            extractSingleEntry(context);
        }
    });
    if (!origin.isDirectory)
        menu << Entry::item(QStringLiteral("Extrair este arquivo..."), [context] { extractSingleEntry(context); });
    menu << Entry::separator();
    menu << Entry::item(QStringLiteral("Copiar nome"), [name = item.name] { copyText(name); });
    menu << Entry::item(QStringLiteral("Copiar caminho dentro do archive"),
                        [inner = origin.internalPath] { copyText(inner); });
    return menu;
}

// ---- File-system menu sections ---------------------------------------------------------

QList<Entry> openSection(const Context &context)
{
    const FileItem item = context.item;
    QList<Entry> section;
    section << Entry::item(QStringLiteral("Abrir"), [context, item] {
        if (item.isDirectory) {
            // Through the pane, so that its history, tab and settings follow.
            if (context.callbacks.onDoubleClick)
                context.callbacks.onDoubleClick(item);
            else if (context.provider)
                context.provider->navigate(item.path);
            return;
        }
        // The host's handler decides how a file opens; without one, the desktop's default
        // application gets it.
        if (context.callbacks.openFile)
            context.callbacks.openFile(item.path);
        else
            ExplorerOpener::openWithDefaultApplication(item.path);
    });
    if (!item.isDirectory && opensInternally(context, item.path)) {
        section << Entry::item(QStringLiteral("Abrir no Editor"), [context, item] {
            context.services->tabs.openTab(TabMode::textEditor, item.path);
        });
    }
    // The kind is detected while the menu is built, and all three archive entries depend on it. A
    // folder is not tested, even if its name ends like an archive's.
    if (!item.isDirectory && detectArchiveKind(item.path)) {
        section << Entry::item(QStringLiteral("Abrir como Pasta"), [context, item] {
            if (context.callbacks.onEnterArchive)
                context.callbacks.onEnterArchive(item);
        });
        section << Entry::item(QStringLiteral("Extrair Aqui"), [context, item] {
            // The members go into a folder named after the archive, not loose into the current
            // one: with /d as current folder and fotos.zip, the destination is /d/fotos and the
            // message shows “fotos”.
            const QString destination = extractionFolder(context.currentDirectory, item.path);
            extractAllTo(context, item.path, destination, ExplorerPaths::lastComponent(destination));
        });
        section << Entry::item(QStringLiteral("Extrair Para..."), [context, item] {
            if (!context.services)
                return;
            const std::optional<QString> picked = context.services->picker.runForOne(
                OrvFilePickerRequest{.purpose = OrvFilePickerRequest::Purpose::openDirectories,
                                  .title = QStringLiteral("Extrair “%1” para").arg(item.name),
                                  .message = std::nullopt,
                                  .prompt = QStringLiteral("Extrair"),
                                  .initialDirectory = context.currentDirectory,
                                  .allowedContentTypes = {},
                                  .allowsMultipleSelection = false,
                                  .canCreateDirectories = true,
                                  .suggestedName = std::nullopt},
                context.parent);
            if (!picked)
                return;
            // The chosen folder is a parent for the new one: choosing /home/u/Docs for fotos.zip
            // extracts to /home/u/Docs/fotos. The message names both levels, “Docs/fotos/”, since
            // the user may have picked a folder other than the one on screen.
            const QString chosen = *picked;
            const QString destination = extractionFolder(chosen, item.path);
            extractAllTo(context, item.path, destination,
                         ExplorerPaths::lastComponent(chosen) + u'/' + ExplorerPaths::lastComponent(destination));
        });
    }
    section << Entry::item(QStringLiteral("Abrir no Gerenciador de Arquivos"),
                           [path = item.path] { ExplorerOpener::reveal(path); });
    if (!item.isDirectory && FilePreviewLogic::isPreviewable(item.fileExtension)) {
        // The parent widget may be destroyed before the entry is chosen. The QPointer turns null
        // in that case, so no dangling pointer is passed on.
        Entry quickLook = Entry::item(QStringLiteral("Quick Look"),
                                      [anchor = QPointer<QWidget>(context.parent), path = item.path] {
                                          QuickLookPanel::showIn(anchor, path);
                                      });
        quickLook.shortcut = QKeySequence(Qt::Key_Space);
        section << quickLook;
    }
    return section;
}

Entry openWithSubmenu(const Context &context)
{
    const QString path = context.item.path;
    QList<Entry> children;
    children << Entry::item(QStringLiteral("VS Code"),
                            [path] { ExternalEditorLauncher::open(path, ExternalEditor::vscode); });
    children << Entry::item(QStringLiteral("Cursor"),
                            [path] { ExternalEditorLauncher::open(path, ExternalEditor::cursor); });
    // build() finds this submenu by its text to add further applications. The two strings must
    // stay the same, or the submenu keeps just these two editors.
    return Entry::submenu(QStringLiteral("Abrir com..."), children);
}

QList<Entry> workspaceSection(const Context &context)
{
    const FileItem item = context.item;
    TabOperations *tabs = context.services ? &context.services->tabs : nullptr;
    QList<Entry> section;
    // A folder is itself the place the tabs open in. For a file the parent takes that role, so
    // /p/src/a.cpp opens a terminal in /p/src, and the explorer and disk analysis entries are left
    // out.
    if (item.isDirectory) {
        const QString folder = item.path;
        section << Entry::item(QStringLiteral("Terminal"), [tabs, folder] { tabs->openTab(TabMode::terminal, folder, true); },
                               QStringLiteral("terminal.fill"));
        section << Entry::item(QStringLiteral("Explorer"), [tabs, folder] { tabs->openTab(TabMode::explorer, folder, true); },
                               QStringLiteral("folder.fill"));
        section << Entry::item(QStringLiteral("Git"), [tabs, folder] { tabs->openTab(TabMode::git, folder, true); },
                               QStringLiteral("arrow.triangle.branch"));
        section << Entry::item(QStringLiteral("Analisar Espaço em Disco"),
                               [tabs, folder] { tabs->openTab(TabMode::diskAnalyzer, folder); }, QStringLiteral("chart.pie.fill"));
    } else {
        const QString folder = ExplorerPaths::parentOf(item.path);
        section << Entry::item(QStringLiteral("Terminal"), [tabs, folder] { tabs->openTab(TabMode::terminal, folder, true); },
                               QStringLiteral("terminal.fill"));
        section << Entry::item(QStringLiteral("Git"), [tabs, folder] { tabs->openTab(TabMode::git, folder, true); },
                               QStringLiteral("arrow.triangle.branch"));
    }
    return section;
}

QList<Entry> clipboardSection(const Context &context)
{
    const FileItem item = context.item;
    const QStringList paths = targetPaths(context);
    QList<Entry> section;
    const QString home = ExplorerPaths::home();
    // These four forms describe the clicked item alone, even with several items selected. Copying
    // and cutting below take the whole selection through targetPaths().
    section << Entry::submenu(
        QStringLiteral("Copiar path"),
        {Entry::item(QStringLiteral("Path absoluto"), [p = item.path] { copyText(p); }),
         Entry::item(QStringLiteral("Como ~/…"),
                     [p = item.path, home] {
                         copyText(PathPasteboard::string(p, PathPasteboard::Format::homeRelativePath, home));
                     }),
         Entry::item(QStringLiteral("Nome"), [p = item.path] { copyText(ExplorerPaths::lastComponent(p)); }),
         Entry::item(QStringLiteral("File URL"), [p = item.path, home] {
             copyText(PathPasteboard::string(p, PathPasteboard::Format::fileURL, home));
         })});
    // Builds the action for copying or cutting. The paths are kept twice: in the explorer's shared
    // list, which “Colar Aqui” looks at, and on the system clipboard. FilePasteboard::write()
    // receives paths only, so whether they were copied or cut is held in clipboardOperation().
    auto copyAs = [paths](FileItemProvider::ClipboardOperation operation) {
        return [paths, operation] {
            FileItemProvider::clipboardPaths() = paths;
            FileItemProvider::clipboardOperation() = operation;
            FilePasteboard::write(paths, QGuiApplication::clipboard());
        };
    };
    section << Entry::item(QStringLiteral("Copiar"), copyAs(FileItemProvider::ClipboardOperation::copy));
    section << Entry::item(QStringLiteral("Recortar"), copyAs(FileItemProvider::ClipboardOperation::cut));
    // Tested while the menu is built, so a copy made from this menu brings the paste entry into
    // the next one. Pasting on a folder goes into it; pasting on a file goes beside it.
    if (!FileItemProvider::clipboardPaths().isEmpty()) {
        const QString destination = item.isDirectory ? item.path : ExplorerPaths::parentOf(item.path);
        Entry paste = Entry::item(QStringLiteral("Colar Aqui"), [destination, center = &context.services->contents.fileOperations()] {
            ExplorerFileOperations::paste(destination, *center);
        });
        paste.shortcut = QKeySequence(Qt::CTRL | Qt::Key_V);
        section << paste;
    }
    section << Entry::item(context.selectedItems.size() < 2 ? QStringLiteral("Anexar ao Prompt")
                                                            : QStringLiteral("Anexar Selecionados ao Prompt"),
                           [context] {
                               if (context.callbacks.onAttach)
                                   context.callbacks.onAttach(context.item);
                           });
    return section;
}

// What a batch of files written beside their sources gave: the files written so far, or
// the message of the failure that stopped it.
struct ExtractionOutcome {
    QStringList written;
    // Empty when all sources were handled. When it is set, `written` still lists the files
    // finished before the failure; they stay on disk, although the notice then shows the failure
    // text alone.
    std::optional<QString> failure;
};

// ---- Audio: separate the sound of videos, transcribe ------------------------------------

// Each video's audio beside it under a free name, in order, stopping at the first
// failure: the files written so far, or the message of the failure.
ExtractionOutcome extractAudioTracks(const QStringList &videos)
{
    // Runs on a pool thread. If the second of three videos fails, `written` holds the first
    // result, the message names the second video, and the third is not tried.
    ExtractionOutcome outcome;
    for (const QString &video : videos) {
        auto written = MediaTranscriptionPipeline::extractAudioOnly(video);
        if (!written) {
            outcome.failure = QStringLiteral("Falha ao extrair áudio de ") + QFileInfo(video).fileName()
                              + QStringLiteral(": ") + written.error().userText();
            return outcome;
        }
        outcome.written.append(*written);
    }
    return outcome;
}

// The count shows from two files on: the local engine with 3 files gives “Transcrever offline (3
// arquivos)”, with one file just “Transcrever offline”.
QString transcriptionTitle(TranscriptionEngine engine, qsizetype count)
{
    const QString base = engine == TranscriptionEngine::local ? QStringLiteral("Transcrever offline")
                                                              : QStringLiteral("Transcrever online");
    if (count > 1)
        return base + QStringLiteral(" (%1 arquivos)").arg(count);
    return base;
}

// Builds the audio submenu, or nothing if no target is a media file. Two lists come from the same
// targets: `media` goes to transcription and `videos` to the separation of sound. A file can be in
// both, so a selection of one song and one video offers to separate one video and to transcribe
// two files.
std::optional<Entry> mediaMenu(const Context &context)
{
    QStringList media;
    QStringList videos;
    for (const QString &path : targetPaths(context)) {
        if (MediaKind::isMedia(path))
            media.append(path);
        if (MediaKind::isVideo(path))
            videos.append(path);
    }
    if (media.isEmpty())
        return std::nullopt;
    QList<Entry> children;
    if (!videos.isEmpty()) {
        const auto onNotice = context.callbacks.onNotice;
        children << Entry::item(
            videos.size() == 1 ? QStringLiteral("Separar áudio do vídeo")
                               : QStringLiteral("Separar áudio de %1 vídeos").arg(videos.size()),
            [videos, onNotice] {
                // Wraps the optional callback so that the calls below need no test of their own.
                // It is copied into the completion handler, because the first notice is given at
                // once and the last one when the work is done.
                const auto notify = [onNotice](ExplorerNotice::Tone tone, const QString &text) {
                    if (onNotice)
                        onNotice({tone, text});
                };
                notify(ExplorerNotice::Tone::working,
                       videos.size() == 1 ? QStringLiteral("Extraindo áudio de ") + QFileInfo(videos.first()).fileName()
                                                + QStringLiteral("...")
                                          : QStringLiteral("Extraindo áudio de %1 vídeos...").arg(videos.size()));
                inBackground<ExtractionOutcome>(
                    workContext(), [videos] { return extractAudioTracks(videos); },
                    [notify](const ExtractionOutcome &outcome) {
                        if (outcome.failure) {
                            notify(ExplorerNotice::Tone::failed, *outcome.failure);
                            return;
                        }
                        // Success means one written file per video. A single result is named;
                        // several are counted. All of them are revealed in one call.
                        notify(ExplorerNotice::Tone::done,
                               outcome.written.size() == 1
                                   ? QStringLiteral("Áudio salvo: ") + QFileInfo(outcome.written.first()).fileName()
                                   : QStringLiteral("%1 áudios extraídos").arg(outcome.written.size()));
                        ExplorerOpener::reveal(outcome.written);
                    });
            },
            QStringLiteral("waveform"));
        children << Entry::separator();
    }
    // No services (a menu built on its own): the entries start nothing.
    TranscriptionJobController *transcriptions = context.services ? &context.services->transcriptions : nullptr;
    // Both engine entries share this closure and its copy of the media list, so they start on the
    // same files whatever is selected later.
    const auto transcribe = [transcriptions, media](TranscriptionEngine engine) {
        if (transcriptions)
            transcriptions->start(media, engine);
    };
    Entry online = Entry::item(
        transcriptionTitle(TranscriptionEngine::openai, media.size()),
        [transcribe] { transcribe(TranscriptionEngine::openai); },
        QStringLiteral("cloud"));
    online.help = QStringLiteral("OpenAI Whisper na nuvem. Precisa de chave.");
    Entry offline = Entry::item(
        transcriptionTitle(TranscriptionEngine::local, media.size()),
        [transcribe] { transcribe(TranscriptionEngine::local); },
        QStringLiteral("desktopcomputer"));
    offline.help = QStringLiteral("Whisper neste computador. O áudio não sai da máquina.");
    children << online << offline << Entry::separator();
    children << Entry::item(QStringLiteral("Configurar transcrição…"),
                            [opener = context.services ? &context.services->settingsOpener : nullptr] {
                                if (opener)
                                    opener->open(SettingsPane::transcription);
                            });
    return Entry::submenu(QStringLiteral("Áudio"), children);
}

// ---- Document text and content analysis ------------------------------------------------

// Each document's Markdown beside it under a free name, in order, stopping at the
// first failure: the files written so far, or the message of the failure.
ExtractionOutcome extractDocuments(const QStringList &documents)
{
    // Runs on a pool thread and has two points of failure, conversion and writing. Either one ends
    // the batch with the files written before it.
    ExtractionOutcome outcome;
    for (const QString &document : documents) {
        const QFileInfo info(document);
        auto markdown = DocumentTextExtractor::extractMarkdown(document);
        // Writing happens when the conversion worked; otherwise the conversion's error is passed
        // along, so one test below covers both steps. completeBaseName() drops the last suffix
        // alone: /d/ata.final.pdf asks for /d/ata.final.md. The list takes the path that
        // writeBeside() returns, which may differ from the one asked for.
        std::expected<QString, ExtractorError> written = markdown ? DocumentTextExtractor::writeBeside(
                                                                        info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".md"), *markdown)
                                                                  : std::unexpected(markdown.error());
        if (!written) {
            outcome.failure = QStringLiteral("Falha ao extrair ") + info.fileName() + QStringLiteral(": ")
                              + written.error().message;
            return outcome;
        }
        outcome.written.append(*written);
    }
    return outcome;
}

// Offers text extraction for the supported files among the targets and no submenu when there are
// none. Unsupported files in a mixed selection are dropped without a message, so the title counts
// what will be converted: two PDFs and one unsupported file give “Extrair texto de 2 arquivos”.
std::optional<Entry> documentMenu(const Context &context)
{
    QStringList documents;
    for (const QString &path : targetPaths(context)) {
        if (DocumentTextExtractor::isSupported(path))
            documents.append(path);
    }
    if (documents.isEmpty())
        return std::nullopt;
    const auto onNotice = context.callbacks.onNotice;
    TabOperations *tabs = context.services ? &context.services->tabs : nullptr;
    // A result that comes after the application's models are gone opens nothing (the
    // panels end with the tab operations).
    QPointer<PanelState> alive(context.services ? &context.services->panels : nullptr);
    const QString title = documents.size() == 1
                              ? QStringLiteral("Extrair texto (Markdown)")
                              : QStringLiteral("Extrair texto de %1 arquivos").arg(documents.size());
    Entry extract = Entry::item(
        title,
        [documents, onNotice, tabs, alive] {
            const auto notify = [onNotice](ExplorerNotice::Tone tone, const QString &text) {
                if (onNotice)
                    onNotice({tone, text});
            };
            notify(ExplorerNotice::Tone::working,
                   documents.size() == 1
                       ? QStringLiteral("Extraindo texto de ") + QFileInfo(documents.first()).fileName()
                             + QStringLiteral("...")
                       : QStringLiteral("Extraindo texto de %1 arquivos...").arg(documents.size()));
            // Converters may take a while (LibreOffice): the work runs off the GUI thread.
            // The text shows in the application only: the editor takes a single file,
            // the pane's listing the rest.
            inBackground<ExtractionOutcome>(
                workContext(), [documents] { return extractDocuments(documents); },
                [notify, tabs, alive](const ExtractionOutcome &outcome) {
                    if (outcome.failure) {
                        notify(ExplorerNotice::Tone::failed, *outcome.failure);
                        return;
                    }
                    if (outcome.written.size() == 1) {
                        notify(ExplorerNotice::Tone::done,
                               QStringLiteral("Texto salvo: ") + QFileInfo(outcome.written.first()).fileName());
                        // `tabs` is a plain pointer and cannot tell whether its object still
                        // exists; `alive` answers for it, so both are tested before the call.
                        if (tabs && alive)
                            tabs->openTab(TabMode::textEditor, outcome.written.first());
                    } else {
                        notify(ExplorerNotice::Tone::done,
                               QStringLiteral("%1 arquivos Markdown gerados").arg(outcome.written.size()));
                    }
                });
        },
        QStringLiteral("doc.plaintext"));
    return Entry::submenu(QStringLiteral("Documento"), {extract});
}

// Words the action for the files that will really be analysed. Anything but one file gets a count,
// such as “Analisar 2 arquivos em Markdown”; one file gets a text for its category. The caller
// handles the empty list itself, so a count of zero does not reach the menu.
QString fileAnalysisActionLabel(const QStringList &enabled)
{
    if (enabled.size() != 1)
        return QStringLiteral("Analisar %1 arquivos em Markdown").arg(enabled.size());
    // A file without a known category is treated as another document and gets the general text
    // after the switch. There is no default branch, which lets the compiler warn when a category
    // is added and not handled here.
    switch (FileAnalysisCategories::categoryFor(enabled.first()).value_or(FileAnalysisCategory::otherDocument)) {
    case FileAnalysisCategory::image:
        return QStringLiteral("Descrever imagem em Markdown");
    case FileAnalysisCategory::pdf:
        return QStringLiteral("Resumir cada página em Markdown");
    case FileAnalysisCategory::presentation:
        return QStringLiteral("Resumir cada slide em Markdown");
    case FileAnalysisCategory::spreadsheet:
        return QStringLiteral("Resumir cada planilha em Markdown");
    case FileAnalysisCategory::word:
    case FileAnalysisCategory::otherDocument:
        break;
    }
    return QStringLiteral("Resumir documento em Markdown");
}

std::optional<Entry> fileAnalysisMenu(const Context &context)
{
    // The analyses and their settings belong to an application state.
    if (!context.services)
        return std::nullopt;
    // Two filters follow one another. Without any analysable target there is no submenu. If
    // targets can be analysed but their categories are switched off, a disabled line says so, and
    // the settings entry below remains as the way to switch them on.
    const QStringList analysable = FileAnalysisCategories::analysable(targetPaths(context));
    if (analysable.isEmpty())
        return std::nullopt;
    const ConfigStore &config = context.services->config;
    const QStringList enabled =
        FileAnalysisCategories::enabled(analysable, config.get(Settings::fileAnalysisEnabledCategories));
    QList<Entry> children;
    if (enabled.isEmpty()) {
        Entry off = Entry::item(QStringLiteral("Tipo desativado nas configurações"), [] {});
        off.enabled = false;
        children << off;
    } else {
        // start() receives the same filtered list the label was made from: if two of three
        // analysable files remain enabled, the label says 2 and those two are started.
        FileAnalysisJobController *analyses = &context.services->fileAnalyses;
        children << Entry::item(
            fileAnalysisActionLabel(enabled), [analyses, enabled] { analyses->start(enabled); },
            QStringLiteral("doc.text.magnifyingglass"));
    }
    children << Entry::separator();
    // Provider and model are read while the menu is built, so the lines show the settings of that
    // moment.
    const ProviderType provider = config.get(Settings::fileAnalysisProvider);
    children << Entry::text(displayName(provider) + QStringLiteral(" · ") + config.get(Settings::fileAnalysisModel));
    // Ollama is the one provider described as local; any other one gets the line saying that the
    // content goes to the cloud.
    children << Entry::text(provider == ProviderType::ollama ? QStringLiteral("Processamento local")
                                                             : QStringLiteral("O conteúdo será enviado para a nuvem"));
    children << Entry::item(QStringLiteral("Configurar formatos e profundidade…"),
                            [opener = &context.services->settingsOpener] {
                                opener->open(SettingsPane::fileAnalysis);
                            });
    return Entry::submenu(QStringLiteral("Conteúdo com IA"), children);
}

// Gathers the actions that write one new file from several sources, plus the question to the
// agent. Results are saved in the current folder, except for that question, which is handed to the
// host.
std::optional<Entry> batchMenu(const Context &context)
{
    const QStringList paths = targetPaths(context);
    const QStringList images = extensionsOf(paths, [](const QString &e) {
        return BatchFileActions::supportedImageExtensions().contains(e);
    });
    // Every image is in this list as well, so one image is enough for “Juntar em PDF”, while
    // “Combinar Imagens” looks at the images alone.
    const QStringList pdfOrImages = extensionsOf(paths, [](const QString &e) {
        return e == u"pdf" || BatchFileActions::supportedImageExtensions().contains(e);
    });
    // One selected text file leads to no submenu, as none of the actions applies. One image or one
    // PDF does, and two or more selected items of whatever kind do, because they can at least be
    // zipped.
    if (context.selectedItems.size() < 2 && images.isEmpty() && pdfOrImages.isEmpty())
        return std::nullopt;
    const QString folder = context.currentDirectory;
    const auto onBatchResult = context.callbacks.onBatchResult;
    // Makes the completion handler that the PDF, image and ZIP actions share; they differ in the
    // two message prefixes. Success shows the new file's name and reveals it, failure shows the
    // description and reveals nothing. Without a callback the file is still revealed.
    auto finish = [onBatchResult](const QString &prefixOk, const QString &prefixFail) {
        return [onBatchResult, prefixOk, prefixFail](const BatchFileActions::Outcome<QString> &outcome) {
            if (!outcome) {
                if (onBatchResult)
                    onBatchResult(prefixFail + outcome.error().description());
                return;
            }
            if (onBatchResult)
                onBatchResult(prefixOk + QFileInfo(*outcome).fileName());
            ExplorerOpener::reveal(*outcome);
        };
    };
    QList<Entry> children;
    if (!pdfOrImages.isEmpty()) {
        children << Entry::item(
            QStringLiteral("Juntar em PDF"),
            [pdfOrImages, folder, finish] {
                inBackground<BatchFileActions::Outcome<QString>>(
                    workContext(),
                    [pdfOrImages, folder] {
                        return BatchFileActions::mergeToPDF(pdfOrImages, folder, QStringLiteral("merged"));
                    },
                    finish(QStringLiteral("PDF criado: "), QStringLiteral("Falha ao gerar PDF: ")));
            },
            QStringLiteral("doc.richtext"));
    }
    // One image has nothing to be combined with, so this submenu starts at two.
    if (images.size() >= 2) {
        // Works in two stages: the call with a layout happens while the menu is built, and the
        // closure it returns starts the work when the entry is chosen.
        auto combine = [images, folder, finish](BatchFileActions::CombineLayout layout) {
            return [images, folder, finish, layout] {
                inBackground<BatchFileActions::Outcome<QString>>(
                    workContext(),
                    [images, folder, layout] {
                        return BatchFileActions::combineImages(images, layout, folder, QStringLiteral("combined"));
                    },
                    finish(QStringLiteral("Imagem combinada: "), QStringLiteral("Falha ao combinar imagens: ")));
            };
        };
        children << Entry::submenu(
            QStringLiteral("Combinar Imagens"),
            {Entry::item(QStringLiteral("Vertical"), combine(BatchFileActions::CombineLayout::vertical)),
             Entry::item(QStringLiteral("Horizontal"), combine(BatchFileActions::CombineLayout::horizontal)),
             Entry::item(QStringLiteral("Grade"), combine(BatchFileActions::CombineLayout::grid))},
            QStringLiteral("rectangle.3.group"));
    }
    // The callback is tested here, while the menu is built. The action holds a copy of the same
    // context and can therefore call it without a second test.
    if (!images.isEmpty() && context.callbacks.askAgentAboutImages) {
        children << Entry::item(
            QStringLiteral("Perguntar ao agente sobre a imagem"),
            [context, images] { context.callbacks.askAgentAboutImages(images); }, QStringLiteral("sparkles"));
    }
    // Counts the selection rather than the targets, which include the clicked item when nothing is
    // selected. Zipping starts at two items and takes all of them, not just images and PDFs.
    if (context.selectedItems.size() >= 2) {
        children << Entry::item(
            QStringLiteral("Comprimir em ZIP"),
            [paths, folder, finish] {
                inBackground<BatchFileActions::Outcome<QString>>(
                    workContext(),
                    [paths, folder]() -> BatchFileActions::Outcome<QString> {
                        // The archive is first made in the temporary folder and then saved into
                        // the current one. A failure while compressing leaves the current folder
                        // without a half-written ZIP.
                        auto archive = BatchFileActions::compressToTemporaryZip(paths, QStringLiteral("arquivos"),
                                                                                QDir::tempPath());
                        if (!archive)
                            return std::unexpected(archive.error());
                        // The outcome of saving is kept in a variable so that cleanup() runs after
                        // it on success and on failure alike. Cleaning up earlier would take away
                        // the file that is being saved.
                        auto saved = BatchFileActions::saveTemporaryArchive(*archive, folder);
                        archive->cleanup();
                        return saved;
                    },
                    finish(QStringLiteral("ZIP criado: "), QStringLiteral("Falha ao criar ZIP: ")));
            },
            QStringLiteral("doc.zipper"));
    }
    if (children.isEmpty())
        return std::nullopt;
    return Entry::submenu(batchTitle(context.selectedItems.size()), children);
}

Entry shareMenu(const Context &context)
{
    // The shelf's list, as entries of this menu's model.
    const auto onBatchResult = context.callbacks.onBatchResult;
    const SystemShareMenu::Content content =
        SystemShareMenu::content(targetPaths(context), {}, [onBatchResult](const QString &message) {
            if (onBatchResult)
                onBatchResult(message);
        });
    QList<Entry> children;
    // A row with an action becomes a normal entry; a row without one is shown as plain text that
    // cannot be chosen.
    for (const SystemShareMenu::Row &row : content.rows)
        children << (row.choose ? Entry::item(row.title, row.choose) : Entry::text(row.title));
    Entry share = Entry::submenu(QStringLiteral("Compartilhar"), children);
    // The submenu stays in the menu even when sharing is not possible; it is then disabled instead
    // of left out.
    share.enabled = content.enabled;
    return share;
}

QList<Entry> toolsSection(const Context &context)
{
    const FileItem item = context.item;
    QList<Entry> section;
    // Without a shelf the entry is missing, so the action needs no test of the callback. The label
    // speaks of one item below two selected ones, and targetPaths() then yields the clicked item
    // if nothing is selected.
    if (context.callbacks.addToShelf) {
        const qsizetype count = context.selectedItems.size();
        const QString title = count < 2 ? QStringLiteral("Adicionar à prateleira")
                                        : QStringLiteral("Adicionar %1 à prateleira").arg(count);
        section << Entry::item(
            title, [context] { context.callbacks.addToShelf(targetPaths(context)); },
            QStringLiteral("tray.and.arrow.down"));
    }
    // The order of the selection decides the sides: the first item is left, the second right. As a
    // request is passed, openCompare() raises the sheet directly and does not ask for files.
    if (context.selectedItems.size() == 2) {
        const QString left = context.selectedItems.at(0).path;
        const QString right = context.selectedItems.at(1).path;
        PanelState *panels = &context.services->panels;
        FilePicking *picker = &context.services->picker;
        section << Entry::item(
            QStringLiteral("Comparar estes dois"),
            [panels, picker, left, right] {
                FileCompareLogic::openCompare(*panels, *picker,
                                              FileCompareRequest::files(left, right));
            },
            QStringLiteral("arrow.left.arrow.right"));
    }
    // A folder has no bytes of its own to hash, so the entry is for files.
    if (!item.isDirectory) {
        const auto onBatchResult = context.callbacks.onBatchResult;
        ClipboardHistoryStore *clipboard = &context.services->contents.clipboard();
        // Reading and hashing may take long for a big file and run on a pool thread. The clipboard
        // is written in the completion handler, on the GUI thread. On failure the clipboard keeps
        // what it had.
        section << Entry::item(QStringLiteral("Copiar hash e metadados"), [path = item.path, onBatchResult, clipboard] {
            using Outcome = std::expected<QString, QString>;
            inBackground<Outcome>(
                workContext(), [path] { return fingerprintMarkdown(path); },
                [onBatchResult, clipboard](const Outcome &outcome) {
                    if (!outcome) {
                        if (onBatchResult)
                            onBatchResult(QStringLiteral("Falha ao ler o arquivo: ") + outcome.error());
                        return;
                    }
                    // An own copy: the clipboard history does not record it.
                    clipboard->copyText(*outcome);
                    if (onBatchResult)
                        onBatchResult(QStringLiteral("SHA-256 e metadados copiados"));
                });
        });
    }
    // Pinning needs an active workspace, and whether there is one is checked while the menu is
    // built.
    if (context.services->workspaces.activeWorkspaceId()) {
        TabOperations *tabs = &context.services->tabs;
        section << Entry::item(
            QStringLiteral("Fixar no workspace"),
            [tabs, item] { tabs->pinPathToActiveWorkspace(item.path, item.isDirectory); }, QStringLiteral("pin"));
    }
    return section;
}

Entry moveToRecentMenu(const Context &context)
{
    const QStringList paths = targetPaths(context);
    // The provider knows the folder on display best; the context's folder stands in when there is
    // no provider. moveCandidates() removes this folder from the list.
    const QString current = context.provider ? context.provider->currentPath() : context.currentDirectory;
    const QList<RecentDirectory> candidates =
        moveCandidates(context.services->contents.recents().recents(), paths, current);
    QList<Entry> children;
    if (candidates.isEmpty()) {
        children << Entry::text(QStringLiteral("Nenhuma pasta recente disponível"));
    } else {
        // At most 15 folders are listed, in the order of the recents: of 20 candidates the first
        // 15 appear. The limit applies after filtering, so unusable folders do not take up places.
        for (qsizetype i = 0; i < std::min<qsizetype>(candidates.size(), 15); ++i) {
            const RecentDirectory recent = candidates.at(i);
            // The standardized path is both shown and used as the target of the move, while the
            // help text keeps the path as it was stored.
            const QString destination = ExplorerPaths::standardized(recent.path);
            Entry entry = Entry::item(
                recent.name + QStringLiteral("    ") + ExplorerPaths::homeDisplay(destination),
                [paths, destination, center = &context.services->contents.fileOperations()] {
                    // The move is queued for all targets, not just the clicked item. They were
                    // captured when the menu was built, so a later change of selection does not
                    // alter what is moved.
                    center->enqueue(FileOperationKind::move, paths, destination);
                },
                QStringLiteral("folder.fill"));
            entry.help = recent.path;
            children << entry;
        }
        children << Entry::separator();
        children << Entry::text(QStringLiteral("%1 arquivo(s) serão movidos").arg(paths.size()));
    }
    return Entry::submenu(QStringLiteral("Mover para recentes…"), children);
}

Entry tagsMenu(const Context &context)
{
    const FileItem item = context.item;
    FileItemProvider *provider = context.provider;
    const auto onBatchResult = context.callbacks.onBatchResult;
    // Writes the complete new tag list for the clicked item. Success is silent and a failure is
    // reported if the host listens; without a provider nothing happens.
    auto setTags = [provider, item, onBatchResult](const QStringList &tags) {
        if (!provider)
            return;
        if (auto done = provider->setTags(item, tags); !done && onBatchResult)
            onBatchResult(QStringLiteral("Falha ao alterar as tags: ") + done.error().message);
    };
    QList<Entry> children;
    for (const MacOSTag &tag : MacOSTag::allTags()) {
        // Fixed while the menu is built, and used for the check mark as well as the action, so a
        // click does what the mark promised.
        const bool carries = item.tags.contains(tag.id);
        Entry entry = Entry::item(tag.name, [item, tag, carries, setTags] {
            // Starts from the item's present tags, so the others survive. With tags a and b,
            // choosing b leaves a, and choosing c gives a, b and c. removeAll() also clears a tag
            // that is listed twice.
            QStringList next = item.tags;
            if (carries)
                next.removeAll(tag.id);
            else
                next.append(tag.id);
            setTags(next);
        });
        entry.colorDot = tag.color.name();
        entry.checked = carries;
        children << entry;
    }
    // An item without tags has nothing to remove, so neither the separator nor the entry appears.
    if (!item.tags.isEmpty()) {
        children << Entry::separator();
        children << Entry::item(QStringLiteral("Remover Todas"), [setTags] { setTags({}); });
    }
    return Entry::submenu(QStringLiteral("Tags"), children);
}

QList<Entry> organizeSection(const Context &context)
{
    const FileItem item = context.item;
    QList<Entry> section;
    // This entry is left out when the host has no handler. “Renomear” below is listed in either
    // case and tests its handler when chosen.
    if (context.callbacks.onGetInfo) {
        Entry info = Entry::item(QStringLiteral("Obter Informações"), [context] { context.callbacks.onGetInfo(context.item); });
        info.shortcut = QKeySequence(Qt::CTRL | Qt::Key_I);
        section << info;
    }
    section << moveToRecentMenu(context);
    section << Entry::item(QStringLiteral("Renomear"), [context] {
        if (context.callbacks.onRename)
            context.callbacks.onRename(context.item);
    });
    FileItemProvider *provider = context.provider;
    const auto onBatchResult = context.callbacks.onBatchResult;
    section << Entry::item(QStringLiteral("Duplicar"), [provider, item, onBatchResult] {
        if (!provider)
            return;
        // The duplication runs in the initialiser, before the condition is looked at. It therefore
        // happens without a callback too; the callback matters for reporting a failure.
        if (auto done = provider->duplicateItem(item); !done && onBatchResult)
            onBatchResult(QStringLiteral("Falha ao duplicar: ") + done.error().message);
    });
    section << tagsMenu(context);
    FavoritesStore *favorites = &context.services->contents.favorites();
    // The label tells the state at the time the menu was built. The action is a toggle, so it acts
    // on the state at the time of the click.
    const bool favourite = favorites->isFavorite(item.path);
    section << Entry::item(favourite ? QStringLiteral("Remover dos Favoritos")
                                     : QStringLiteral("Adicionar aos Favoritos"),
                           [favorites, item] { favorites->toggleFavorite(item.path, item.name, item.sfSymbol()); });
    return section;
}

// Both deletions prefer the host's handler and return after it, so the provider does not delete a
// second time. The provider path handles the clicked item alone, whatever is selected, and reports
// failures only.
QList<Entry> deleteSection(const Context &context)
{
    const FileItem item = context.item;
    FileItemProvider *provider = context.provider;
    QWidget *parent = context.parent;
    const auto onBatchResult = context.callbacks.onBatchResult;
    QList<Entry> section;
    section << Entry::item(
        QStringLiteral("Mover para Lixeira"),
        [context, provider, item, onBatchResult] {
            if (context.callbacks.onDelete) {
                context.callbacks.onDelete(item);
                return;
            }
            if (!provider)
                return;
            if (auto done = provider->deleteItems({item}); !done && onBatchResult)
                onBatchResult(done.error().message);
        },
        QStringLiteral("trash"));
    Entry permanent = Entry::item(
        QStringLiteral("Excluir Permanentemente"),
        [context, provider, item, parent, onBatchResult] {
            if (context.callbacks.onPermanentDelete) {
                context.callbacks.onPermanentDelete(item);
                return;
            }
            if (!provider)
                return;
            // A host without its own confirmation: nothing is removed without asking.
            QMessageBox ask(QMessageBox::Warning, QStringLiteral("Excluir Permanentemente"),
                            QStringLiteral("Excluir 1 item(ns) permanentemente?\nEsta ação não pode ser desfeita."),
                            QMessageBox::NoButton, parent);
            // exec() waits for the answer, and the provider is not called before it returns.
            QPushButton *remove = ask.addButton(QStringLiteral("Excluir Permanentemente"), QMessageBox::DestructiveRole);
            ask.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
            ask.exec();
            // Only the destructive button leads on. “Cancelar” ends here, and so does Escape,
            // which a message box maps to its reject button.
            if (ask.clickedButton() != static_cast<QAbstractButton *>(remove))
                return;
            if (auto done = provider->permanentDeleteItems({item}); !done && onBatchResult)
                onBatchResult(done.error().message);
        },
        QStringLiteral("trash.slash"));
    permanent.destructive = true;
    section << permanent;
    return section;
}

} // namespace

// Falls back to the clicked item when nothing is selected. A selection is taken as it is; the
// clicked item is not added to it.
QList<FileItem> targets(const Context &context)
{
    return context.selectedItems.isEmpty() ? QList<FileItem>{context.item} : context.selectedItems;
}

// Contains at least one path, thanks to the fallback in targets(). The sections that act on the
// whole selection build on this list and need no test for an empty one.
QStringList targetPaths(const Context &context)
{
    QStringList paths;
    for (const FileItem &target : targets(context))
        paths.append(target.path);
    return paths;
}

// Three selected items give “Em Lote (3 itens)”. With none or one the number would say nothing, so
// a general title is used.
QString batchTitle(qsizetype selectedCount)
{
    if (selectedCount >= 2)
        return QStringLiteral("Em Lote (%1 itens)").arg(selectedCount);
    return QStringLiteral("Ações Avançadas");
}

// Keeps the recent folders that make sense as the goal of a move, in their order. With current
// folder /a, targets /a/x and /b/y and recents /a, /b, /c and a deleted /d, the result is /c: the
// first two already hold something that would be moved, and the last is gone.
QList<RecentDirectory> moveCandidates(const QList<RecentDirectory> &recents, const QStringList &targetPaths,
                                      const QString &currentFolder)
{
    QSet<QString> sources;
    for (const QString &path : targetPaths)
        sources.insert(ExplorerPaths::parentOf(path));
    const QString current = ExplorerPaths::standardized(currentFolder);
    QList<RecentDirectory> kept;
    for (const RecentDirectory &recent : recents) {
        // Standardizing both this folder and the current one makes different spellings of a path
        // compare equal. isDir() asks the disk and comes last, so folders ruled out by their path
        // cost no such query.
        const QString folder = ExplorerPaths::standardized(recent.path);
        if (folder == current || sources.contains(folder) || !QFileInfo(folder).isDir())
            continue;
        kept.append(recent);
    }
    return kept;
}

// Pairs a request text with the images that could be read. Files that fail or turn out not to be
// images are skipped silently; an error comes back when none is left.
std::expected<std::pair<QString, QList<FileAttachment>>, QString> imageQuestion(const QStringList &imagePaths)
{
    // Pictures only: nothing here reads documents.
    const FileAttachmentExtractor extractor(
        [](const QString &) -> std::expected<QString, QString> { return std::unexpected(QString()); });
    QList<FileAttachment> images;
    for (const QString &path : imagePaths) {
        if (auto image = extractor.extract(path); image && image->fileType == FileAttachment::AttachmentType::image)
            images.append(*image);
    }
    if (images.isEmpty())
        return std::unexpected(QStringLiteral("Nenhuma imagem válida para analisar."));
    // The number is that of the images attached, not of the paths given: four paths with one
    // unreadable file ask about 3 images. A single image gets its own wording without a
    // comparison.
    const QString request =
        images.size() == 1
            ? QStringLiteral("Analise esta imagem e descreva o conteúdo, detalhes técnicos e qualquer informação útil.")
            : QStringLiteral("Analise estas ") + QString::number(images.size())
                  + QStringLiteral(" imagens. Descreva cada uma e indique semelhanças/diferenças relevantes.");
    return std::pair{request, images};
}

// Reads the file once and returns its name, path, size, SHA-256, dates and type as Markdown. It
// touches no widget, so toolsSection() can run it on a pool thread. The error is the text of the
// failed open or read.
std::expected<QString, QString> fingerprintMarkdown(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(file.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The size is counted from the bytes read, so it describes the same content as the hash even
    // if the file changes meanwhile.
    qint64 bytes = 0;
    while (!file.atEnd()) {
        // Blocks of 1 MiB keep the memory use flat for files of any size. An empty block together
        // with an error ends the function; without this test a failing read could leave the loop
        // waiting for an end it does not reach.
        const QByteArray chunk = file.read(1 << 20);
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
            return std::unexpected(file.errorString());
        bytes += chunk.size();
        hash.addData(chunk);
    }
    const QFileInfo info(path);
    const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    // Uses Brazilian Portuguese whatever the system's locale is. The word “de” is quoted in the
    // pattern because a bare d would be replaced by the day.
    auto date = [&locale](const QDateTime &when) {
        return locale.toString(when.toLocalTime(), QStringLiteral("d 'de' MMM 'de' yyyy HH:mm:ss"));
    };
    // The empty string after the name becomes a blank line, which separates the bold title from
    // the list in Markdown.
    QStringList lines{QStringLiteral("**%1**").arg(info.fileName()), QString(),
                      QStringLiteral("- Caminho: `%1`").arg(path),
                      QStringLiteral("- Tamanho: %1").arg(formattedByteCount(bytes)),
                      QStringLiteral("- SHA-256: `%1`").arg(QString::fromLatin1(hash.result().toHex()))};
    if (const QDateTime modified = info.lastModified(); modified.isValid())
        lines << QStringLiteral("- Modificado: %1").arg(date(modified));
    // Some file systems keep no creation time. The date is then invalid and the line is left out;
    // the modification date above is handled in the same way.
    if (const QDateTime created = info.birthTime(); created.isValid())
        lines << QStringLiteral("- Criado: %1").arg(date(created));
    lines << QStringLiteral("- Tipo: %1").arg(QMimeDatabase().mimeTypeForFile(info).name());
    return lines.join(u'\n');
}

// Names the folder an archive is extracted into. Only the last suffix goes: in /d, fotos.zip gives
// /d/fotos and fotos.tar.gz gives /d/fotos.tar. The folder is not created here, nor is it checked
// whether it exists.
QString extractionFolder(const QString &folder, const QString &archivePath)
{
    QString base = ExplorerPaths::lastComponent(archivePath);
    // A dot in first place starts a hidden name, not a suffix. Requiring a position above 0 keeps
    // “.zip” whole instead of leaving an empty name, and a name without a dot (-1) is kept as
    // well.
    if (const qsizetype dot = base.lastIndexOf(u'.'); dot > 0)
        base = base.left(dot);
    return ExplorerPaths::standardized(folder) + u'/' + base;
}

// Decides the order of the menu. A member of an archive gets the short menu and nothing else. The
// batch, audio, document and analysis submenus return no value when they do not apply, so they
// leave no gap, and the fixed sections around them keep the separators meaningful.
QList<ExplorerMenuEntry> entries(const Context &context)
{
    if (context.item.archiveOrigin)
        return archiveEntryMenu(context);
    QList<Entry> menu;
    menu << openSection(context);
    menu << Entry::separator();
    menu << openWithSubmenu(context);
    menu << workspaceSection(context);
    menu << Entry::separator();
    menu << clipboardSection(context);
    if (auto batch = batchMenu(context))
        menu << *batch;
    if (auto media = mediaMenu(context))
        menu << *media;
    if (auto document = documentMenu(context))
        menu << *document;
    if (auto analysis = fileAnalysisMenu(context))
        menu << *analysis;
    menu << shareMenu(context);
    menu << Entry::separator();
    menu << toolsSection(context);
    menu << Entry::separator();
    menu << organizeSection(context);
    menu << Entry::separator();
    menu << deleteSection(context);
    return menu;
}

// Gathers what the sections need, builds the menu and returns it before the list of applications
// is known. The provider is kept by address and must outlive the menu, while the services, item
// and callbacks are copied into the context.
QMenu *build(QWidget *parent, const ExplorerServices &services, const FileItem &item, FileItemProvider &provider,
             const ExplorerItemCallbacks &callbacks)
{
    Context context;
    context.services.emplace(services);
    context.item = item;
    context.provider = &provider;
    // The host may widen a click to its selection. Without that callback the clicked item counts
    // as a selection of one, so entries that need two items do not appear.
    context.selectedItems = callbacks.selectedItems ? callbacks.selectedItems(item) : QList<FileItem>{item};
    context.currentDirectory = provider.currentPath();
    // Inside an archive the provider's path is no folder that files can be saved in. Its parent is
    // taken instead: a current path of /d/fotos.zip makes /d the folder suggested for extracting.
    if (provider.isInsideArchive())
        context.currentDirectory = ExplorerPaths::parentOf(provider.currentPath());
    context.callbacks = callbacks;
    context.parent = parent;
    QMenu *menu = ExplorerMenu::toMenu(entries(context), parent);
    // The menu for archive members has no “Abrir com...” submenu, so there is nothing to look for.
    if (item.archiveOrigin)
        return menu;
    // The applications that open the item are read off the GUI thread and join the
    // "Abrir com..." submenu when known.
    for (QAction *action : menu->actions()) {
        if (!action->menu() || action->text() != u"Abrir com...")
            continue;
        // The submenu is the context of the search as well, so a result that comes after the menu
        // is destroyed is dropped.
        QPointer<QMenu> submenu(action->menu());
        const QString path = item.path;
        inBackground<QList<OpenWithApp>>(
            submenu.data(),
            [path] {
                // The desktop's choice for the kind of file first, then the others that open it.
                QList<OpenWithApp> apps = ExternalEditorLauncher::suggestedApps(QFileInfo(path).suffix());
                // An application can be in both lists, and its id decides whether it is added.
                // Suggestions A and B with installed B and C give A, B, C, so the suggested ones
                // stay in front.
                for (const OpenWithApp &app : ExternalEditorLauncher::installedAppsForFile(path))
                    if (std::none_of(apps.begin(), apps.end(), [&](const OpenWithApp &a) { return a.id == app.id; }))
                        apps.append(app);
                return apps;
            },
            [submenu, path](const QList<OpenWithApp> &apps) {
                if (!submenu || apps.isEmpty())
                    return;
                submenu->addSeparator();
                for (const OpenWithApp &app : apps) {
                    // Icons and actions are made here, on the GUI thread; the pool thread delivers
                    // plain data. The icon is looked up in the theme by the name in the
                    // application's desktop file.
                    QAction *open = submenu->addAction(QIcon::fromTheme(DesktopEntries::value(app.desktopFile, QStringLiteral("Icon"))), app.name);
                    QObject::connect(open, &QAction::triggered, submenu.data(), [app, path] { app.open(path); });
                }
            });
        // One submenu carries this text, so the search ends with it.
        break;
    }
    return menu;
}

} // namespace orv::FileContextMenu
