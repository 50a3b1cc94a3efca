/*
 * Describes the text editor tab to the rest of the program by filling two records and handing them
 * to their registries. One holds the naming, prompt and badge rules, the other builds the widget
 * and handles opening, duplicating and closing. Both carry the same TabMode. Most of the behaviour
 * sits in lambdas that run long after registration, so what they capture has to live as long as
 * the registries may call them.
 */
#include "ui/editor/EditorTabKind.h"

#include "agent/EditorTabContext.h"
#include "agent/TabKindRegistry.h"
#include "agent/TabPrompts.h"
#include "app/AppState.h"
#include "platform/LocalizedStrings.h"
#include "platform/PathNames.h"
#include "ui/editor/TextEditorTabView.h"
#include "ui/editor/UnsavedChangesPrompt.h"
#include "files/FilePicking.h"
#include "ui/tabs/TabViewRegistry.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Asks for a single existing file with no type filter. An empty result makes the opener below do
// nothing.
std::optional<QString> pickFileToEdit(FilePicking &files, QWidget *parent)
{
    return files.runForOne(OrvFilePickerRequest{.purpose = OrvFilePickerRequest::Purpose::openFiles,
                                                   .title = localized("picker.context.textFile.title"),
                                                   .message = std::nullopt,
                                                   .prompt = localized("picker.action.open"),
                                                   .initialDirectory = std::nullopt,
                                                   .allowedContentTypes = {},
                                                   .allowsMultipleSelection = false,
                                                   .canCreateDirectories = false,
                                                   .suggestedName = std::nullopt},
                                 parent);
}

} // namespace

// Call it with a non-null thumbnail cache: makeContent dereferences it for each new tab. The
// shared pointers are copied into that lambda, which keeps both caches alive, while `editors` is
// captured as a bare pointer and is not kept alive by it.
void registerTextEditorTabKind(TabKindRegistry &kinds, TabViewRegistry &views, const EditorAIBridge *editors,
                               std::shared_ptr<ThumbnailCache> thumbnails, std::shared_ptr<PreviewImageCache> previews)
{
    TabKind kind;
    kind.mode = TabMode::textEditor;
    kind.title = u"Editor"_s;
    kind.icon = u"doc.text.fill"_s;
    kind.glyph = u"\u270E"_s;
    kind.opening.reuse = TabOpening::Reuse::sameFile;
    kind.opening.opensFile = true;
    // The title is the file's last path component; the second argument is not used.
    kind.opening.title = [](const QString &file, qsizetype) { return lastPathComponent(file); };
    kind.opening.recordsFolder = true;
    kind.prompt = TabPrompts::textEditor();
    // The open file's block, unsaved edits included.
    kind.context = [editors](const TabContextRequest &request) { return EditorTabContext::block(request, editors); };
    kind.placeholder = u"Ex.: renomeie foo para bar neste arquivo"_s;
    kind.badge = {u"doc.text"_s, u"Editor IA"_s, u"purple"_s};
    // A tab for "/docs/notas.txt" gets "Editor · notas.txt". A missing or empty path gives no
    // label, rather than one ending in a bare separator.
    kind.badgeLabel = [](const TabBadgeFacts &facts) -> std::optional<QString> {
        if (!facts.filePath || facts.filePath->isEmpty())
            return std::nullopt;
        return u"Editor"_s + QString::fromUtf8(" \u00B7 ") + QFileInfo(*facts.filePath).fileName();
    };
    kind.quickActions = {
        {u"doc.text.magnifyingglass"_s, u"Resumir arquivo"_s, u"resuma o conteúdo deste arquivo aberto"_s},
        {u"text.badge.checkmark"_s, u"Revisar"_s, u"revise este arquivo e aponte problemas, melhorias e possíveis bugs"_s},
        {u"text.quote"_s, u"Comentar"_s, u"adicione comentários explicativos nas partes mais importantes deste arquivo"_s},
        {u"arrow.triangle.2.circlepath"_s, u"Refatorar"_s,
         u"sugira refatorações para melhorar legibilidade e manutenção deste arquivo"_s},
        {u"character.cursor.ibeam"_s, u"Explicar trecho"_s, u"explique o que este arquivo faz, seção por seção"_s},
        {u"checkmark.seal"_s, u"Corrigir typos"_s, u"encontre e corrija erros de digitação e gramática neste arquivo"_s}};
    kind.systemPromptTokens = 1600;
    // The record is moved away here, so any further setting of `kind` has to go above this line.
    kinds.add(std::move(kind));

    TabView view;
    view.mode = TabMode::textEditor;
    // The caches are captured by value, yet the editor view gets the thumbnail cache as a
    // reference; the copy held in this lambda is what backs it.
    view.makeContent = [thumbnails, previews](const TabViewServices &services, const TerminalTab &tab,
                                              QWidget *parent) {
        AppState &state = services.appState;
        auto *editor = new TextEditorTabView(state.tabOperations(), state.editors(), *thumbnails, previews, tab, parent);
        return TabContent{editor,
                          [editor](const TerminalTab &changed) {
                              editor->follow(changed);
                              return TabFollow::kept;
                          },
                          {}};
    };
    // A file is chosen first; an editor tab is about a file, not a folder.
    view.open = [](const TabOpenRequest &request) {
        // The file picker needs a window to belong to; without one nothing is opened.
        if (!request.dialogParent)
            return;
        if (const std::optional<QString> path = pickFileToEdit(request.appState.filePicker(), request.dialogParent))
            request.appState.openTab(TabMode::textEditor, *path);
    };
    // The new tab is opened from the path alone, so nothing else of the source tab is passed on. A
    // tab without a file is not duplicated.
    view.duplicate = [](AppState &state, const TerminalTab &tab) {
        if (tab.editorFilePath)
            state.openTab(TabMode::textEditor, *tab.editorFilePath);
    };
    view.newTabEntry = TabMenuItem{u"Novo Editor de Texto"_s, u"doc.text.fill"_s, 50};
    // The answer is passed on unchanged from confirmEditorTabClose, which gets the open editors to
    // consult.
    view.confirmClose = [](AppState &state, const TerminalTab &tab, QWidget *dialogParent) {
        return confirmEditorTabClose(state.editors(), tab, dialogParent);
    };
    views.add(std::move(view));
}

} // namespace orv
